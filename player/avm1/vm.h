// The ActionScript 1/2 machine. The timeline owns one Vm per player and calls:
//   RunActions     for DoAction tags and clip-action records (load, enterFrame, unload, data)
//   RunInitActions for DoInitAction tags
//   FireClipEvent  after the clip-action records of an event, for handlers set by script
//   TickIntervals  once per player tick (setInterval)
//   ClipRemoved    for each clip that leaves the display list
// Values and objects handed out stay valid until the next entry point returns
// (the collector runs only when no script is running).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "player/avm1/host.h"
#include "player/avm1/object.h"
#include "player/avm1/value.h"

namespace avm1 {

// Our player's version in the platform form, as `$version` and getVersion() give it.
inline constexpr std::string_view kPlayerVersion = "WIN 9,0,115,0";

enum class RunResult : std::uint8_t { Ok, Thrown, BudgetExceeded, RecursionLimit, Malformed };

enum class ClipEvent : std::uint8_t { Load, EnterFrame, Unload, Data };

// The bit of an event in a PlaceObject2/3 clip-action record's flags, read as a
// little-endian number (16 bits in version 5 files, 32 later; the low bits agree).
constexpr std::uint32_t ClipEventBit(ClipEvent e) {
    switch (e) {
        case ClipEvent::Load: return 0x01;
        case ClipEvent::EnterFrame: return 0x02;
        case ClipEvent::Unload: return 0x04;
        case ClipEvent::Data: return 0x100;
    }
    return 0;
}

struct Options {
    int swfVersion = 6;                     // main movie's version: names ignore case up to 6
    std::uint32_t actionBudget = 200000;    // actions per entry point
    std::size_t memoryBudget = 64u << 20;   // bytes of objects, array slots and texts made per entry point
    int maxRecursion = 256;                 // nested script calls and blocks, the same in every build
    std::string playerVersion = std::string(kPlayerVersion);
};

struct Ctx;

class Vm {
public:
    explicit Vm(Host& host, Options options = {});
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // ---- Entry points ------------------------------------------------------------
    // Runs one action block in the clip's context (this, the timeline, SetTarget's base).
    RunResult RunActions(ClipHandle clip, std::span<const std::uint8_t> actions, int swfVersion);
    // The same without a copy: the block is kept alive by the functions defined in it.
    RunResult RunActions(ClipHandle clip, Code actions, int swfVersion);
    RunResult RunInitActions(ClipHandle clip, std::span<const std::uint8_t> actions, int swfVersion);
    // Calls the clip's onLoad / onEnterFrame / onUnload / onData function if a script set one.
    RunResult FireClipEvent(ClipHandle clip, ClipEvent event);
    // Runs the intervals that are due at host.TimerMs(); each fires at most once a tick.
    void TickIntervals();
    // The clip left the display list: its object no longer reaches the timeline.
    void ClipRemoved(ClipHandle clip);
    void CollectGarbage();

    // ---- For the host and tests ----------------------------------------------------
    Value GetVariable(ClipHandle clip, std::string_view path);
    void SetVariable(ClipHandle clip, std::string_view path, Value value);
    Value CallMethod(Value object, std::string_view name, std::span<const Value> args);
    Object* ClipObject(ClipHandle clip);  // the clip's variables; made on first use
    Object* Global() const { return global_; }
    RunResult LastResult() const { return lastResult_; }
    std::uint64_t ActionsExecuted() const { return totalActions_; }
    std::size_t ObjectCount() const { return objects_.size(); }
    Host& host() { return host_; }
    const Options& options() const { return options_; }

    // ---- Used by the built-in library -----------------------------------------------
    int version() const { return version_; }
    bool IgnoreCase() const { return ignoreCase_; }
    std::string Fold(std::string_view name) const;
    double ToNumber(const Value& v);
    std::string ToString(const Value& v);
    bool ToBoolean(const Value& v);
    Value ToPrimitive(const Value& v, bool preferString = false);
    Object* ToObject(const Value& v);
    std::string TypeOf(const Value& v);
    std::string TraceText(const Value& v);
    Value Get(const Value& object, std::string_view name);
    void Set(const Value& object, std::string_view name, Value value);
    bool HasProperty(Object* o, std::string_view name);
    Value Call(const Value& function, const Value& self, std::span<const Value> args);
    Value Construct(const Value& constructor, std::span<const Value> args);
    bool InstanceOf(const Value& v, Object* constructor);
    Object* NewObject(Kind kind = Kind::Plain, Object* proto = nullptr);  // proto nullptr: Object.prototype
    Object* NewArray(std::vector<Value> elements = {});
    Object* NewNative(NativeFn fn, std::string_view name, bool withPrototype = false);
    void Define(Object* o, std::string_view name, Value v, std::uint8_t flags = kDontEnum);
    Object* DefineMethod(Object* o, std::string_view name, NativeFn fn);
    std::vector<std::string> EnumerateNames(Object* o);
    void Throw(Value v);  // from a native: throws into the calling script
    // Counts memory a script makes; false (and the script stops) once the budget is spent.
    bool Charge(std::size_t bytes);
    static constexpr std::size_t kMaxText = 16u << 20;  // longest text a script may build
    bool Unwinding() const;

    // Clips
    ClipHandle ClipOf(const Value& v) const;  // kNoClip unless a live clip
    Value ClipValue(ClipHandle clip);
    std::string TargetPathDot(ClipHandle clip);
    std::string TargetPathSlash(ClipHandle clip);
    ClipHandle RootOf(ClipHandle clip);
    Value GetClipProperty(ClipHandle clip, int index);
    void SetClipProperty(ClipHandle clip, int index, const Value& v);
    void GotoFrameValue(ClipHandle clip, const Value& frame, bool play, int bias = 0);
    Value ResolveTargetValue(ClipHandle base, std::string_view path);
    // A clip made from an exported symbol takes the class registered for its linkage
    // name (Object.registerClass): that prototype, then that constructor on it.
    void ApplyRegisteredClass(ClipHandle clip, std::string_view linkage);
    // GetURL: "FSCommand:..." goes to Host::FSCommand, the rest to Host::GetURL.
    void RequestURL(std::string_view url, std::string_view target, int method, bool loadTarget, bool loadVars);

    // Built-in prototypes and state the library keeps.
    Object* objectProto = nullptr;
    Object* functionProto = nullptr;
    Object* arrayProto = nullptr;
    Object* stringProto = nullptr;
    Object* numberProto = nullptr;
    Object* booleanProto = nullptr;
    Object* dateProto = nullptr;
    Object* clipProto = nullptr;
    struct Interval {
        int id;
        Value function;
        Value self;
        std::string method;  // setInterval(object, "name", ...)
        std::vector<Value> args;
        double period;
        double next;
    };
    std::vector<Interval> intervals;
    int nextIntervalId = 1;
    std::map<std::string, Value> registeredClasses;  // Object.registerClass (folded linkage name)

private:
    friend struct Ctx;
    enum class Flow : std::uint8_t { Normal, Return, Throw, Abort, Malformed, Next };  // Next: inside Exec only

    struct FrameScope;
    RunResult Enter(ClipHandle clip, const Code& code, int swfVersion);
    void BeginEntry();
    RunResult Finish(RunResult r);
    Flow Exec(Ctx& c, std::size_t& pc, std::size_t begin, std::size_t end);
    Value CallScript(Object* fn, const Value& self, std::span<const Value> args, Object* home);
    Value CallWithHome(const Value& function, const Value& self, std::span<const Value> args, Object* home);
    void InstallBuiltins();
    void Mark();

    // Names and paths
    bool LookupVar(Ctx& c, std::string_view name, Value& out);
    Value GetVar(Ctx& c, std::string_view name);
    void SetVar(Ctx& c, std::string_view name, Value v);
    Value ResolvePath(Ctx& c, std::string_view path, bool slashOnly);
    Object* FindOwner(Object* o, std::string_view key, Prop** prop);
    bool GetProp(Object* o, std::string_view name, const Value& self, Value& out);
    void SetProp(Object* o, std::string_view name, Value v, const Value& self);
    ClipHandle CtxTarget(Ctx& c);

    Host& host_;
    Options options_;
    bool ignoreCase_;
    int version_;
    std::vector<std::unique_ptr<Object>> objects_;
    std::size_t gcThreshold_ = 4096;
    Object* global_ = nullptr;
    std::unordered_map<ClipHandle, Object*> clips_;
    std::vector<Ctx*> frames_;
    int depth_ = 0;
    std::uint32_t actions_ = 0;
    std::size_t charged_ = 0;
    std::uint64_t totalActions_ = 0;
    bool aborting_ = false;
    RunResult abortReason_ = RunResult::Ok;
    bool throwing_ = false;
    Value thrown_;
    RunResult lastResult_ = RunResult::Ok;
    bool malformed_ = false;
    std::string quality_ = "HIGH";
    double soundBufTime_ = 5;
    double focusRect_ = 1;
};

}  // namespace avm1
