// Script objects: properties in insertion order, a prototype link, and the extra
// state of functions, arrays, clips, wrappers and dates. Objects belong to the Vm
// that made them and die in its collector.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "player/avm1/host.h"
#include "player/avm1/value.h"

namespace avm1 {

class Vm;
class Object;

enum class Kind : std::uint8_t { Plain, Function, Array, Clip, Boolean, Number, String, Date, Super };

enum PropFlags : std::uint8_t { kDontEnum = 1, kDontDelete = 2, kReadOnly = 4 };

struct Prop {
    std::string key;   // folded when names ignore case
    std::string name;  // as first written
    Value value;
    std::uint8_t flags = 0;
    Object* getter = nullptr;  // addProperty
    Object* setter = nullptr;
};

struct NativeCall {
    Vm& vm;
    Value self;
    std::span<const Value> args;
    Object* callee;
    bool construct;
    const Value& Arg(std::size_t i) const;
    std::size_t Count() const { return args.size(); }
};
using NativeFn = Value (*)(NativeCall&);

using Code = std::shared_ptr<const std::vector<std::uint8_t>>;
using Pool = std::shared_ptr<const std::vector<std::string>>;

struct FunctionData {
    NativeFn native = nullptr;
    // A script function: its body inside the action block it was defined in.
    Code code;
    std::size_t start = 0, end = 0;
    std::string name;
    struct Param {
        std::uint8_t reg;  // 0: a local variable
        std::string name;
    };
    std::vector<Param> params;
    bool v2 = false;  // DefineFunction2
    std::uint16_t flags = 0;
    std::uint8_t registerCount = 0;
    std::vector<Object*> scope;  // captured chain, outermost first
    Object* timeline = nullptr;  // the clip it was defined on
    Pool pool;
    int version = 5;
};

class Object {
public:
    Object(Kind k, Object* p) : kind(k), proto(p) {}

    Prop* FindOwn(std::string_view key);
    // Adds or replaces an own property (key already folded).
    Prop& SetOwn(std::string key, std::string_view name, Value v, std::uint8_t flags = 0);
    bool EraseOwn(std::string_view key);
    bool IsCallable() const { return kind == Kind::Function && fn; }

    Kind kind;
    Object* proto;
    std::vector<Prop> props;
    std::unique_ptr<FunctionData> fn;
    std::vector<Value> elems;               // arrays
    Value prim;                             // wrappers; dates keep their time here
    ClipHandle clip = kNoClip;              // clips; kNoClip once removed
    Object* superThis = nullptr;            // super: the object methods run on
    Object* superBase = nullptr;            // super: where lookups start
    std::vector<Object*> interfaces;        // prototypes: ImplementsOp
    bool marked = false;

private:
    void Reindex();
    std::unordered_map<std::string, std::uint32_t> index_;  // built once an object grows
};

}  // namespace avm1
