// The action loop: one case per action, every operand read bounded by its record.
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <cstring>
#include <limits>

#include "player/avm1/ctx.h"
#include "player/avm1/vm.h"

namespace avm1 {

namespace {

// Reads one action's operand bytes in little-endian order without passing n. The first overrun
// clears ok_ and parks the cursor at the end, so every later read also fails and gives zero or
// empty; callers can check ok() once after a run of reads.
class Reader {
public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool ok() const { return ok_; }
    bool AtEnd() const { return i_ >= n_; }
    std::size_t Remaining() const { return n_ - i_; }
    std::uint8_t U8() {
        if (i_ + 1 > n_) return Fail();
        return p_[i_++];
    }
    std::uint16_t U16() {
        if (i_ + 2 > n_) return Fail();
        // Low byte first: bytes 34 12 give 0x1234.
        const auto v = static_cast<std::uint16_t>(p_[i_] | (p_[i_ + 1] << 8));
        i_ += 2;
        return v;
    }
    // This is a reinterpretation, so 0xFFFE reads as -2; jump offsets use it.
    std::int16_t S16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() {
        if (i_ + 4 > n_) return Fail();
        std::uint32_t v = 0;
        // The loop runs from the highest byte down: bytes 01 00 00 00 give 1.
        for (int k = 3; k >= 0; --k) v = (v << 8) | p_[i_ + static_cast<std::size_t>(k)];
        i_ += 4;
        return v;
    }
    float F32() {
        const std::uint32_t bits = U32();
        float f;
        // memcpy reinterprets the bits without breaking aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Doubles are stored as two little-endian 32-bit halves, the high half first.
    double F64() {
        const std::uint64_t hi = U32();
        const std::uint64_t lo = U32();
        // Each half is itself little-endian, so a double whose usual bytes are b0..b7 appears in
        // the record as b4..b7 followed by b0..b3.
        const std::uint64_t bits = (hi << 32) | lo;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string Str() {
        // The search stays inside the record. The result excludes the terminator and the cursor
        // moves past it; with no terminator the read fails like an overrun, so a string never runs
        // into the next record.
        const void* z = i_ < n_ ? std::memchr(p_ + i_, 0, n_ - i_) : nullptr;
        if (!z) {
            ok_ = false;
            i_ = n_;
            return {};
        }
        const auto len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - (p_ + i_));
        std::string s(reinterpret_cast<const char*>(p_ + i_), len);
        i_ += len + 1;
        return s;
    }

private:
    // Returns a uint8 zero, which converts to the zero of each caller's return type.
    std::uint8_t Fail() {
        ok_ = false;
        i_ = n_;
        return 0;
    }
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    bool ok_ = true;
};

// Length of the action record at pc, or 0 when it runs past end.
std::size_t RecordLength(const std::uint8_t* code, std::size_t pc, std::size_t end) {
    if (pc >= end) return 0;
    // Actions below 0x80 are a single byte; the rest have a 3-byte header with a little-endian
    // length, e.g. 0x99 with length 2 spans 5 bytes.
    if (code[pc] < 0x80) return 1;
    if (pc + 3 > end) return 0;
    const std::size_t len = code[pc + 1] | (code[pc + 2] << 8);
    // A record cut short by end gives 0, so callers that skip records stop there.
    if (pc + 3 + len > end) return 0;
    return 3 + len;
}

bool StrictEq(const Value& a, const Value& b) {
    // No conversion is done: the types must match. Numbers use ==, so NaN never equals itself and
    // 0 equals -0; objects compare by identity.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case Type::Undefined:
        case Type::Null: return true;
        case Type::Boolean: return a.AsBool() == b.AsBool();
        case Type::Number: return a.AsNumber() == b.AsNumber();
        case Type::String: return a.AsString() == b.AsString();
        case Type::Object: return a.AsObject() == b.AsObject();
    }
    return false;
}

// Which group of Exec runs each action (0: unknown, skipped).
constexpr std::array<std::uint8_t, 256> MakeActionGroups() {
    std::array<std::uint8_t, 256> g{};
    // The group number chooses the lambda in Exec: 1 timeline, 2 basics, 3 functions, 4 members, 5
    // later. A case added to a group's inner switch must also be listed here. Otherwise it stays
    // in group 0 and is skipped by length, and an op listed under the wrong group reaches that
    // group's default and does nothing.
    for (int op : {0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0x20, 0x81, 0x83, 0x8a, 0x8b, 0x8c, 0x8d}) g[static_cast<std::size_t>(op)] = 1;
    for (int op : {0xa, 0xb, 0xc, 0xd, 0xe, 0xf, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x17, 0x18, 0x1c, 0x1d, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x68, 0x96, 0x99, 0x9a, 0x9d, 0x9e, 0x9f}) g[static_cast<std::size_t>(op)] = 2;
    for (int op : {0x3c, 0x3d, 0x3e, 0x40, 0x41, 0x42, 0x43, 0x52, 0x53, 0x88, 0x8e, 0x9b}) g[static_cast<std::size_t>(op)] = 3;
    for (int op : {0x3a, 0x3b, 0x3f, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f, 0x50, 0x51, 0x55, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x87, 0x94}) g[static_cast<std::size_t>(op)] = 4;
    for (int op : {0x2a, 0x2b, 0x2c, 0x54, 0x69, 0x8f}) g[static_cast<std::size_t>(op)] = 5;
    return g;
}
// Built at compile time, so dispatch is a single table lookup per action.
constexpr std::array<std::uint8_t, 256> kActionGroup = MakeActionGroups();


}  // namespace

#if defined(__GNUC__)
// On compilers that define __GNUC__ this keeps each group lambda in its own stack frame; elsewhere
// the macro expands to nothing.
#define GLIMMER_NOINLINE __attribute__((noinline))
#else
#define GLIMMER_NOINLINE
#endif

namespace detail {

// Loose equality for Equals2. Booleans become 1 or 0 and objects become primitives, and each such
// step recurses with depth+1; past depth 4 the answer is false. Example: true == "1" becomes 1 ==
// "1", then 1 == 1, which is true. null and undefined equal each other only.
bool LooseEquals(Vm& vm, const Value& a, const Value& b, int depth = 0) {
    if (depth > 4) return false;
    if (a.type() == b.type()) return StrictEq(a, b);
    if (a.IsNullish() && b.IsNullish()) return true;
    if (a.IsNullish() || b.IsNullish()) return false;
    if (a.IsNumber() && b.IsString()) return a.AsNumber() == vm.ToNumber(b);
    if (a.IsString() && b.IsNumber()) return vm.ToNumber(a) == b.AsNumber();
    if (a.IsBool()) return LooseEquals(vm, Value::Number(a.AsBool() ? 1 : 0), b, depth + 1);
    if (b.IsBool()) return LooseEquals(vm, a, Value::Number(b.AsBool() ? 1 : 0), depth + 1);
    if (a.IsObject() && !b.IsObject()) return LooseEquals(vm, vm.ToPrimitive(a), b, depth + 1);
    if (b.IsObject() && !a.IsObject()) return LooseEquals(vm, a, vm.ToPrimitive(b), depth + 1);
    return false;
}

// a < b as Less2 gives it: true, false or undefined (NaN on either side).
Value LessThan(Vm& vm, const Value& a, const Value& b) {
    const Value pa = vm.ToPrimitive(a, false);
    const Value pb = vm.ToPrimitive(b, false);
    // Two strings compare bytewise, so "10" < "9" is true, while 10 < "9" compares numbers and is
    // false.
    if (pa.IsString() && pb.IsString()) return Value::Bool(pa.AsString() < pb.AsString());
    const double x = vm.ToNumber(pa), y = vm.ToNumber(pb);
    if (std::isnan(x) || std::isnan(y)) return Value();
    return Value::Bool(x < y);
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Entry points

// Pushes a running block for the collector and the depth count; pops it on every way out.
struct Vm::FrameScope {
    // Saves the caller's version and switches to the block's, so conversions follow the running
    // block; the destructor restores it, during exception unwinding too.
    FrameScope(Vm& vm, Ctx& c) : vm_(vm), version_(vm.version_) {
        vm.frames_.push_back(&c);
        ++vm.depth_;
        vm.version_ = c.version;
    }
    ~FrameScope() {
        vm_.frames_.pop_back();
        --vm_.depth_;
        vm_.version_ = version_;
    }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    Vm& vm_;
    int version_;
};

void Vm::BeginEntry() {
    // Only the outermost entry resets the action count, the memory charge and the flags; entries
    // made while a script runs share the outer budget.
    if (depth_ != 0) return;
    actions_ = 0;
    charged_ = 0;
    aborting_ = false;
    throwing_ = false;
    malformed_ = false;
}

RunResult Vm::Finish(RunResult r) {
    // State is settled only at the outermost entry, where a pending abort reason overrides r.
    // Garbage collection also waits for depth 0, when no FrameScope is live, and runs once the
    // object count passes gcThreshold_.
    if (depth_ == 0) {
        if (aborting_) r = abortReason_;
        aborting_ = false;
        throwing_ = false;
        thrown_ = Value();
        lastResult_ = r;
        if (objects_.size() > gcThreshold_) CollectGarbage();
    }
    return r;
}

RunResult Vm::Enter(ClipHandle clip, const Code& code, int swfVersion) {
    BeginEntry();
    // At depth above 0 BeginEntry leaves aborting_ set, so an entry nested in an aborting run
    // returns at once.
    if (aborting_) return Finish(abortReason_);
    if (depth_ >= options_.maxRecursion) {
        aborting_ = true;
        abortReason_ = RunResult::RecursionLimit;
        return Finish(RunResult::RecursionLimit);
    }
    Object* obj = ClipObject(clip);
    // A clip without a script object, or an empty code handle, finishes Ok with nothing run.
    if (!obj || !code) return Finish(RunResult::Ok);
    Ctx c;
    c.version = swfVersion;
    c.code = code;
    // Top-level blocks start with an empty constant pool until a ConstantPool action replaces it.
    c.pool = std::make_shared<const std::vector<std::string>>();
    c.timeline = c.target = obj;
    c.self = Value::Obj(obj);
    // Top-level blocks get four registers, like version-1 functions.
    c.regs.resize(4);
    Flow f;
    try {
        FrameScope scope(*this, c);
        std::size_t pc = 0;
        f = Exec(c, pc, 0, code->size());
    } catch (const std::exception&) {
        // Out of memory inside a script: that script ends, the movie goes on.
        if (depth_ != 0) throw;
        aborting_ = true;
        abortReason_ = RunResult::BudgetExceeded;
        f = Flow::Abort;
    }
    RunResult r = RunResult::Ok;
    // Flow maps onto the result: Abort gives the stored reason, Malformed and Throw their own
    // codes, and everything else Ok.
    if (f == Flow::Abort) r = abortReason_;
    else if (f == Flow::Malformed) r = RunResult::Malformed;
    else if (f == Flow::Throw) r = RunResult::Thrown;
    if (f == Flow::Throw) {
        // An uncaught throw ends this block only.
        throwing_ = false;
        thrown_ = Value();
    }
    return Finish(r);
}

RunResult Vm::RunActions(ClipHandle clip, std::span<const std::uint8_t> actions, int swfVersion) {
    // The bytes are copied into shared storage, because functions defined in the block keep a
    // handle to the code after this call returns.
    return RunActions(clip, std::make_shared<const std::vector<std::uint8_t>>(actions.begin(), actions.end()), swfVersion);
}

RunResult Vm::RunActions(ClipHandle clip, Code actions, int swfVersion) { return Enter(clip, actions, swfVersion); }

RunResult Vm::RunInitActions(ClipHandle clip, std::span<const std::uint8_t> actions, int swfVersion) {
    // Init actions run exactly like frame actions.
    return RunActions(clip, actions, swfVersion);
}

RunResult Vm::FireClipEvent(ClipHandle clip, ClipEvent event) {
    // The table is indexed by the event's numeric value, so its order must follow ClipEvent's.
    static const char* const kNames[] = {"onLoad", "onEnterFrame", "onUnload", "onData"};
    auto it = clips_.find(clip);
    if (it == clips_.end()) return RunResult::Ok;  // no script has touched the clip: no handler
    BeginEntry();
    try {
        Value self = Value::Obj(it->second);
        Value f = Get(self, kNames[static_cast<int>(event)]);
        // Only a callable handler runs, with the clip as this and no arguments; its result is
        // discarded.
        if (f.IsObject() && f.AsObject()->IsCallable()) Call(f, self, {});
    } catch (const std::exception&) {
        if (depth_ != 0) throw;
        aborting_ = true;
        abortReason_ = RunResult::BudgetExceeded;
    }
    // An uncaught throw is reported as Thrown, and Finish then clears it.
    return Finish(throwing_ ? RunResult::Thrown : RunResult::Ok);
}

void Vm::TickIntervals() {
    const double now = host_.TimerMs();
    // Copy the ids: a callback may set or clear intervals.
    std::vector<int> due;
    for (auto& iv : intervals)
        if (iv.next <= now) due.push_back(iv.id);
    for (int id : due) {
        // Each id is looked up again, because an earlier callback in this tick may have added or
        // cleared intervals and moved the entries.
        auto it = std::find_if(intervals.begin(), intervals.end(), [id](const Interval& i) { return i.id == id; });
        if (it == intervals.end()) continue;
        // Missed periods are not replayed: with period 100, next at 100 and now at 350, next
        // becomes 200, which is still due, so it resets to 450.
        it->next += it->period;
        if (it->next <= now) it->next = now + it->period;
        // The fields are copied before the call, since the callback may change the interval list
        // and invalidate the iterator.
        Value f = it->function;
        Value self = it->self;
        const std::string method = it->method;
        const std::vector<Value> args = it->args;
        BeginEntry();
        try {
            // A method name is looked up on the object at every tick, so replacing the method
            // takes effect at once.
            if (!method.empty()) f = Get(self, method);
            Call(f, self, args);
        } catch (const std::exception&) {
            if (depth_ != 0) throw;
            aborting_ = true;
            abortReason_ = RunResult::BudgetExceeded;
        }
        // Each callback is its own entry with its own budget, and its throw or abort is cleared
        // before the next one runs.
        Finish(RunResult::Ok);
    }
}

// ---------------------------------------------------------------------------
// Script functions

Value Vm::CallScript(Object* f, const Value& self, std::span<const Value> args, Object* home) {
    const FunctionData& d = *f->fn;
    // Setting aborting_ makes every outer loop stop at its next action.
    if (depth_ >= options_.maxRecursion) {
        aborting_ = true;
        abortReason_ = RunResult::RecursionLimit;
        return Value();
    }
    Ctx c;
    c.version = d.version;
    c.code = d.code;
    c.pool = d.pool;
    c.scope = d.scope;
    // The activation holds the call's locals. Its prototype is null, so a local lookup sees only
    // names set on it.
    Object* act = NewObject(Kind::Plain, nullptr);
    act->proto = nullptr;
    c.scope.push_back(act);
    c.activation = act;
    // The body runs on the clip where the function was defined, or on level 0 when none was
    // recorded.
    c.timeline = c.target = d.timeline ? d.timeline : ClipObject(host_.Level(0));
    c.self = self;
    c.callee = f;
    c.home = home;
    std::vector<Value> argv(args.begin(), args.end());
    // The arguments array, with callee, is built even when a version-2 function suppresses it.
    Object* arguments = NewArray(std::move(argv));
    Define(arguments, "callee", Value::Obj(f));
    auto local = [&](std::string_view name, Value v) { act->SetOwn(Fold(name), name, std::move(v)); };
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : Value(); };
    if (!d.v2) {
        // Version-1 functions get four registers and see arguments and every parameter as locals.
        c.regs.resize(4);
        local("arguments", Value::Obj(arguments));
        for (std::size_t i = 0; i < d.params.size(); ++i) local(d.params[i].name, arg(i));
    } else {
        // Version-2 functions get registerCount registers, at least one; preloading starts at
        // register 1, so register 0 is never preloaded.
        c.regs.resize(std::max<std::size_t>(d.registerCount, 1));
        std::size_t r = 1;
        // The counter moves even when a register is out of range, so later values never shift into
        // earlier slots. Example: flags 0x0041 put this in 1 and _root in 2; with registerCount 2,
        // _root is dropped.
        auto preload = [&](Value v) {
            if (r < c.regs.size()) c.regs[r] = std::move(v);
            ++r;
        };
        const std::uint16_t fl = d.flags;
        // Flag bits: 0x1 preload this, 0x4 preload arguments, 0x8 suppress arguments, 0x10 preload
        // super, 0x20 suppress super, 0x40 _root, 0x80 _parent, 0x100 _global, preloaded in that
        // order.
        if (fl & 0x0001) preload(self);
        if (fl & 0x0004) preload(Value::Obj(arguments));
        else if (!(fl & 0x0008)) local("arguments", Value::Obj(arguments));
        // super is resolved whenever it is preloaded or not suppressed; it goes to a register if
        // preloaded, otherwise to a local.
        if ((fl & 0x0010) || !(fl & 0x0020)) {
            Value super;
            LookupVar(c, "super", super);
            if (fl & 0x0010) preload(super);
            else local("super", super);
        }
        const ClipHandle tl = c.timeline ? c.timeline->clip : kNoClip;
        if (fl & 0x0040) preload(ClipValue(RootOf(tl)));
        if (fl & 0x0080) preload(tl != kNoClip ? ClipValue(host_.Parent(tl)) : Value());
        if (fl & 0x0100) preload(Value::Obj(global_));
        // A parameter with a register number goes there, and is dropped if the register is out of
        // range; the rest become locals. Missing arguments are undefined.
        for (std::size_t i = 0; i < d.params.size(); ++i) {
            const auto& p = d.params[i];
            if (p.reg != 0) {
                if (p.reg < c.regs.size()) c.regs[p.reg] = arg(i);
            } else {
                local(p.name, arg(i));
            }
        }
    }
    Flow fl;
    {
        // The scope ends before the result is read, so the frame is popped first.
        FrameScope scope(*this, c);
        std::size_t pc = d.start;
        fl = Exec(c, pc, d.start, d.end);
    }
    // Only Return yields a value. A throw leaves throwing_ set, and the caller's loop sees it at
    // its next action.
    if (fl == Flow::Return) return c.ret;
    if (fl == Flow::Malformed) malformed_ = true;
    return Value();
}

// ---------------------------------------------------------------------------
// The loop

Vm::Flow Vm::Exec(Ctx& c, std::size_t& pc, std::size_t begin, std::size_t end) {
    const std::uint8_t* code = c.code->data();
    const std::size_t codeEnd = c.code->size();
    // A range past the code is cut to the code's size.
    if (end > codeEnd) end = codeEnd;
    auto popString = [&]() { return ToString(c.Pop()); };
    auto popNumber = [&]() { return ToNumber(c.Pop()); };
    auto boolResult = [&](bool b) {
        // Before version 5, comparisons push 1 or 0 instead of booleans.
        c.Push(c.version >= 5 ? Value::Bool(b) : Value::Number(b ? 1 : 0));
    };
    auto popArgs = [&](std::vector<Value>& out) {
        // The count is on top and the arguments below it, the first argument nearest the top.
        // Example: stack x, y, 2 (top last) gives args {y, x}. A count larger than the stack gives
        // fewer arguments rather than undefined padding.
        const double n = popNumber();
        std::size_t count = n > 0 && std::isfinite(n) ? static_cast<std::size_t>(std::min(n, 1e9)) : 0;  // clamped: a huge count must not overflow the cast
        if (count > c.stack.size()) count = c.stack.size();
        out.clear();
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) out.push_back(c.Pop());
    };
    // Reused across actions so its storage is kept.
    std::vector<Value> args;

    // A jump outside the range ends this loop normally; With and Try rely on this to see a body
    // left early.
    while (pc >= begin && pc < end) {
        // Checked before each action, so an abort or throw from a nested call stops this block
        // here.
        if (aborting_) return Flow::Abort;
        if (throwing_) return Flow::Throw;
        // The count is per entry: BeginEntry resets it only at depth 0.
        if (++actions_ > options_.actionBudget) {
            aborting_ = true;
            abortReason_ = RunResult::BudgetExceeded;
            return Flow::Abort;
        }
        ++totalActions_;
        const std::uint8_t op = code[pc];
        // The End action stops the block at once.
        if (op == 0x00) {
            pc = end;
            return Flow::Normal;
        }
        std::size_t len = 0;
        std::size_t p = pc + 1;
        if (op >= 0x80) {
            // Long records need a two-byte length, and their operands must lie inside the range,
            // else the block is malformed.
            if (p + 2 > end) return Flow::Malformed;
            len = code[p] | (code[p + 1] << 8);
            p += 2;
            if (p + len > end) return Flow::Malformed;
        }
        std::size_t next = p + len;
        // The reader sees only this record's operand bytes, so no operand read crosses into the
        // next record.
        Reader r(code + p, len);
        // The target clip is resolved once per action and shared by every group.
        const ClipHandle target = CtxTarget(c);

        // The actions are run in groups, one function each: a nested call then costs the
        // stack of one group, not of every action's locals together (unoptimised builds
        // give each local of a function its own slot).
        Flow flow = Flow::Next;
        switch (kActionGroup[op]) {
            case 1:  // timeline
                flow = [&]() GLIMMER_NOINLINE -> Flow {
                    switch (op) {
                    // --- Version 3: timeline ---------------------------------------------
                    case 0x81: {  // GotoFrame
                        // The operand counts frames from 0 and the host from 1.
                        const int frame = r.U16();
                        if (target != kNoClip) host_.GotoFrame(target, frame + 1);
                        break;
                    }
                    case 0x8C: {  // GoToLabel
                        const std::string label = r.Str();
                        if (target != kNoClip) {
                            const int f = host_.FindLabel(target, label);
                            // An unknown label (FindLabel at or below 0) leaves the timeline where
                            // it is.
                            if (f > 0) host_.GotoFrame(target, f);
                        }
                        break;
                    }
                    case 0x04:  // NextFrame
                        if (target != kNoClip) {
                            // Like PrevFrame, this moves and then stops playback.
                            host_.GotoFrame(target, host_.CurrentFrame(target) + 1);
                            host_.Stop(target);
                        }
                        break;
                    case 0x05:  // PrevFrame
                        if (target != kNoClip) {
                            // Going back from frame 1 stays on frame 1.
                            host_.GotoFrame(target, std::max(1, host_.CurrentFrame(target) - 1));
                            host_.Stop(target);
                        }
                        break;
                    case 0x06:
                        if (target != kNoClip) host_.Play(target);
                        break;
                    case 0x07:
                        if (target != kNoClip) host_.Stop(target);
                        break;
                    case 0x08: host_.ToggleQuality(); break;
                    case 0x09: host_.StopSounds(); break;
                    case 0x83: {  // GetURL
                        const std::string url = r.Str();
                        const std::string win = r.Str();
                        if (!r.ok()) return Flow::Malformed;
                        // This form has no method or flag bits, so it passes 0 and false.
                        RequestURL(url, win, 0, false, false);
                        break;
                    }
                    case 0x8A: {  // WaitForFrame
                        const int frame = r.U16();
                        const int skip = r.U8();
                        if (!r.ok()) return Flow::Malformed;
                        // The operand counts from 0, so frame 9 needs 10 frames loaded. If they
                        // are not, the next skip records are passed over; RecordLength's 0 stops
                        // at a truncated record.
                        if (target != kNoClip && host_.FramesLoaded(target) < frame + 1) {
                            for (int k = 0; k < skip; ++k) {
                                const std::size_t l = RecordLength(code, next, end);
                                if (l == 0) break;
                                next += l;
                            }
                        }
                        break;
                    }
                    case 0x8D: {  // WaitForFrame2
                        const int skip = r.U8();
                        const Value frame = c.Pop();
                        if (!r.ok()) return Flow::Malformed;
                        // The stack form compares its frame number as given, without adding 1,
                        // after clamping it to 0..0x7FFFFFF.
                        const int f = ClampToInt(ToNumber(frame), 0, 0x7FFFFFF);
                        if (target != kNoClip && host_.FramesLoaded(target) < f) {
                            for (int k = 0; k < skip; ++k) {
                                const std::size_t l = RecordLength(code, next, end);
                                if (l == 0) break;
                                next += l;
                            }
                        }
                        break;
                    }
                    case 0x8B: {  // SetTarget
                        const std::string path = r.Str();
                        if (!r.ok()) return Flow::Malformed;
                        // An empty path returns to the block's own timeline.
                        if (path.empty()) {
                            c.target = c.timeline;
                            c.targetValid = true;
                        } else {
                            Object* t = ResolvePath(c, path, false).AsObject();
                            if (t && t->kind == Kind::Clip) {
                                c.target = t;
                                c.targetValid = true;
                            } else {
                                // An unresolved path marks the target invalid while c.target keeps
                                // the clip it had.
                                c.targetValid = false;
                            }
                        }
                        break;
                    }
                    case 0x20: {  // SetTarget2
                        const Value v = c.Pop();
                        // A string is a path, with empty meaning the block's timeline; any other
                        // value is used as an object. Anything that is not a clip invalidates the
                        // target.
                        Object* t = v.IsString() ? (v.AsString().empty() ? c.timeline : ResolvePath(c, v.AsString(), false).AsObject())
                                                 : v.AsObject();
                        if (t && t->kind == Kind::Clip) {
                            c.target = t;
                            c.targetValid = true;
                        } else {
                            c.targetValid = false;
                        }
                        break;
                    }

                        default: break;
                    }
                    return Flow::Next;
                }();
                break;
            case 2:  // basics
                flow = [&]() GLIMMER_NOINLINE -> Flow {
                    switch (op) {
                    // --- Version 4: stack, arithmetic, strings -----------------------------
                    case 0x96: {  // Push
                        // One Push record holds any number of typed entries, read until its
                        // operand bytes run out.
                        const std::size_t depthBefore = c.stack.size();
                        while (!r.AtEnd()) {
                            const std::uint8_t type = r.U8();
                            switch (type) {
                                case 0: c.Push(Value::String(r.Str())); break;
                                case 1: c.Push(Value::Number(static_cast<double>(r.F32()))); break;
                                case 2: c.Push(Value::Null()); break;
                                case 3: c.Push(Value()); break;
                                case 4: {
                                    const std::uint8_t reg = r.U8();
                                    // Type 4 copies a register; a number past the register file
                                    // pushes undefined.
                                    c.Push(reg < c.regs.size() ? c.regs[reg] : Value());
                                    break;
                                }
                                case 5: c.Push(Value::Bool(r.U8() != 0)); break;
                                case 6: c.Push(Value::Number(r.F64())); break;
                                // Type 7 is a 32-bit signed integer.
                                case 7: c.Push(Value::Number(static_cast<double>(static_cast<std::int32_t>(r.U32())))); break;
                                case 8:
                                case 9: {
                                    const std::size_t i = type == 8 ? r.U8() : r.U16();
                                    // Types 8 and 9 index the current pool with 8 or 16 bits; an
                                    // index out of range, or no pool, pushes undefined.
                                    c.Push(c.pool && i < c.pool->size() ? Value::String((*c.pool)[i]) : Value());
                                    break;
                                }
                                // An unknown type makes the block malformed; values pushed before
                                // it stay on the stack.
                                default: return Flow::Malformed;
                            }
                            if (!r.ok()) return Flow::Malformed;
                        }
                        // Growth is charged at one Value per pushed entry; a refused charge aborts
                        // the run.
                        if (!Charge((c.stack.size() - depthBefore) * sizeof(Value))) return Flow::Abort;
                        break;
                    }
                    case 0x17: c.Pop(); break;
                    case 0x0A: case 0x0B: case 0x0C: case 0x0D: {  // Add Subtract Multiply Divide
                        // The top is the right operand: pushing 7 then 2 and subtracting gives 5.
                        // Before version 5, division by zero pushes the text "#ERROR#".
                        const double b = popNumber(), a = popNumber();
                        if (op == 0x0A) c.Push(Value::Number(a + b));
                        else if (op == 0x0B) c.Push(Value::Number(a - b));
                        else if (op == 0x0C) c.Push(Value::Number(a * b));
                        else if (b == 0 && c.version < 5) c.Push(Value::String("#ERROR#"));
                        else c.Push(Value::Number(a / b));
                        break;
                    }
                    case 0x0E: {  // Equals
                        // Numeric comparison, so NaN is never equal to anything.
                        const double b = popNumber(), a = popNumber();
                        boolResult(a == b);
                        break;
                    }
                    case 0x0F: {  // Less
                        const double b = popNumber(), a = popNumber();
                        boolResult(a < b);
                        break;
                    }
                    case 0x10: {  // And
                        // Both operands are popped and converted before combining; neither side is
                        // skipped.
                        const bool b = ToBoolean(c.Pop()), a = ToBoolean(c.Pop());
                        boolResult(a && b);
                        break;
                    }
                    case 0x11: {  // Or
                        const bool b = ToBoolean(c.Pop()), a = ToBoolean(c.Pop());
                        boolResult(a || b);
                        break;
                    }
                    case 0x12: boolResult(!ToBoolean(c.Pop())); break;  // Not
                    case 0x13: {  // StringEquals
                        const std::string b = popString(), a = popString();
                        boolResult(a == b);
                        break;
                    }
                    case 0x29: {  // StringLess
                        const std::string b = popString(), a = popString();
                        boolResult(a < b);
                        break;
                    }
                    case 0x68: {  // StringGreater
                        const std::string b = popString(), a = popString();
                        boolResult(a > b);
                        break;
                    }
                    // StringLength counts bytes; 0x31 counts decoded code points.
                    case 0x14: c.Push(Value::Number(static_cast<double>(popString().size()))); break;  // StringLength
                    case 0x31: c.Push(Value::Number(static_cast<double>(DecodeUtf8(popString()).size()))); break;
                    case 0x21: {  // StringAdd
                        std::string b = popString();
                        std::string a = popString();
                        // If the joined text would pass kMaxText or the charge is refused, the
                        // whole entry aborts.
                        if (a.size() + b.size() > kMaxText || !Charge(a.size() + b.size())) {
                            aborting_ = true;
                            abortReason_ = RunResult::BudgetExceeded;
                            return Flow::Abort;
                        }
                        a += b;
                        c.Push(Value::String(std::move(a)));
                        break;
                    }
                    case 0x15: case 0x35: {  // StringExtract, MBStringExtract: string, index (1-based), count
                        const double count = popNumber();
                        const double index = popNumber();
                        const std::string s = popString();
                        if (op == 0x15) {
                            const auto n = static_cast<long long>(s.size());
                            // The index counts from 1 and is raised to at least 1. Example:
                            // "hello", index 2, count 3 gives from 1, count 3, "ell"; index 10 is
                            // cut to 5 and gives "".
                            long long from = static_cast<long long>(ClampToInt(ToInteger(index), 1, 0x7FFFFFFF)) - 1;
                            // A negative count takes the rest of the text; NaN becomes 0 and gives
                            // "".
                            long long cnt = count < 0 ? n : static_cast<long long>(ClampToInt(ToInteger(count), 0, 0x7FFFFFFF));
                            if (from > n) from = n;
                            if (cnt > n - from) cnt = n - from;
                            c.Push(Value::String(s.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(cnt))));
                        } else {
                            // The multibyte form applies the same clamping to code points, then
                            // encodes the slice back to UTF-8.
                            const std::u32string u = DecodeUtf8(s);
                            const auto n = static_cast<long long>(u.size());
                            long long from = static_cast<long long>(ClampToInt(ToInteger(index), 1, 0x7FFFFFFF)) - 1;
                            long long cnt = count < 0 ? n : static_cast<long long>(ClampToInt(ToInteger(count), 0, 0x7FFFFFFF));
                            if (from > n) from = n;
                            if (cnt > n - from) cnt = n - from;
                            c.Push(Value::String(EncodeUtf8(std::u32string_view(u).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(cnt)))));
                        }
                        break;
                    }
                    case 0x18: c.Push(Value::Number(ToInteger(popNumber()))); break;  // ToInteger
                    case 0x32: {  // CharToAscii
                        const std::string s = popString();
                        // Gives the first byte as 0..255; empty text gives 0.
                        c.Push(Value::Number(s.empty() ? 0 : static_cast<unsigned char>(s[0])));
                        break;
                    }
                    case 0x36: {  // MBCharToAscii
                        const std::u32string u = DecodeUtf8(popString());
                        c.Push(Value::Number(u.empty() ? 0 : static_cast<double>(u[0])));
                        break;
                    }
                    case 0x33: {  // AsciiToChar
                        // Only the low 8 bits count: 321 gives 65, "A".
                        const auto code8 = static_cast<char>(ToUint32(popNumber()) & 0xFF);
                        c.Push(Value::String(std::string(1, code8)));
                        break;
                    }
                    case 0x37: {  // MBAsciiToChar
                        std::string s;
                        // 21 bits are kept; AppendUtf8 turns anything above 0x10FFFF into U+FFFD.
                        AppendUtf8(s, static_cast<char32_t>(ToUint32(popNumber()) & 0x1FFFFF));
                        c.Push(Value::String(std::move(s)));
                        break;
                    }
                    case 0x99: {  // Jump
                        const int off = r.S16();
                        if (!r.ok()) return Flow::Malformed;
                        // The offset counts from the end of this record. A target before begin, or
                        // at or past end, ends the loop; a negative result converts to a huge size
                        // and fails pc < end.
                        next = static_cast<std::size_t>(static_cast<long long>(next) + off);
                        break;
                    }
                    case 0x9D: {  // If
                        const int off = r.S16();
                        if (!r.ok()) return Flow::Malformed;
                        // Jumps only when the popped condition is true.
                        if (ToBoolean(c.Pop())) next = static_cast<std::size_t>(static_cast<long long>(next) + off);
                        break;
                    }
                    case 0x9E: {  // Call
                        const Value frame = c.Pop();
                        ClipHandle clip = target;
                        int f = 0;
                        if (frame.IsString()) {
                            std::string_view s = frame.AsString();
                            // "path:frame" is split at the last colon. Example: "/mc:intro"
                            // resolves "/mc", and because "intro" gives NaN the frame comes from
                            // its label.
                            const auto colon = s.rfind(':');
                            if (colon != std::string_view::npos) {
                                clip = ClipOf(ResolvePath(c, s.substr(0, colon), false));
                                s = s.substr(colon + 1);
                            }
                            const double n = StringToNumber(s, 5);
                            f = std::isnan(n) ? (clip != kNoClip ? host_.FindLabel(clip, s) : 0) : ClampToInt(n, 0, 0x7FFFFFF);
                        } else {
                            f = ClampToInt(ToNumber(frame), 0, 0x7FFFFFF);
                        }
                        // Frame 0, an unknown label or no clip does nothing.
                        if (clip != kNoClip && f > 0) host_.CallFrame(clip, f);
                        break;
                    }
                    case 0x1C: {  // GetVariable
                        const std::string name = popString();
                        c.Push(GetVar(c, name));
                        break;
                    }
                    case 0x1D: {  // SetVariable
                        // The value is on top and the name below it.
                        Value v = c.Pop();
                        const std::string name = popString();
                        SetVar(c, name, std::move(v));
                        break;
                    }
                    case 0x9A: {  // GetURL2
                        const std::uint8_t flags = r.U8();
                        if (!r.ok()) return Flow::Malformed;
                        const std::string win = popString();
                        const std::string url = popString();
                        // The low two flag bits and the 0x40 and 0x80 bits are passed to
                        // RequestURL as its last three arguments.
                        RequestURL(url, win, flags & 3, (flags & 0x40) != 0, (flags & 0x80) != 0);
                        break;
                    }
                    case 0x9F: {  // GotoFrame2
                        const std::uint8_t flags = r.U8();
                        // Flag bit 2 adds a 16-bit bias after the flags; bit 1 is passed on to
                        // GotoFrameValue.
                        const int bias = (flags & 2) ? r.U16() : 0;
                        if (!r.ok()) return Flow::Malformed;
                        const Value frame = c.Pop();
                        if (target != kNoClip) GotoFrameValue(target, frame, (flags & 1) != 0, bias);
                        break;
                    }
                    case 0x22: {  // GetProperty
                        const double index = popNumber();
                        const Value t = c.Pop();
                        ClipHandle clip = target;
                        // An empty string means the current target; other strings are paths, and
                        // any other value names the clip itself.
                        if (!(t.IsString() && t.AsString().empty())) clip = t.IsString() ? ClipOf(ResolvePath(c, t.AsString(), false)) : ClipOf(t);
                        // A non-finite index becomes -1; others are clamped to -1..2^20.
                        const int idx = std::isfinite(index) ? ClampToInt(index, -1, 1 << 20) : -1;
                        c.Push(GetClipProperty(clip, idx));
                        break;
                    }
                    case 0x23: {  // SetProperty
                        const Value v = c.Pop();
                        const double index = popNumber();
                        const Value t = c.Pop();
                        ClipHandle clip = target;
                        if (!(t.IsString() && t.AsString().empty())) clip = t.IsString() ? ClipOf(ResolvePath(c, t.AsString(), false)) : ClipOf(t);
                        const int idx = std::isfinite(index) ? ClampToInt(index, -1, 1 << 20) : -1;
                        SetClipProperty(clip, idx, v);
                        break;
                    }
                    case 0x24: {  // CloneSprite: source, target name, depth
                        // Pops the depth, then the new name, then the source; the copy gets the
                        // class registered for its linkage.
                        const double depth = popNumber();
                        const std::string name = popString();
                        const Value src = c.Pop();
                        const ClipHandle s = src.IsString() ? ClipOf(ResolvePath(c, src.AsString(), false)) : ClipOf(src);
                        if (s == kNoClip) break;
                        const ClipHandle made = host_.Duplicate(s, name, ClampToInt(depth, -0x7FFFFFF, 0x7FFFFFF));
                        if (made != kNoClip) ApplyRegisteredClass(made, host_.Linkage(made));
                        break;
                    }
                    case 0x25: {  // RemoveSprite
                        const Value t = c.Pop();
                        const ClipHandle s = t.IsString() ? ClipOf(ResolvePath(c, t.AsString(), false)) : ClipOf(t);
                        // Only clips that have a parent are removed, so a root level stays.
                        if (s != kNoClip && host_.Parent(s) != kNoClip) host_.Remove(s);
                        break;
                    }
                    case 0x27: {  // StartDrag
                        const Value t = c.Pop();
                        // Pops the target, lock and constrain flag; with constrain, the four
                        // bounds come next with the top first: y2, x2, y1, x1.
                        const bool lock = ToBoolean(c.Pop());
                        const bool constrain = ToBoolean(c.Pop());
                        Bounds b;
                        if (constrain) {
                            b.yMax = popNumber();
                            b.xMax = popNumber();
                            b.yMin = popNumber();
                            b.xMin = popNumber();
                        }
                        const ClipHandle s = t.IsString() ? ClipOf(ResolvePath(c, t.AsString(), false)) : ClipOf(t);
                        if (s != kNoClip) host_.StartDrag(s, lock, constrain ? &b : nullptr);
                        break;
                    }
                    case 0x28: host_.StopDrag(); break;
                    case 0x34: c.Push(Value::Number(std::floor(host_.TimerMs()))); break;  // GetTime
                    case 0x30: {  // RandomNumber
                        const double max = popNumber();
                        const std::uint32_t m = ToUint32(max);
                        // A maximum of 1 or less gives 0; otherwise the result is 0..m-1, e.g. 6
                        // gives 0..5.
                        c.Push(Value::Number(m <= 1 ? 0 : static_cast<double>(host_.Random() % m)));
                        break;
                    }
                    case 0x26: host_.Trace(TraceText(c.Pop())); break;  // Trace

                        default: break;
                    }
                    return Flow::Next;
                }();
                break;
            case 3:  // functions
                flow = [&]() GLIMMER_NOINLINE -> Flow {
                    switch (op) {
                    // --- Version 5 ------------------------------------------------------------
                    case 0x88: {  // ConstantPool
                        const std::uint16_t count = r.U16();
                        auto pool = std::make_shared<std::vector<std::string>>();
                        // Each string takes at least its terminator byte, so the reservation is
                        // capped by the record length whatever count claims.
                        pool->reserve(std::min<std::size_t>(count, len));
                        for (std::uint16_t i = 0; i < count && r.ok(); ++i) pool->push_back(r.Str());
                        if (!r.ok()) return Flow::Malformed;
                        // The new pool serves the rest of this block; functions defined later
                        // capture it, while earlier ones keep theirs.
                        c.pool = std::move(pool);
                        break;
                    }
                    case 0x9B:    // DefineFunction
                    case 0x8E: {  // DefineFunction2
                        FunctionData d;
                        d.name = r.Str();
                        const std::uint16_t nparams = r.U16();
                        // DefineFunction2 adds a register count, a flags word and a register byte
                        // before each parameter name.
                        if (op == 0x8E) {
                            d.v2 = true;
                            d.registerCount = r.U8();
                            d.flags = r.U16();
                        }
                        for (std::uint16_t i = 0; i < nparams && r.ok(); ++i) {
                            FunctionData::Param prm;
                            prm.reg = op == 0x8E ? r.U8() : 0;
                            prm.name = r.Str();
                            d.params.push_back(std::move(prm));
                        }
                        const std::uint16_t size = r.U16();
                        // The body follows the record directly and must fit inside the running
                        // range.
                        if (!r.ok() || next + size > end) return Flow::Malformed;
                        d.code = c.code;
                        d.start = next;
                        d.end = next + size;
                        d.scope = c.scope;
                        // The captured chain is the scope plus the current with-objects, so a
                        // function defined inside With keeps seeing them.
                        d.scope.insert(d.scope.end(), c.withs.begin(), c.withs.end());
                        // The function later runs on the clip that is the target now.
                        d.timeline = c.target ? c.target : c.timeline;
                        d.pool = c.pool;
                        d.version = c.version;
                        Object* f = NewObject(Kind::Function, functionProto);
                        const std::string name = d.name;
                        f->fn = std::make_unique<FunctionData>(std::move(d));
                        // Each function gets a fresh prototype that points back to it through
                        // constructor.
                        Object* proto = NewObject();
                        Define(proto, "constructor", Value::Obj(f));
                        Define(f, "prototype", Value::Obj(proto));
                        // The body is skipped here and runs only when called.
                        next += size;
                        // An anonymous function is pushed. A named one becomes a local inside a
                        // function, or a property of the target outside one.
                        if (name.empty()) {
                            c.Push(Value::Obj(f));
                        } else if (c.activation) {
                            c.activation->SetOwn(Fold(name), name, Value::Obj(f));
                        } else if (c.target) {
                            SetProp(c.target, name, Value::Obj(f), Value::Obj(c.target));
                        }
                        break;
                    }
                    case 0x3C: {  // DefineLocal
                        Value v = c.Pop();
                        const std::string name = popString();
                        // Inside a function this writes the activation, outside it is an ordinary
                        // variable set.
                        if (c.activation) c.activation->SetOwn(Fold(name), name, std::move(v));
                        else SetVar(c, name, std::move(v));
                        break;
                    }
                    case 0x41: {  // DefineLocal2
                        const std::string name = popString();
                        if (c.activation) {
                            // Declares the name as undefined only when it is absent, so an
                            // existing value survives.
                            if (!c.activation->FindOwn(Fold(name))) c.activation->SetOwn(Fold(name), name, Value());
                        } else if (c.target && !c.target->FindOwn(Fold(name))) {
                            SetProp(c.target, name, Value(), Value::Obj(c.target));
                        }
                        break;
                    }
                    case 0x3D: {  // CallFunction
                        const std::string name = popString();
                        popArgs(args);
                        Value f;
                        f = GetVar(c, name);
                        // The current target is passed as this.
                        c.Push(Call(f, c.target ? Value::Obj(c.target) : Value(), args));
                        break;
                    }
                    case 0x52: {  // CallMethod
                        // Pops the method name, then the object, then the argument count and
                        // arguments.
                        const Value nameValue = c.Pop();
                        const Value obj = c.Pop();
                        popArgs(args);
                        const std::string name = nameValue.IsNullish() ? std::string() : ToString(nameValue);
                        Object* o = obj.AsObject();
                        // An empty or undefined name calls the object itself. On a super object it
                        // calls the superclass constructor with the super object's this.
                        if (name.empty()) {
                            if (o && o->kind == Kind::Super) {
                                Object* home = o->prim.AsObject();
                                // The constructor comes from __constructor__ on the home prototype
                                // (set by Extends), falling back to superBase's constructor.
                                Prop* pc2 = home ? home->FindOwn(Fold("__constructor__")) : nullptr;
                                Value ctor = pc2 ? pc2->value : Value();
                                if (!ctor.IsObject() && o->superBase) ctor = Get(Value::Obj(o->superBase), "constructor");
                                c.Push(CallWithHome(ctor, o->superThis ? Value::Obj(o->superThis) : Value(), args, o->superBase));
                            } else {
                                c.Push(Call(obj, Value(), args));
                            }
                            break;
                        }
                        if (o && o->kind == Kind::Super) {
                            Prop* pr = nullptr;
                            // super.method is searched from superBase; the owner found becomes the
                            // home for any super inside that method.
                            Object* owner = FindOwner(o->superBase, Fold(name), &pr);
                            Value f = owner ? pr->value : Value();
                            c.Push(CallWithHome(f, o->superThis ? Value::Obj(o->superThis) : Value(), args, owner));
                            break;
                        }
                        Object* home = nullptr;
                        // Clips and arrays get no home; other objects record the prototype that
                        // holds the method.
                        if (o && o->kind != Kind::Clip && o->kind != Kind::Array) {
                            Prop* pr = nullptr;
                            home = FindOwner(o, Fold(name), &pr);
                        }
                        const Value f = Get(obj, name);
                        c.Push(CallWithHome(f, obj, args, home));
                        break;
                    }
                    case 0x3E: {  // Return
                        c.ret = c.Pop();
                        // pc moves past the record so the caller sees where the block ended.
                        pc = next;
                        return Flow::Return;
                    }
                    case 0x40: {  // NewObject
                        const std::string name = popString();
                        popArgs(args);
                        c.Push(Construct(GetVar(c, name), args));
                        break;
                    }
                    case 0x53: {  // NewMethod
                        const Value nameValue = c.Pop();
                        const Value obj = c.Pop();
                        popArgs(args);
                        const std::string name = nameValue.IsNullish() ? std::string() : ToString(nameValue);
                        // An empty name constructs the object itself; otherwise its named member.
                        c.Push(Construct(name.empty() ? obj : Get(obj, name), args));
                        break;
                    }
                    case 0x42: {  // InitArray
                        popArgs(args);
                        // The first value popped becomes element 0.
                        c.Push(Value::Obj(NewArray(args)));
                        break;
                    }
                    case 0x43: {  // InitObject
                        const double n = popNumber();
                        std::size_t count = n > 0 && std::isfinite(n) ? static_cast<std::size_t>(std::min(n, 1e9)) : 0;  // clamped: a huge count must not overflow the cast
                        // Each property takes a value and a name, so the count is clamped to half
                        // the stack plus one.
                        if (count > c.stack.size() / 2 + 1) count = c.stack.size() / 2 + 1;
                        Object* o = NewObject();
                        std::vector<std::pair<std::string, Value>> pairs;
                        for (std::size_t i = 0; i < count; ++i) {
                            // Each pair has its value on top and its name below.
                            Value v = c.Pop();
                            pairs.emplace_back(popString(), std::move(v));
                        }
                        // Written first in the source, defined first: enumeration order follows.
                        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) o->SetOwn(Fold(it->first), it->first, std::move(it->second));
                        c.Push(Value::Obj(o));
                        break;
                    }
                        default: break;
                    }
                    return Flow::Next;
                }();
                break;
            case 4:  // members
                flow = [&]() GLIMMER_NOINLINE -> Flow {
                    switch (op) {
                    case 0x4E: {  // GetMember
                        const Value nameValue = c.Pop();
                        const Value obj = c.Pop();
                        // The name is on top, the object below it.
                        c.Push(Get(obj, ToString(nameValue)));
                        break;
                    }
                    case 0x4F: {  // SetMember
                        Value v = c.Pop();
                        const Value nameValue = c.Pop();
                        const Value obj = c.Pop();
                        Set(obj, ToString(nameValue), std::move(v));
                        break;
                    }
                    case 0x3A: {  // Delete
                        const std::string name = popString();
                        const Value obj = c.Pop();
                        bool done = false;
                        if (Object* o = obj.AsObject()) {
                            Prop* pr = o->FindOwn(Fold(name));
                            // Only an own property without kDontDelete is removed; otherwise the
                            // result is false.
                            if (pr && !(pr->flags & kDontDelete)) done = o->EraseOwn(Fold(name));
                        }
                        c.Push(Value::Bool(done));
                        break;
                    }
                    case 0x3B: {  // Delete2
                        const std::string name = popString();
                        const std::string key = Fold(name);
                        bool done = false;
                        auto tryErase = [&](Object* o) {
                            Prop* pr = o->FindOwn(key);
                            if (!pr) return false;
                            if (!(pr->flags & kDontDelete)) done = o->EraseOwn(key);
                            return true;
                        };
                        bool found = false;
                        // Searches the with-objects, then the scope, both innermost first, then
                        // the target, then _global. The first object that has the name ends the
                        // search, even when it cannot be deleted.
                        for (auto it = c.withs.rbegin(); !found && it != c.withs.rend(); ++it) found = tryErase(*it);
                        for (auto it = c.scope.rbegin(); !found && it != c.scope.rend(); ++it) found = tryErase(*it);
                        if (!found && c.target) found = tryErase(c.target);
                        if (!found) tryErase(global_);
                        c.Push(Value::Bool(done));
                        break;
                    }
                    case 0x46:    // Enumerate
                    case 0x55: {  // Enumerate2
                        // Enumerate reads a variable by name; Enumerate2 takes the object from the
                        // stack.
                        const Value v = op == 0x46 ? GetVar(c, popString()) : c.Pop();
                        // The undefined value marks where the names end for the loop that consumes
                        // them.
                        c.Push(Value());
                        if (Object* o = v.AsObject()) {
                            // The loop pops from the top: push so that the first name comes out first.
                            const std::vector<std::string> names = EnumerateNames(o);
                            for (auto it = names.rbegin(); it != names.rend(); ++it) c.Push(Value::String(*it));
                        }
                        break;
                    }
                    case 0x49: {  // Equals2
                        const Value b = c.Pop(), a = c.Pop();
                        c.Push(Value::Bool(detail::LooseEquals(*this, a, b)));
                        break;
                    }
                    case 0x66: {  // StrictEquals
                        const Value b = c.Pop(), a = c.Pop();
                        c.Push(Value::Bool(StrictEq(a, b)));
                        break;
                    }
                    case 0x48: {  // Less2
                        const Value b = c.Pop(), a = c.Pop();
                        c.Push(detail::LessThan(*this, a, b));
                        break;
                    }
                    case 0x67: {  // Greater
                        const Value b = c.Pop(), a = c.Pop();
                        // a > b is computed as b < a, with the same undefined for NaN.
                        c.Push(detail::LessThan(*this, b, a));
                        break;
                    }
                    case 0x47: {  // Add2
                        // Concatenates if either primitive is a string, so 1 + "2" gives "12";
                        // otherwise it adds numbers.
                        const Value b = ToPrimitive(c.Pop()), a = ToPrimitive(c.Pop());
                        if (a.IsString() || b.IsString()) {
                            std::string s = ToString(a);
                            const std::string t = ToString(b);
                            if (s.size() + t.size() > kMaxText || !Charge(s.size() + t.size())) {
                                aborting_ = true;
                                abortReason_ = RunResult::BudgetExceeded;
                                return Flow::Abort;
                            }
                            s += t;
                            c.Push(Value::String(std::move(s)));
                        } else {
                            c.Push(Value::Number(ToNumber(a) + ToNumber(b)));
                        }
                        break;
                    }
                    case 0x3F: {  // Modulo
                        const double b = popNumber(), a = popNumber();
                        // fmod keeps the dividend's sign: -7 modulo 3 gives -1.
                        c.Push(Value::Number(std::fmod(a, b)));
                        break;
                    }
                    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: {  // bit actions
                        const double b = popNumber(), a = popNumber();
                        const std::int32_t x = ToInt32(a);
                        // Only the low five bits of the shift count count: shifting by 33 shifts
                        // by 1.
                        const std::uint32_t shift = ToUint32(b) & 31;
                        double result = 0;
                        switch (op) {
                            case 0x60: result = static_cast<double>(x & ToInt32(b)); break;
                            case 0x61: result = static_cast<double>(x | ToInt32(b)); break;
                            case 0x62: result = static_cast<double>(x ^ ToInt32(b)); break;
                            // The left shift works on 32 unsigned bits and then wraps to signed: 1
                            // shifted by 31 gives -2147483648.
                            case 0x63: result = static_cast<double>(ToInt32(static_cast<double>(ToUint32(a) << shift))); break;
                            case 0x64: result = static_cast<double>(x >> shift); break;  // arithmetic on every target we build for
                            // The unsigned shift works on the unsigned form: -1 shifted by 0 gives
                            // 4294967295.
                            default: result = static_cast<double>(ToUint32(a) >> shift); break;
                        }
                        c.Push(Value::Number(result));
                        break;
                    }
                    case 0x50: c.Push(Value::Number(popNumber() + 1)); break;  // Increment
                    case 0x51: c.Push(Value::Number(popNumber() - 1)); break;  // Decrement
                    case 0x4A: c.Push(Value::Number(popNumber())); break;      // ToNumber
                    case 0x4B: c.Push(Value::String(popString())); break;      // ToString
                    case 0x44: c.Push(Value::String(TypeOf(c.Pop()))); break;  // TypeOf
                    case 0x45: {  // TargetPath
                        const Value v = c.Pop();
                        const ClipHandle h = ClipOf(v);
                        // A value that is not a clip gives undefined.
                        c.Push(h != kNoClip ? Value::String(TargetPathDot(h)) : Value());
                        break;
                    }
                    case 0x4C: {  // PushDuplicate
                        // An empty stack duplicates undefined.
                        Value v = c.stack.empty() ? Value() : c.stack.back();
                        c.Push(std::move(v));
                        break;
                    }
                    case 0x4D: {  // StackSwap
                        Value a = c.Pop();
                        Value b = c.Pop();
                        c.Push(std::move(a));
                        c.Push(std::move(b));
                        break;
                    }
                    case 0x87: {  // StoreRegister
                        const std::uint8_t reg = r.U8();
                        if (!r.ok()) return Flow::Malformed;
                        // The value stays on the stack; only a copy goes into the register.
                        if (reg < c.regs.size()) c.regs[reg] = c.stack.empty() ? Value() : c.stack.back();
                        break;
                    }
                    case 0x94: {  // With
                        const std::uint16_t size = r.U16();
                        if (!r.ok() || next + size > end) return Flow::Malformed;
                        // The object is popped after the body size is read. Primitives go through
                        // ToObject; if no object results, the body runs without one.
                        const Value v = c.Pop();
                        if (depth_ >= options_.maxRecursion) {
                            aborting_ = true;
                            abortReason_ = RunResult::RecursionLimit;
                            return Flow::Abort;
                        }
                        Object* o = v.IsObject() ? v.AsObject() : ToObject(v);
                        const std::size_t blockEnd = next + size;
                        if (o) c.withs.push_back(o);
                        ++depth_;  // a nested block costs stack like a call
                        std::size_t ipc = next;
                        // The body runs in an inner loop; a normal end continues at ipc, which is
                        // the block end or wherever a jump left the body.
                        const Flow f = Exec(c, ipc, next, blockEnd);
                        --depth_;
                        if (o) c.withs.pop_back();
                        // Any other outcome is passed up, with pc where the inner run stopped.
                        if (f != Flow::Normal) {
                            pc = ipc;
                            return f;
                        }
                        next = ipc;
                        break;
                    }

                        default: break;
                    }
                    return Flow::Next;
                }();
                break;
            case 5:  // later
                flow = [&]() GLIMMER_NOINLINE -> Flow {
                    switch (op) {
                    // --- Version 6 and 7 ---------------------------------------------------------
                    case 0x54: {  // InstanceOf
                        const Value ctor = c.Pop();
                        const Value obj = c.Pop();
                        // The object is below the constructor; a constructor that is not an object
                        // is passed on as null.
                        c.Push(Value::Bool(InstanceOf(obj, ctor.AsObject())));
                        break;
                    }
                    case 0x69: {  // Extends
                        const Value superClass = c.Pop();
                        const Value subClass = c.Pop();
                        Object* sub = subClass.AsObject();
                        Object* sup = superClass.AsObject();
                        if (sub && sup) {
                            // The new prototype inherits from the superclass prototype, or
                            // Object's when there is none, and records __constructor__ for super()
                            // calls in CallMethod.
                            Value superProto = Get(superClass, "prototype");
                            Object* proto = NewObject(Kind::Plain, superProto.AsObject() ? superProto.AsObject() : objectProto);
                            if (!superProto.AsObject()) proto->proto = objectProto;
                            Define(proto, "__constructor__", superClass);
                            Define(proto, "constructor", subClass);
                            Set(subClass, "prototype", Value::Obj(proto));
                        }
                        break;
                    }
                    case 0x2B: {  // CastOp
                        const Value obj = c.Pop();
                        const Value ctor = c.Pop();
                        // Pops the object first, then the constructor, the reverse of InstanceOf;
                        // a failed cast pushes null.
                        c.Push(InstanceOf(obj, ctor.AsObject()) ? obj : Value::Null());
                        break;
                    }
                    case 0x2C: {  // ImplementsOp
                        const Value ctor = c.Pop();
                        // Pops the constructor, then a count, then that many interfaces. Each
                        // interface prototype is appended to the constructor prototype's
                        // interfaces list, and extra count past the stack is dropped.
                        const double n = popNumber();
                        std::size_t count = n > 0 && std::isfinite(n) ? static_cast<std::size_t>(std::min(n, 1e9)) : 0;  // clamped: a huge count must not overflow the cast
                        if (count > c.stack.size()) count = c.stack.size();
                        Object* proto = Get(ctor, "prototype").AsObject();
                        for (std::size_t i = 0; i < count; ++i) {
                            const Value iface = c.Pop();
                            Object* ip = Get(iface, "prototype").AsObject();
                            if (proto && ip) proto->interfaces.push_back(ip);
                        }
                        break;
                    }
                    case 0x2A: {  // Throw
                        Throw(c.Pop());
                        pc = next;
                        // Throw records the value; pc moves past the record so outer blocks know
                        // where the throw came from.
                        return Flow::Throw;
                    }
                    case 0x8F: {  // Try
                        // Flag bits: 1 catch, 2 finally, 4 catch into a register. The three blocks
                        // follow the record back to back: try size 10, catch 5 and finally 4 after
                        // a record ending at 100 give catch at 110, finally at 115 and the end at
                        // 119.
                        const std::uint8_t flags = r.U8();
                        const std::uint16_t trySize = r.U16();
                        const std::uint16_t catchSize = r.U16();
                        const std::uint16_t finallySize = r.U16();
                        const bool catchInRegister = (flags & 4) != 0;
                        std::string catchName;
                        std::uint8_t catchReg = 0;
                        if (catchInRegister) catchReg = r.U8();
                        else catchName = r.Str();
                        const std::size_t tryStart = next;
                        const std::size_t catchStart = tryStart + trySize;
                        const std::size_t finallyStart = catchStart + catchSize;
                        const std::size_t after = finallyStart + finallySize;
                        // All three blocks must fit in the running range.
                        if (!r.ok() || after > end) return Flow::Malformed;
                        if (depth_ >= options_.maxRecursion) {
                            aborting_ = true;
                            abortReason_ = RunResult::RecursionLimit;
                            return Flow::Abort;
                        }
                        ++depth_;
                        std::size_t ipc = tryStart;
                        Flow f = Exec(c, ipc, tryStart, catchStart);
                        // A try body that stopped inside its own block continues after the whole
                        // statement; one that jumped out continues at the jump target.
                        std::size_t resume = ipc >= tryStart && ipc <= catchStart ? after : ipc;
                        // Only a throw with a catch block is caught. The throw is cleared and the
                        // value is bound to a register, to a local inside a function, or else to a
                        // variable.
                        if (f == Flow::Throw && (flags & 1)) {
                            Value ex = thrown_;
                            throwing_ = false;
                            thrown_ = Value();
                            if (catchInRegister) {
                                if (catchReg < c.regs.size()) c.regs[catchReg] = ex;
                            } else if (c.activation) {
                                c.activation->SetOwn(Fold(catchName), catchName, ex);
                            } else {
                                SetVar(c, catchName, ex);
                            }
                            ipc = catchStart;
                            f = Exec(c, ipc, catchStart, finallyStart);
                            resume = ipc >= catchStart && ipc <= finallyStart ? after : ipc;
                        }
                        // finally runs on every way out except an abort.
                        if ((flags & 2) && f != Flow::Abort) {
                            // Finally runs on every way out; a pending throw waits for it.
                            const bool wasThrowing = throwing_;
                            Value pending = thrown_;
                            throwing_ = false;
                            std::size_t fpc = finallyStart;
                            const Flow ff = Exec(c, fpc, finallyStart, after);
                            // A return, throw or jump out of finally replaces the pending outcome;
                            // otherwise a pending throw is restored.
                            if (ff != Flow::Normal) {
                                f = ff;
                                resume = fpc;
                            } else if (wasThrowing) {
                                throwing_ = true;
                                thrown_ = pending;
                            }
                            // A finally block that ended normally but jumped outside itself
                            // continues at that target.
                            if (ff == Flow::Normal && !(fpc >= finallyStart && fpc <= after)) resume = fpc;
                        }
                        // The nesting count taken for the try is given back before leaving either
                        // way.
                        --depth_;
                        if (f != Flow::Normal) {
                            pc = resume;
                            return f;
                        }
                        next = resume;
                        break;
                    }
                        default: break;
                    }
                    return Flow::Next;
                }();
                break;
            default:
                // Unknown actions are skipped by their length, as the format allows.
                break;
        }
        // Return, Throw, Abort and Malformed all end this loop; Return and Throw have already set
        // pc.
        if (flow != Flow::Next) return flow;
        // A read past its operands in any action that did not check is still caught here.
        if (!r.ok()) return Flow::Malformed;
        // Moves to the following record, or to the target set by a jump or skip.
        pc = next;
    }
    // Leaving the range, by running off its end or by a jump out, is a normal finish.
    return Flow::Normal;
}

}  // namespace avm1
