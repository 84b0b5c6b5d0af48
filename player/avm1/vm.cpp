/*
 * Implements the core of a script virtual machine: version-dependent value conversions, property
 * reads and writes along prototype chains, mark-and-sweep collection over an object arena,
 * function calls with a recursion limit, and variable lookup through slash, dot and colon target
 * paths. Every object is owned by the objects_ arena. clips_ caches one script object per host
 * clip handle, and the host supplies frames, names, parents and children. Entry points that
 * resolve names push a Ctx onto frames_ first so that the collector treats its contents as roots.
 * The aborting_ and throwing_ flags carry failure outward: conversions and calls check them and
 * return undefined instead of going on.
 */
#include "player/avm1/vm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "player/avm1/ctx.h"

namespace avm1 {

namespace {

// Bounds every prototype walk. SetProp lets scripts assign any object to __proto__, so a chain can
// form a cycle, and without this cap the walk would never end.
constexpr int kMaxProtoChain = 256;
// Caps array length at 1048576 elements. ArrayIndex rejects any key at or above this, so the
// largest usable index is 1048575, which has seven digits.
constexpr std::size_t kMaxArrayLength = std::size_t{1} << 20;

// A name's position in this table is the property index that ClipPropIndex returns and that
// GetClipProperty, SetClipProperty and the host's GetProperty receive.
const char* const kPropNames[kPropCount] = {
    "_x",        "_y",           "_xscale",    "_yscale",    "_currentframe", "_totalframes",
    "_alpha",    "_visible",     "_width",     "_height",    "_rotation",     "_target",
    "_framesloaded", "_name",    "_droptarget", "_url",      "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse",    "_ymouse"};

// Folds ASCII letters only; other bytes, including UTF-8 sequences, pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Returns the table position of a built-in clip property name, matched case-insensitively, or -1.
// The leading '_' test rejects most ordinary names before the scan runs.
int ClipPropIndex(std::string_view name) {
    if (name.empty() || name[0] != '_') return -1;
    for (int i = 0; i < kPropCount; ++i)
        if (EqualsNoCase(name, kPropNames[i])) return i;
    return -1;
}

// "_level12" -> 12; -1 when the name is not a level.
int LevelNumber(std::string_view name) {
    // At least one character must follow "_level", so a bare "_level" is not a level. Leading
    // zeros are accepted, and "_level01" gives 1.
    if (name.size() < 7 || !EqualsNoCase(name.substr(0, 6), "_level")) return -1;
    int n = 0;
    for (std::size_t i = 6; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
        // Stops at 65535 so the accumulator cannot overflow. "_level70000" gives -1.
        if (n > 0xFFFF) return -1;
    }
    return n;
}

// Accepts only canonical decimal indices below kMaxArrayLength. "01" is rejected and is therefore
// stored as an ordinary named property. The 7-digit limit keeps v small, and "1048576" passes the
// length check but fails the bound.
bool ArrayIndex(std::string_view key, std::size_t& index) {
    if (key.empty() || key.size() > 7) return false;
    if (key.size() > 1 && key[0] == '0') return false;
    std::size_t v = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    if (v >= kMaxArrayLength) return false;
    index = v;
    return true;
}

}  // namespace

// Wall-clock milliseconds since the Unix epoch, as a double.
double Host::NowEpochMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

std::uint32_t Host::Random() {
    // xorshift64*: plenty for random() in movies.
    rng_ ^= rng_ >> 12;
    rng_ ^= rng_ << 25;
    rng_ ^= rng_ >> 27;
    // The multiply scrambles the shifted state, and only the high 32 bits of the product are
    // returned.
    return static_cast<std::uint32_t>((rng_ * 0x2545F4914F6CDD1Dull) >> 32);
}

// ---------------------------------------------------------------------------
// Construction, collector

Vm::Vm(Host& host, Options options)
    : host_(host), options_(std::move(options)), ignoreCase_(options_.swfVersion <= 6), version_(options_.swfVersion) {
    // Builtins are installed in the body, after ignoreCase_ is set, because Define folds every
    // name through Fold.
    InstallBuiltins();
}

Vm::~Vm() = default;

// Produces the lookup key for a property name. Up to version 6 keys are lowercased, so "_X" and
// "_x" find the same property, while the caller's spelling is kept separately as the display name.
std::string Vm::Fold(std::string_view name) const {
    std::string s(name);
    if (ignoreCase_)
        for (char& c : s) c = Lower(c);
    return s;
}

// Adds to a running total. Once the total passes options_.memoryBudget it starts an abort and
// returns false. An abort already in progress keeps its first reason.
bool Vm::Charge(std::size_t bytes) {
    charged_ += bytes;
    if (charged_ <= options_.memoryBudget) return true;
    if (!aborting_) {
        aborting_ = true;
        abortReason_ = RunResult::BudgetExceeded;
    }
    return false;
}

Object* Vm::NewObject(Kind kind, Object* proto) {
    // Allocation still happens when the budget is exceeded. The abort flag set by Charge is what
    // stops further work.
    Charge(sizeof(Object) + 64);
    // A null proto is replaced by objectProto, so this function cannot create an object with no
    // prototype. LookupVar resets proto afterwards where it needs none.
    objects_.push_back(std::make_unique<Object>(kind, proto ? proto : objectProto));
    return objects_.back().get();
}

Object* Vm::NewArray(std::vector<Value> elements) {
    Object* a = NewObject(Kind::Array, arrayProto);
    // Over-long input is silently truncated to the cap before it is charged.
    if (elements.size() > kMaxArrayLength) elements.resize(kMaxArrayLength);
    Charge(elements.size() * sizeof(Value));
    a->elems = std::move(elements);
    return a;
}

Object* Vm::NewNative(NativeFn fn, std::string_view name, bool withPrototype) {
    Object* f = NewObject(Kind::Function, functionProto);
    f->fn = std::make_unique<FunctionData>();
    f->fn->native = fn;
    f->fn->name = std::string(name);
    // Links the new prototype and the function both ways, through "prototype" and "constructor",
    // as scripts expect of a constructor.
    if (withPrototype) {
        Object* p = NewObject();
        Define(p, "constructor", Value::Obj(f));
        Define(f, "prototype", Value::Obj(p));
    }
    return f;
}

void Vm::Define(Object* o, std::string_view name, Value v, std::uint8_t flags) {
    Prop& p = o->SetOwn(Fold(name), name, std::move(v), flags);
    // Flags are assigned after SetOwn, so the property ends up with exactly these flags even when
    // it already existed.
    p.flags = flags;
}

Object* Vm::DefineMethod(Object* o, std::string_view name, NativeFn fn) {
    Object* f = NewNative(fn, name);
    Define(o, name, Value::Obj(f));
    return f;
}

// Marks reachable objects using an explicit work list rather than recursion, so deep object graphs
// cannot overflow the native stack. An object is flagged when pushed, so each object is scanned at
// most once.
void Vm::Mark() {
    std::vector<Object*> work;
    auto push = [&work](Object* o) {
        if (o && !o->marked) {
            o->marked = true;
            work.push_back(o);
        }
    };
    auto pushValue = [&push](const Value& v) { push(v.AsObject()); };
    push(global_);
    // The built-in prototypes are roots in their own right, so they stay alive even if scripts
    // detach them from every global.
    for (Object* p : {objectProto, functionProto, arrayProto, stringProto, numberProto, booleanProto, dateProto, clipProto})
        push(p);
    // Every cached clip object is a root, so properties that scripts set on a clip survive until
    // ClipRemoved drops the entry.
    for (auto& [h, o] : clips_) push(o);
    for (auto& iv : intervals) {
        pushValue(iv.function);
        pushValue(iv.self);
        for (auto& a : iv.args) pushValue(a);
    }
    for (auto& [k, v] : registeredClasses) pushValue(v);
    // frames_ holds the contexts currently executing. Their scopes, registers and operand stacks
    // hold values that no object refers to.
    for (Ctx* c : frames_) {
        for (Object* o : c->scope) push(o);
        for (Object* o : c->withs) push(o);
        push(c->timeline);
        push(c->target);
        push(c->activation);
        push(c->callee);
        push(c->home);
        pushValue(c->self);
        pushValue(c->ret);
        for (auto& v : c->regs) pushValue(v);
        for (auto& v : c->stack) pushValue(v);
    }
    // A pending thrown value must survive until a handler takes it.
    pushValue(thrown_);
    while (!work.empty()) {
        Object* o = work.back();
        work.pop_back();
        push(o->proto);
        for (auto& p : o->props) {
            pushValue(p.value);
            push(p.getter);
            push(p.setter);
        }
        for (auto& v : o->elems) pushValue(v);
        pushValue(o->prim);
        // Super objects keep both the receiver and the base prototype they stand for alive.
        push(o->superThis);
        push(o->superBase);
        for (Object* i : o->interfaces) push(i);
        if (o->fn) {
            for (Object* s : o->fn->scope) push(s);
            push(o->fn->timeline);
        }
    }
}

// Clears every mark, marks from the roots, then erases the unmarked objects, whose unique_ptrs
// destroy them. stable_partition keeps the survivors in allocation order.
void Vm::CollectGarbage() {
    for (auto& o : objects_) o->marked = false;
    Mark();
    auto dead = std::stable_partition(objects_.begin(), objects_.end(), [](const std::unique_ptr<Object>& o) { return o->marked; });
    objects_.erase(dead, objects_.end());
    // The next threshold is twice the live count, with a floor of 4096. With 3000 survivors it
    // becomes 6000, and with 1000 it stays at 4096.
    gcThreshold_ = std::max<std::size_t>(4096, objects_.size() * 2);
}

// ---------------------------------------------------------------------------
// Conversions

double Vm::ToNumber(const Value& v) {
    // Undefined and null convert to NaN from version 7 and to 0 before that. Clips always give
    // NaN. Other objects go through ToPrimitive with valueOf first, and anything still an object
    // gives NaN.
    switch (v.type()) {
        case Type::Undefined:
        case Type::Null: return version_ >= 7 ? std::numeric_limits<double>::quiet_NaN() : 0.0;
        case Type::Boolean: return v.AsBool() ? 1.0 : 0.0;
        case Type::Number: return v.AsNumber();
        case Type::String: return StringToNumber(v.AsString(), version_);
        case Type::Object: {
            Object* o = v.AsObject();
            if (o->kind == Kind::Clip) return std::numeric_limits<double>::quiet_NaN();
            Value p = ToPrimitive(v, false);
            if (p.IsObject()) return std::numeric_limits<double>::quiet_NaN();
            return ToNumber(p);
        }
    }
    return 0;
}

std::string Vm::ToString(const Value& v) {
    switch (v.type()) {
        // Before version 7, undefined converts to the empty string.
        case Type::Undefined: return version_ >= 7 ? "undefined" : "";
        case Type::Null: return "null";
        case Type::Boolean: return v.AsBool() ? "true" : "false";
        case Type::Number: return NumberToString(v.AsNumber());
        case Type::String: return v.AsString();
        case Type::Object: {
            Object* o = v.AsObject();
            // A clip converts to its dot path, such as "_level0.a.b". A clip object whose host
            // clip was removed converts to "".
            if (o->kind == Kind::Clip) return o->clip != kNoClip ? TargetPathDot(o->clip) : "";
            Value p = ToPrimitive(v, true);
            // When neither toString nor valueOf produced a primitive, functions and other objects
            // fall back to fixed type strings.
            if (p.IsObject()) return o->kind == Kind::Function ? "[type Function]" : "[object Object]";
            return ToString(p);
        }
    }
    return "";
}

bool Vm::ToBoolean(const Value& v) {
    switch (v.type()) {
        case Type::Undefined:
        case Type::Null: return false;
        case Type::Boolean: return v.AsBool();
        case Type::Number: return v.AsNumber() != 0 && !std::isnan(v.AsNumber());
        case Type::String: {
            // From version 7 only emptiness counts. Earlier versions convert the string to a
            // number, so "0" and "abc" (NaN) are false and "1" is true.
            if (version_ >= 7) return !v.AsString().empty();
            const double n = StringToNumber(v.AsString(), version_);
            return n != 0 && !std::isnan(n);
        }
        case Type::Object: return true;
    }
    return false;
}

Value Vm::ToPrimitive(const Value& v, bool preferString) {
    Object* o = v.AsObject();
    if (!o) return v;
    if (o->kind == Kind::Clip) return Value::String(ToString(v));
    // toString is tried first when a string is preferred or the object is a Date. Otherwise
    // valueOf is tried first.
    const bool stringFirst = preferString || o->kind == Kind::Date;
    for (int pass = 0; pass < 2; ++pass) {
        // With stringFirst true, pass 0 uses toString and pass 1 uses valueOf. With stringFirst
        // false the order is reversed.
        const bool useString = (pass == 0) == stringFirst;
        Value f = Get(v, useString ? "toString" : "valueOf");
        if (f.IsObject() && f.AsObject()->IsCallable()) {
            Value r = Call(f, v, {});
            if (!r.IsObject()) return r;
        }
        // A failing or aborting call yields undefined rather than going on to the second method.
        if (aborting_ || throwing_) return Value();
    }
    // Returns the object itself when neither method gave a primitive. Callers test IsObject to
    // detect this case.
    return v;
}

// Wraps a primitive in a fresh object with the matching prototype and keeps the primitive in prim.
// Undefined and null give nullptr.
Object* Vm::ToObject(const Value& v) {
    switch (v.type()) {
        case Type::Object: return v.AsObject();
        case Type::Boolean: {
            Object* o = NewObject(Kind::Boolean, booleanProto);
            o->prim = v;
            return o;
        }
        case Type::Number: {
            Object* o = NewObject(Kind::Number, numberProto);
            o->prim = v;
            return o;
        }
        case Type::String: {
            Object* o = NewObject(Kind::String, stringProto);
            o->prim = v;
            return o;
        }
        default: return nullptr;
    }
}

std::string Vm::TypeOf(const Value& v) {
    switch (v.type()) {
        case Type::Undefined: return "undefined";
        case Type::Null: return "null";
        case Type::Boolean: return "boolean";
        case Type::Number: return "number";
        case Type::String: return "string";
        case Type::Object: {
            Object* o = v.AsObject();
            if (o->kind == Kind::Function) return "function";
            if (o->kind == Kind::Clip) return "movieclip";
            return "object";
        }
    }
    return "undefined";
}

std::string Vm::TraceText(const Value& v) {
    // From version 5, trace prints "undefined", whereas ToString still gives "" before version 7.
    if (v.IsUndefined()) return version_ >= 5 ? "undefined" : "";
    return ToString(v);
}

// ---------------------------------------------------------------------------
// Properties

Object* Vm::FindOwner(Object* o, std::string_view key, Prop** prop) {
    // Returns the first object on the chain starting at o that owns key, and stores that property
    // through prop when prop is non-null. Stops after kMaxProtoChain links.
    for (int n = 0; o && n < kMaxProtoChain; o = o->proto, ++n) {
        if (Prop* p = o->FindOwn(key)) {
            if (prop) *prop = p;
            return o;
        }
    }
    return nullptr;
}

// Lookup order is __proto__, then virtual properties for the object's kind, then own properties,
// then a clip's named children, then the prototype chain. Returns false when nothing is found. A
// getter is called with selfValue as this, so a getter inherited by a primitive wrapper or a super
// object sees the right receiver.
bool Vm::GetProp(Object* o, std::string_view name, const Value& self, Value& out) {
    const std::string key = Fold(name);
    if (key == "__proto__") {
        out = o->proto ? Value::Obj(o->proto) : Value();
        return o->proto != nullptr;
    }
    Value selfValue = self;
    switch (o->kind) {
        case Kind::Array: {
            std::size_t i;
            if (key == "length") {
                out = Value::Number(static_cast<double>(o->elems.size()));
                return true;
            }
            // An index at or past the end falls through to ordinary property lookup rather than
            // failing.
            if (ArrayIndex(key, i)) {
                if (i < o->elems.size()) {
                    out = o->elems[i];
                    return true;
                }
            }
            break;
        }
        case Kind::String:
            if (key == "length") {
                const std::string& s = o->prim.AsString();
                // From version 6 the length counts decoded UTF-8 characters, and before that it
                // counts bytes. For example, "é" has length 1 from version 6 and 2 before.
                out = Value::Number(static_cast<double>(version_ >= 6 ? DecodeUtf8(s).size() : s.size()));
                return true;
            }
            break;
        case Kind::Clip:
            // Clip properties are matched on the caller's spelling with EqualsNoCase, so _x, _X
            // and _root work in every version.
            if (o->clip != kNoClip && !name.empty() && name[0] == '_') {
                const int idx = ClipPropIndex(name);
                if (idx >= 0) {
                    out = GetClipProperty(o->clip, idx);
                    return true;
                }
                if (EqualsNoCase(name, "_parent")) {
                    const ClipHandle p = host_.Parent(o->clip);
                    out = p != kNoClip ? ClipValue(p) : Value();
                    return p != kNoClip;
                }
                if (EqualsNoCase(name, "_root")) {
                    out = ClipValue(RootOf(o->clip));
                    return true;
                }
                const int level = LevelNumber(name);
                if (level >= 0) {
                    const ClipHandle l = host_.Level(level);
                    out = l != kNoClip ? ClipValue(l) : Value();
                    return l != kNoClip;
                }
            }
            break;
        // Super reads start at the base prototype, but getters receive the real instance as this.
        case Kind::Super:
            selfValue = o->superThis ? Value::Obj(o->superThis) : Value();
            o = o->superBase;
            if (!o) return false;
            break;
        default: break;
    }
    Prop* p = nullptr;
    Object* owner = o->FindOwn(key) ? o : nullptr;
    if (owner) {
        p = o->FindOwn(key);
    } else if (o->kind == Kind::Clip && o->clip != kNoClip) {
        // Children are searched only when there is no own property, and before the prototype
        // chain, so a child clip shadows an inherited method with the same name. From version 7
        // the child name match is case-sensitive.
        const ClipHandle child = host_.Child(o->clip, name, !ignoreCase_);
        if (child != kNoClip) {
            out = ClipValue(child);
            return true;
        }
    }
    if (!owner) owner = FindOwner(o->proto, key, &p);
    if (!owner) return false;
    if (p->getter) {
        Object* g = p->getter;
        out = Call(Value::Obj(g), selfValue, {});
    } else {
        out = p->value;
    }
    return true;
}

// Writes in this order: __proto__, then array length and indices, then built-in clip properties,
// then super redirection, then an own property, then an inherited setter. Only when none of these
// applies is a new own property created.
void Vm::SetProp(Object* o, std::string_view name, Value v, const Value& self) {
    const std::string key = Fold(name);
    if (key == "__proto__") {
        // A value that is neither an object nor null leaves the prototype unchanged.
        if (v.IsObject()) o->proto = v.AsObject();
        else if (v.IsNull()) o->proto = nullptr;
        return;
    }
    Value selfValue = self;
    switch (o->kind) {
        case Kind::Array: {
            std::size_t i;
            if (key == "length") {
                const double n = ToNumber(v);
                // NaN, negative values and values above the cap leave the array unchanged. A
                // fractional length truncates, so 2.7 gives 2. Growth is charged first, and a
                // refused charge leaves the array unchanged.
                if (n >= 0 && n <= static_cast<double>(kMaxArrayLength)) {
                    const auto len = static_cast<std::size_t>(n);
                    if (len > o->elems.size() && !Charge((len - o->elems.size()) * sizeof(Value))) return;
                    o->elems.resize(len);
                }
                return;
            }
            if (ArrayIndex(key, i)) {
                if (i >= o->elems.size()) {
                    // Writing index 5 into an empty array charges six Values and grows the array
                    // to six elements. The elements that were not written are left as default
                    // Values.
                    if (!Charge((i + 1 - o->elems.size()) * sizeof(Value))) return;
                    o->elems.resize(i + 1);
                }
                o->elems[i] = std::move(v);
                return;
            }
            break;
        }
        case Kind::Clip:
            if (o->clip != kNoClip && !name.empty() && name[0] == '_') {
                const int idx = ClipPropIndex(name);
                if (idx >= 0) {
                    SetClipProperty(o->clip, idx, v);
                    return;
                }
            }
            break;
        case Kind::Super:
            // Writes through super go to the instance itself. Without an instance the write is
            // dropped.
            if (!o->superThis) return;
            o = o->superThis;
            selfValue = Value::Obj(o);
            break;
        default: break;
    }
    Prop* p = o->FindOwn(key);
    if (!p) {
        Prop* inherited = nullptr;
        // An inherited property blocks creation of an own property only when it has a setter. An
        // inherited plain value is shadowed by a new own property instead.
        if (FindOwner(o->proto, key, &inherited) && inherited->setter) p = inherited;
    }
    if (p) {
        if (p->setter) {
            Object* s = p->setter;
            Value arg[1] = {std::move(v)};
            Call(Value::Obj(s), selfValue, arg);
            return;
        }
        if (p->getter) return;  // a property with a getter and no setter is read-only
        // Writes to read-only properties are ignored without an error.
        if (p->flags & kReadOnly) return;
        p->value = std::move(v);
        return;
    }
    // A new own property takes SetOwn's default flags.
    o->SetOwn(key, name, std::move(v));
}

// Uses a full read, so a matching getter actually runs, and a child clip or a virtual clip
// property counts as present.
bool Vm::HasProperty(Object* o, std::string_view name) {
    Value ignored;
    return GetProp(o, name, Value::Obj(o), ignored);
}

// Primitives read through their built-in prototypes but pass the primitive itself as the receiver,
// so methods see the string or number rather than a wrapper. Undefined and null give undefined.
Value Vm::Get(const Value& object, std::string_view name) {
    Value out;
    switch (object.type()) {
        case Type::Object: GetProp(object.AsObject(), name, object, out); return out;
        case Type::String: {
            if (Fold(name) == "length") {
                const std::string& s = object.AsString();
                // The length of a string primitive is answered directly, using the same version
                // rule as the wrapper branch in GetProp.
                return Value::Number(static_cast<double>(version_ >= 6 ? DecodeUtf8(s).size() : s.size()));
            }
            GetProp(stringProto, name, object, out);
            return out;
        }
        case Type::Number: GetProp(numberProto, name, object, out); return out;
        case Type::Boolean: GetProp(booleanProto, name, object, out); return out;
        default: return out;
    }
}

// Writes to primitives, undefined and null are dropped.
void Vm::Set(const Value& object, std::string_view name, Value value) {
    if (Object* o = object.AsObject()) SetProp(o, name, std::move(value), object);
}

// Lists names in this order: a clip's named children first, then each object up the chain with its
// own properties in reverse insertion order, followed by that object's array indices from highest
// to lowest. Duplicates are removed by folded key, so the nearest definition wins.
std::vector<std::string> Vm::EnumerateNames(Object* o) {
    std::vector<std::string> names;
    std::vector<std::string> seen;
    auto add = [&](const std::string& key, const std::string& name) {
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) return;
        seen.push_back(key);
        names.push_back(name);
    };
    if (o->kind == Kind::Clip && o->clip != kNoClip) {
        for (ClipHandle c : host_.Children(o->clip)) {
            const std::string n = host_.Name(c);
            if (!n.empty()) add(Fold(n), n);
        }
    }
    int n = 0;
    for (Object* p = o; p && n < kMaxProtoChain; p = p->proto, ++n) {
        for (auto it = p->props.rbegin(); it != p->props.rend(); ++it) {
            if (it->flags & kDontEnum) {
                // A non-enumerable property marks its key as seen without listing it, so the same
                // name higher up the chain stays hidden.
                seen.push_back(it->key);  // hides the same name further up
                continue;
            }
            add(it->key, it->name);
        }
        if (p->kind == Kind::Array)
            for (std::size_t i = p->elems.size(); i-- > 0;) add(std::to_string(i), std::to_string(i));
    }
    return names;
}

// Walks the chain from v's prototype, not from v itself, looking for the constructor's "prototype"
// object. It also checks each declared interface and that interface's own prototype chain.
bool Vm::InstanceOf(const Value& v, Object* constructor) {
    Object* o = v.AsObject();
    if (!o || !constructor) return false;
    Value protoValue;
    GetProp(constructor, "prototype", Value::Obj(constructor), protoValue);
    Object* target = protoValue.AsObject();
    if (!target) return false;
    int n = 0;
    for (Object* p = o->proto; p && n < kMaxProtoChain; p = p->proto, ++n) {
        if (p == target) return true;
        for (Object* i : p->interfaces) {
            if (i == target) return true;
            // interfaces may extend interfaces
            int m = 0;
            for (Object* q = i->proto; q && m < kMaxProtoChain; q = q->proto, ++m)
                if (q == target) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Calls

void Vm::Throw(Value v) {
    // Records the value and raises throwing_. Conversions and calls in this file check Unwinding
    // and stop early rather than unwinding the native stack.
    thrown_ = std::move(v);
    throwing_ = true;
}

bool Vm::Unwinding() const { return aborting_ || throwing_; }

Value Vm::Call(const Value& function, const Value& self, std::span<const Value> args) {
    return CallWithHome(function, self, args, nullptr);
}

Value Vm::CallWithHome(const Value& function, const Value& self, std::span<const Value> args, Object* home) {
    Object* f = function.AsObject();
    // Non-callable values and calls made during an abort yield undefined without running anything.
    if (!f || !f->IsCallable() || aborting_) return Value();
    if (f->fn->native) {
        // Native calls count against maxRecursion here. Going past the limit aborts the whole run
        // rather than throwing a catchable error.
        if (depth_ >= options_.maxRecursion) {
            aborting_ = true;
            abortReason_ = RunResult::RecursionLimit;
            return Value();
        }
        ++depth_;
        NativeCall call{*this, self, args, f, false};
        Value r = f->fn->native(call);
        --depth_;
        return r;
    }
    return CallScript(f, self, args, home);
}

// Creates the instance with the constructor's prototype, or objectProto when there is none, and
// records __constructor__. Before version 6 a visible constructor property is also set on the
// instance.
Value Vm::Construct(const Value& constructor, std::span<const Value> args) {
    Object* f = constructor.AsObject();
    if (!f || !f->IsCallable()) return Value();
    Value protoValue;
    GetProp(f, "prototype", constructor, protoValue);
    Object* proto = protoValue.AsObject();
    Object* o = NewObject(Kind::Plain, proto ? proto : objectProto);
    Define(o, "__constructor__", constructor);
    if (version_ < 6) Define(o, "constructor", constructor);
    Value self = Value::Obj(o);
    if (f->fn->native) {
        if (depth_ >= options_.maxRecursion) {
            aborting_ = true;
            abortReason_ = RunResult::RecursionLimit;
            return Value();
        }
        ++depth_;
        NativeCall call{*this, self, args, f, true};
        Value r = f->fn->native(call);
        --depth_;
        // A native constructor may return its own object in place of the new instance, but a
        // primitive return value is ignored.
        if (r.IsObject()) return r;
        return self;
    }
    // The prototype is passed as home, so super inside the constructor resolves to the prototype's
    // own prototype. The script's return value is discarded.
    CallScript(f, self, args, proto);
    return self;
}

// The looked-up method runs with the original value as this, so a primitive receiver stays
// primitive.
Value Vm::CallMethod(Value object, std::string_view name, std::span<const Value> args) {
    Value f = Get(object, name);
    return Call(f, object, args);
}

// ---------------------------------------------------------------------------
// Clips

Object* Vm::ClipObject(ClipHandle clip) {
    // Clip objects are created lazily and cached, so every lookup of the same handle yields the
    // same object and the properties set on it.
    if (clip == kNoClip) return nullptr;
    auto it = clips_.find(clip);
    if (it != clips_.end()) return it->second;
    Object* o = NewObject(Kind::Clip, clipProto);
    o->clip = clip;
    clips_.emplace(clip, o);
    // Only a clip with no parent, that is a level root, gets $version. It is defined with flags 0.
    if (host_.Parent(clip) == kNoClip) Define(o, "$version", Value::String(options_.playerVersion), 0);
    return o;
}

// Detaches the object rather than destroying it. Scripts still holding it see a clip with no
// handle, which converts to "" and has no clip properties. Once the object is unreferenced the
// next collection frees it.
void Vm::ClipRemoved(ClipHandle clip) {
    auto it = clips_.find(clip);
    if (it == clips_.end()) return;
    it->second->clip = kNoClip;
    clips_.erase(it);
}

ClipHandle Vm::ClipOf(const Value& v) const {
    Object* o = v.AsObject();
    return o && o->kind == Kind::Clip ? o->clip : kNoClip;
}

Value Vm::ClipValue(ClipHandle clip) { return clip == kNoClip ? Value() : Value::Obj(ClipObject(clip)); }

// Climbs parents, at most 4096 steps, to the level root. A null handle maps to level 0.
ClipHandle Vm::RootOf(ClipHandle clip) {
    if (clip == kNoClip) return host_.Level(0);
    for (int n = 0; n < 4096; ++n) {
        const ClipHandle p = host_.Parent(clip);
        if (p == kNoClip) return clip;
        clip = p;
    }
    return clip;
}

namespace {
// Searches levels 0 through 63 for the root. A root found on none of them is named "_level0".
std::string LevelName(Host& host, ClipHandle root) {
    for (int i = 0; i < 64; ++i)
        if (host.Level(i) == root) return "_level" + std::to_string(i);
    return "_level0";
}
}  // namespace

// Collects names while climbing to the root and then emits them root-first. A clip b inside a on
// level 0 gives "_level0.a.b".
std::string Vm::TargetPathDot(ClipHandle clip) {
    std::vector<std::string> parts;
    ClipHandle c = clip;
    for (int n = 0; n < 4096 && c != kNoClip; ++n) {
        const ClipHandle p = host_.Parent(c);
        if (p == kNoClip) break;
        parts.push_back(host_.Name(c));
        c = p;
    }
    std::string out = LevelName(host_, c);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += "." + *it;
    return out;
}

std::string Vm::TargetPathSlash(ClipHandle clip) {
    std::vector<std::string> parts;
    ClipHandle c = clip;
    for (int n = 0; n < 4096 && c != kNoClip; ++n) {
        const ClipHandle p = host_.Parent(c);
        if (p == kNoClip) break;
        parts.push_back(host_.Name(c));
        c = p;
    }
    // Level 0 is written as a leading slash and other levels keep their name. For example, b in a
    // on level 0 gives "/a/b", a on level 2 gives "_level2/a", and level 0 itself gives "/".
    std::string out = c == host_.Level(0) ? "" : LevelName(host_, c);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

Value Vm::GetClipProperty(ClipHandle clip, int index) {
    if (clip == kNoClip) return Value();
    switch (index) {
        case kPropCurrentFrame: return Value::Number(host_.CurrentFrame(clip));
        case kPropTotalFrames: return Value::Number(host_.TotalFrames(clip));
        case kPropFramesLoaded: return Value::Number(host_.FramesLoaded(clip));
        case kPropTarget: return Value::String(TargetPathSlash(clip));
        case kPropName: return Value::String(host_.Name(clip));
        case kPropDropTarget: return Value::String("");
        case kPropUrl: return Value::String(host_.Url(clip));
        // _highquality is derived from the quality string: LOW gives 0, BEST gives 2, and anything
        // else gives 1.
        case kPropHighQuality: return Value::Number(quality_ == "LOW" ? 0 : quality_ == "BEST" ? 2 : 1);
        case kPropFocusRect: return Value::Number(focusRect_);
        case kPropSoundBufTime: return Value::Number(soundBufTime_);
        case kPropQuality: return Value::String(quality_);
        case kPropVisible: {
            const bool visible = host_.GetProperty(clip, index) != 0;
            // _visible is a Boolean from version 5 and the number 1 or 0 before that.
            return version_ >= 5 ? Value::Bool(visible) : Value::Number(visible ? 1 : 0);
        }
        default:
            if (index >= 0 && index < kPropCount) return Value::Number(host_.GetProperty(clip, index));
            return Value();
    }
}

void Vm::SetClipProperty(ClipHandle clip, int index, const Value& v) {
    if (clip == kNoClip) return;
    switch (index) {
        case kPropX: case kPropY: case kPropXScale: case kPropYScale: case kPropAlpha:
        case kPropWidth: case kPropHeight: case kPropRotation: {
            const double n = ToNumber(v);
            // Values that are NaN or infinite are ignored, so they never reach the host.
            if (std::isfinite(n)) host_.SetProperty(clip, index, n);
            return;
        }
        case kPropVisible: host_.SetProperty(clip, index, ToBoolean(v) ? 1 : 0); return;
        case kPropName: host_.SetName(clip, ToString(v)); return;
        case kPropHighQuality: {
            const double n = ToNumber(v);
            // 1.5 maps to HIGH and 0 or less maps to LOW. The _quality string is replaced
            // accordingly.
            quality_ = n >= 2 ? "BEST" : n >= 1 ? "HIGH" : "LOW";
            return;
        }
        case kPropFocusRect: focusRect_ = ToNumber(v); return;
        case kPropSoundBufTime: soundBufTime_ = ToNumber(v); return;
        case kPropQuality: {
            std::string q = ToString(v);
            // The value is uppercased (ASCII) before comparison, so "best" is accepted. Any other
            // string leaves the quality unchanged.
            for (char& ch : q) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
            if (q == "LOW" || q == "MEDIUM" || q == "HIGH" || q == "BEST") quality_ = q;
            return;
        }
        default: return;  // read-only
    }
}

// Accepts a frame number, a numeric string, a label, or "path:frame". The path is resolved
// relative to clip and overrides it. bias is added and the result is clamped to at least 1 before
// the host jumps, then plays or stops.
void Vm::GotoFrameValue(ClipHandle clip, const Value& frame, bool play, int bias) {
    if (clip == kNoClip) return;
    int f = 0;
    if (frame.IsString()) {
        std::string_view s = frame.AsString();
        const auto colon = s.rfind(':');
        if (colon != std::string_view::npos) {
            clip = ClipOf(ResolveTargetValue(clip, s.substr(0, colon)));
            if (clip == kNoClip) return;
            s = s.substr(colon + 1);
        }
        // Numeric strings are parsed with version 5 rules whatever the movie's version. Any other
        // string is looked up as a label.
        const double n = StringToNumber(s, 5);
        if (!std::isnan(n)) f = ClampToInt(n, -0x7FFFFFF, 0x7FFFFFF);
        else f = host_.FindLabel(clip, s);
        // A label lookup that returns 0 is treated as not found, and the call does nothing.
        if (f == 0 && std::isnan(n)) return;
    } else {
        f = ClampToInt(ToNumber(frame), -0x7FFFFFF, 0x7FFFFFF);
    }
    // Frame 0 with bias 0 becomes 1. Frame 3 with bias 2 becomes 5.
    f = ClampToInt(static_cast<double>(f) + bias, 1, 0x7FFFFFF);
    host_.GotoFrame(clip, f);
    if (play) host_.Play(clip);
    else host_.Stop(clip);
}

// Builds a throwaway context targeting base, or level 0 when base is null, and pushes it on
// frames_ for the duration, so a collection during resolution keeps its objects.
Value Vm::ResolveTargetValue(ClipHandle base, std::string_view path) {
    Ctx c;
    c.version = version_;
    c.timeline = c.target = ClipObject(base != kNoClip ? base : host_.Level(0));
    if (!c.target) return Value();
    c.self = Value::Obj(c.target);
    frames_.push_back(&c);
    Value v = ResolvePath(c, path, false);
    frames_.pop_back();
    return v;
}

// ---------------------------------------------------------------------------
// Names and target paths

ClipHandle Vm::CtxTarget(Ctx& c) { return c.targetValid && c.target ? c.target->clip : kNoClip; }

// Lookup order is this, _global, super (only while a function is executing), the with stack from
// innermost out, the scope chain from innermost out, the target clip, and globals. Only after all
// of these do _root and _levelN apply, so a variable with one of those names wins.
bool Vm::LookupVar(Ctx& c, std::string_view name, Value& out) {
    if (EqualsNoCase(name, "this")) {
        out = c.self;
        return true;
    }
    if (EqualsNoCase(name, "_global")) {
        out = Value::Obj(global_);
        return true;
    }
    if (c.callee && EqualsNoCase(name, "super")) {
        Object* self = c.self.AsObject();
        // With a home object, as Construct supplies, the base is home's prototype. Without one it
        // is the receiver's grandparent prototype. For example, if B.prototype.__proto__ is
        // A.prototype and home is B.prototype, the base is A.prototype.
        Object* base = c.home ? c.home->proto : (self && self->proto ? self->proto->proto : nullptr);
        Object* s = NewObject(Kind::Super, nullptr);
        // NewObject substituted objectProto for the null prototype, so it is cleared again here.
        // Reads through super go via superBase instead.
        s->proto = nullptr;
        s->superThis = self;
        s->superBase = base;
        s->prim = c.home ? Value::Obj(c.home) : Value();
        out = Value::Obj(s);
        return true;
    }
    for (auto it = c.withs.rbegin(); it != c.withs.rend(); ++it)
        if (GetProp(*it, name, Value::Obj(*it), out)) return true;
    for (auto it = c.scope.rbegin(); it != c.scope.rend(); ++it)
        if (GetProp(*it, name, Value::Obj(*it), out)) return true;
    if (c.target && GetProp(c.target, name, Value::Obj(c.target), out)) return true;
    if (GetProp(global_, name, Value::Obj(global_), out)) return true;
    if (EqualsNoCase(name, "_root")) {
        out = ClipValue(RootOf(CtxTarget(c)));
        return !out.IsUndefined();
    }
    const int level = LevelNumber(name);
    if (level >= 0) {
        out = ClipValue(host_.Level(level));
        return !out.IsUndefined();
    }
    return false;
}

// Walks a target path one segment at a time. A leading '/' starts at the root, ".." moves to the
// parent clip, and "this" or "_global" may appear anywhere. The first relative segment goes
// through LookupVar and later segments through Get. Any step that does not yield an object makes
// the whole result undefined.
Value Vm::ResolvePath(Ctx& c, std::string_view path, bool slashOnly) {
    // The base is the valid target clip, or else the timeline's clip. An empty path returns that
    // clip.
    const ClipHandle base = CtxTarget(c) != kNoClip ? CtxTarget(c) : (c.timeline ? c.timeline->clip : kNoClip);
    if (path.empty()) return ClipValue(base);
    Value cur;
    std::size_t i = 0;
    bool first = true;
    if (path[0] == '/') {
        cur = ClipValue(RootOf(base));
        i = 1;
        first = false;
    } else {
        cur = c.target ? Value::Obj(c.target) : ClipValue(base);
    }
    // In slash-only mode dots are not separators, so "a.b" stays one segment.
    auto isSep = [slashOnly](char ch) { return ch == '/' || (!slashOnly && ch == '.'); };
    while (i < path.size()) {
        // ".." is checked before splitting on separators, so in dot syntax it is read as "parent"
        // rather than as two empty segments.
        if (path.compare(i, 2, "..") == 0) {
            const ClipHandle h = ClipOf(cur);
            const ClipHandle p = h != kNoClip ? host_.Parent(h) : kNoClip;
            if (p == kNoClip) return Value();
            cur = ClipValue(p);
            i += 2;
        } else {
            std::size_t j = i;
            while (j < path.size() && !isSep(path[j])) ++j;
            const std::string_view seg = path.substr(i, j - i);
            i = j;
            if (seg.empty()) {
                // "a//b" or a trailing separator
            } else if (EqualsNoCase(seg, "this")) {
                cur = c.self;
            } else if (EqualsNoCase(seg, "_global")) {
                cur = Value::Obj(global_);
            } else if (first) {
                Value v;
                if (!LookupVar(c, seg, v)) return Value();
                cur = v;
            } else {
                cur = Get(cur, seg);
            }
        }
        first = false;
        if (!cur.IsObject()) return Value();
        if (i < path.size() && isSep(path[i])) ++i;
    }
    return cur;
}

// The colon form "path:name" splits at the last colon, and an empty path means the current target.
// A name containing '/' is resolved whole as a slash path. From version 5, "a.b.c" resolves "a.b"
// and reads "c", but a leading or trailing dot falls through to plain lookup. Names that are not
// found give undefined.
Value Vm::GetVar(Ctx& c, std::string_view name) {
    const auto colon = name.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view t = name.substr(0, colon);
        Value obj = t.empty() ? (c.target ? Value::Obj(c.target) : Value()) : ResolvePath(c, t, false);
        return Get(obj, name.substr(colon + 1));
    }
    if (name.find('/') != std::string_view::npos) return ResolvePath(c, name, true);
    if (c.version >= 5) {
        const auto dot = name.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
            Value obj = ResolvePath(c, name.substr(0, dot), false);
            return Get(obj, name.substr(dot + 1));
        }
    }
    Value out;
    LookupVar(c, name, out);
    return out;
}

// Splits the name the way GetVar does, except that a slash name writes its last segment onto the
// resolved parent: "/a/x" sets x on clip a, and "/x" sets x on the root.
void Vm::SetVar(Ctx& c, std::string_view name, Value v) {
    auto setOn = [&](const Value& obj, std::string_view member) {
        if (Object* o = obj.AsObject()) SetProp(o, member, std::move(v), obj);
    };
    const auto colon = name.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view t = name.substr(0, colon);
        setOn(t.empty() ? (c.target ? Value::Obj(c.target) : Value()) : ResolvePath(c, t, false), name.substr(colon + 1));
        return;
    }
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos) {
        const std::string_view t = name.substr(0, slash);
        setOn(t.empty() ? ClipValue(RootOf(CtxTarget(c))) : ResolvePath(c, t, true), name.substr(slash + 1));
        return;
    }
    if (c.version >= 5) {
        const auto dot = name.rfind('.');
        if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
            setOn(ResolvePath(c, name.substr(0, dot), false), name.substr(dot + 1));
            return;
        }
    }
    // A plain name updates the first with-object or scope object that already has it, counting
    // inherited properties. Otherwise it is created on the target clip, never on _global, and it
    // is dropped when there is no target.
    const std::string key = Fold(name);
    for (auto it = c.withs.rbegin(); it != c.withs.rend(); ++it) {
        if (FindOwner(*it, key, nullptr)) {
            SetProp(*it, name, std::move(v), Value::Obj(*it));
            return;
        }
    }
    for (auto it = c.scope.rbegin(); it != c.scope.rend(); ++it) {
        if (FindOwner(*it, key, nullptr)) {
            SetProp(*it, name, std::move(v), Value::Obj(*it));
            return;
        }
    }
    if (c.target) SetProp(c.target, name, std::move(v), Value::Obj(c.target));
}

// A host-facing read. It runs against a temporary context rooted at clip, or level 0, which is
// registered on frames_ while it runs.
Value Vm::GetVariable(ClipHandle clip, std::string_view path) {
    Ctx c;
    c.version = version_;
    c.timeline = c.target = ClipObject(clip != kNoClip ? clip : host_.Level(0));
    if (!c.target) return Value();
    c.self = Value::Obj(c.target);
    frames_.push_back(&c);
    Value v = GetVar(c, path);
    frames_.pop_back();
    return v;
}

// A host-facing write, using the same temporary-context setup as GetVariable.
void Vm::SetVariable(ClipHandle clip, std::string_view path, Value value) {
    Ctx c;
    c.version = version_;
    c.timeline = c.target = ClipObject(clip != kNoClip ? clip : host_.Level(0));
    if (!c.target) return;
    c.self = Value::Obj(c.target);
    frames_.push_back(&c);
    SetVar(c, path, std::move(value));
    frames_.pop_back();
}

void Vm::RequestURL(std::string_view url, std::string_view target, int method, bool loadTarget, bool loadVars) {
    // A "fscommand:" prefix, matched case-insensitively, goes to the host's command hook with the
    // prefix stripped, so "FSCommand:quit" passes "quit". Every other URL goes to GetURL.
    if (url.size() >= 10 && EqualsNoCase(std::string_view(url).substr(0, 10), "fscommand:")) {
        host_.FSCommand(url.substr(10), target);
        return;
    }
    host_.GetURL(url, target, method, loadTarget, loadVars);
}

}  // namespace avm1
