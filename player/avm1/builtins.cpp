// The built-in objects that simple movies use.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "player/avm1/vm.h"

namespace avm1 {

namespace detail {
bool LooseEquals(Vm& vm, const Value& a, const Value& b, int depth = 0);
}

namespace {

// The answer of a numeric builtin that has none, such as charCodeAt past the end or Math.max with
// a NaN argument.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Num(NativeCall& c, std::size_t i) { return c.vm.ToNumber(c.Arg(i)); }
std::string Str(NativeCall& c, std::size_t i) { return c.vm.ToString(c.Arg(i)); }
Object* SelfObject(NativeCall& c) { return c.self.AsObject(); }
// Null unless this is an Array object, so most array methods called on another kind of value do
// nothing and return undefined.
Object* SelfArray(NativeCall& c) {
    Object* o = c.self.AsObject();
    return o && o->kind == Kind::Array ? o : nullptr;
}
ClipHandle SelfClip(NativeCall& c) { return c.vm.ClipOf(c.self); }

// Text as units: characters from version 6 on, bytes before.
std::u32string Units(Vm& vm, const std::string& s) {
    if (vm.version() >= 6) return DecodeUtf8(s);
    std::u32string u;
    u.reserve(s.size());
    for (char ch : s) u += static_cast<char32_t>(static_cast<unsigned char>(ch));
    return u;
}
// Before version 6 only the low byte of each unit is kept, so unit 0x141 turns into 0x41, the
// letter A.
std::string FromUnits(Vm& vm, std::u32string_view u) {
    if (vm.version() >= 6) return EncodeUtf8(u);
    std::string s;
    s.reserve(u.size());
    for (char32_t ch : u) s += static_cast<char>(ch & 0xFF);
    return s;
}

// --- Object -------------------------------------------------------------------

Value ObjectCtor(NativeCall& c) {
    if (c.Count() > 0 && !c.Arg(0).IsNullish()) {
        if (Object* o = c.vm.ToObject(c.Arg(0))) return Value::Obj(o);
    }
    if (c.construct) return c.self;
    return Value::Obj(c.vm.NewObject());
}
Value ObjectToString(NativeCall& c) {
    Object* o = SelfObject(c);
    if (o && o->kind == Kind::Function) return Value::String("[type Function]");
    return Value::String("[object Object]");
}
Value ObjectValueOf(NativeCall& c) { return c.self; }
Value ObjectHasOwnProperty(NativeCall& c) {
    Object* o = SelfObject(c);
    if (!o) return Value::Bool(false);
    const std::string name = Str(c, 0);
    // Array elements live in elems, not among the own properties, so an array answers true for an
    // all-digit name that Get finds defined: ["x"].hasOwnProperty("0") is true. Any other name,
    // "length" included, is looked up among the own properties.
    if (o->kind == Kind::Array && c.vm.Get(c.self, name).IsUndefined() == false && name != "length") {
        for (char ch : name)
            if (ch < '0' || ch > '9') return Value::Bool(o->FindOwn(c.vm.Fold(name)) != nullptr);
        return Value::Bool(true);
    }
    return Value::Bool(o->FindOwn(c.vm.Fold(name)) != nullptr);
}
Value ObjectIsPrototypeOf(NativeCall& c) {
    Object* self = SelfObject(c);
    Object* o = c.Arg(0).AsObject();
    // At most 256 links are followed from the argument's prototype, which ends the walk on a
    // cyclic chain; the argument itself is never compared, so an object is not its own prototype.
    for (int n = 0; o && n < 256; ++n) {
        o = o->proto;
        if (o == self) return Value::Bool(true);
    }
    return Value::Bool(false);
}
Value ObjectAddProperty(NativeCall& c) {
    Object* o = SelfObject(c);
    const std::string name = Str(c, 0);
    Object* getter = c.Arg(1).AsObject();
    Object* setter = c.Arg(2).AsObject();
    // Fails without a non-empty name and a callable getter; a non-callable setter is dropped,
    // leaving a property with a getter only.
    if (!o || name.empty() || !getter || !getter->IsCallable()) return Value::Bool(false);
    if (setter && !setter->IsCallable()) setter = nullptr;
    // The slot is created with an undefined value and then gets the two accessors.
    Prop& p = o->SetOwn(c.vm.Fold(name), name, Value());
    p.getter = getter;
    p.setter = setter;
    return Value::Bool(true);
}
Value ObjectRegisterClass(NativeCall& c) {
    const std::string name = Str(c, 0);
    if (name.empty()) return Value::Bool(false);
    // An object registers the constructor under the folded name, replacing an earlier one; any
    // other value removes the registration, which ApplyRegisteredClass then no longer finds.
    if (c.Arg(1).IsObject()) c.vm.registeredClasses[c.vm.Fold(name)] = c.Arg(1);
    else c.vm.registeredClasses.erase(c.vm.Fold(name));
    return Value::Bool(true);
}
Value ReturnFalse(NativeCall&) { return Value::Bool(false); }
Value ReturnUndefined(NativeCall&) { return Value(); }

// ASSetPropFlags(object, names, set, clear): names is null (all), "a,b" or an array.
Value SetPropFlags(NativeCall& c) {
    Object* o = c.Arg(0).AsObject();
    if (!o) return Value();
    // Both masks keep the three low bits; clear is applied before set, so a bit in both ends up
    // set. Flags 5 with set 2 and clear 4 become (5 & ~4) | 2 = 3.
    const auto set = static_cast<std::uint8_t>(ToUint32(Num(c, 2)) & 7);
    const auto clear = static_cast<std::uint8_t>(ToUint32(Num(c, 3)) & 7);
    std::vector<std::string> keys;
    const Value& names = c.Arg(1);
    if (Object* a = names.AsObject(); a && a->kind == Kind::Array) {
        for (auto& v : a->elems) keys.push_back(c.vm.Fold(c.vm.ToString(v)));
    } else if (names.IsString()) {
        const std::string& s = names.AsString();
        // Pieces between commas are kept as they are, empty ones included: "a,,b" gives the keys
        // a, empty and b, and a trailing comma adds an empty key.
        std::size_t start = 0;
        while (start <= s.size()) {
            const auto comma = s.find(',', start);
            keys.push_back(c.vm.Fold(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    for (auto& p : o->props) {
        // Null or undefined names change every property; with names of another kind keys stays
        // empty and no property matches.
        if (!names.IsNullish() && std::find(keys.begin(), keys.end(), p.key) == keys.end()) continue;
        p.flags = static_cast<std::uint8_t>((p.flags & ~clear) | set);
    }
    return Value();
}

// --- Function -----------------------------------------------------------------

Value FunctionCtor(NativeCall& c) { return c.construct ? c.self : Value(); }
Value FunctionCall(NativeCall& c) {
    // Arguments after the first are passed on; with fewer than two arguments the call gets none.
    std::vector<Value> args(c.args.size() > 1 ? c.args.begin() + 1 : c.args.end(), c.args.end());
    // A null or undefined receiver is passed on as undefined.
    Value self = c.Arg(0).IsNullish() ? Value() : c.Arg(0);
    return c.vm.Call(c.self, self, args);
}
Value FunctionApply(NativeCall& c) {
    std::vector<Value> args;
    // Only a real Array supplies arguments; any other value calls with none.
    if (Object* a = c.Arg(1).AsObject(); a && a->kind == Kind::Array) args = a->elems;
    Value self = c.Arg(0).IsNullish() ? Value() : c.Arg(0);
    return c.vm.Call(c.self, self, args);
}

// --- Array --------------------------------------------------------------------

Value ArrayCtor(NativeCall& c) {
    std::vector<Value> elems;
    // A single numeric argument is a length: 0 to 2^20 gives that many undefined slots, the
    // fraction cut off (2.7 gives 2), once the memory is charged to the budget. A failed charge
    // returns undefined, and a number outside the range gives an empty array. Any other arguments
    // become the elements.
    if (c.Count() == 1 && c.Arg(0).IsNumber()) {
        const double n = c.Arg(0).AsNumber();
        if (n >= 0 && n <= 1 << 20) {
            if (!c.vm.Charge(static_cast<std::size_t>(n) * sizeof(Value))) return Value();
            elems.resize(static_cast<std::size_t>(n));
        }
    } else {
        elems.assign(c.args.begin(), c.args.end());
    }
    // With new, the receiver itself becomes the array and is returned.
    if (c.construct) {
        Object* o = SelfObject(c);
        o->kind = Kind::Array;
        o->elems = std::move(elems);
        return c.self;
    }
    return Value::Obj(c.vm.NewArray(std::move(elems)));
}
// Nested arrays are joined with "," whatever sep is, so [1,[2,3]].join("-") gives "1-2,3". An
// array that holds itself, or nesting past 16 levels, adds empty text in its place.
std::string JoinArray(Vm& vm, Object* a, const std::string& sep, int depth = 0) {
    std::string out;
    for (std::size_t i = 0; i < a->elems.size(); ++i) {
        if (i) out += sep;
        const Value& v = a->elems[i];
        Object* inner = v.AsObject();
        if (inner && inner->kind == Kind::Array) {
            if (depth < 16 && inner != a) out += JoinArray(vm, inner, ",", depth + 1);
        } else {
            out += vm.ToString(v);
        }
        if (out.size() > Vm::kMaxText) vm.Charge(Vm::kMaxText * 64);  // stops the script
        // Once the machine is unwinding the loop stops and returns the text so far.
        if (vm.Unwinding()) break;
    }
    return out;
}
Value ArrayJoin(NativeCall& c) {
    Object* a = SelfArray(c);
    if (!a) return Value();
    // An undefined separator means ","; any other value is converted, so null joins with its
    // string form.
    return Value::String(JoinArray(c.vm, a, c.Arg(0).IsUndefined() ? "," : Str(c, 0)));
}
Value ArrayToString(NativeCall& c) {
    Object* a = SelfArray(c);
    return a ? Value::String(JoinArray(c.vm, a, ",")) : Value::String("[object Object]");
}
Value ArrayPush(NativeCall& c) {
    Object* a = SelfArray(c);
    if (!a) return Value();
    // Each argument is added only while the array is below 2^20 elements; the rest are dropped
    // without notice, and the new length is returned.
    for (auto& v : c.args)
        if (a->elems.size() < (1u << 20)) a->elems.push_back(v);
    return Value::Number(static_cast<double>(a->elems.size()));
}
Value ArrayPop(NativeCall& c) {
    Object* a = SelfArray(c);
    if (!a || a->elems.empty()) return Value();
    Value v = a->elems.back();
    a->elems.pop_back();
    return v;
}
Value ArrayShift(NativeCall& c) {
    Object* a = SelfArray(c);
    // Pop and shift return undefined on an empty array; shift moves every remaining element down
    // one place.
    if (!a || a->elems.empty()) return Value();
    Value v = a->elems.front();
    a->elems.erase(a->elems.begin());
    return v;
}
Value ArrayUnshift(NativeCall& c) {
    Object* a = SelfArray(c);
    if (!a) return Value();
    // All or nothing: when the result would pass 2^20 elements none are inserted, and the old
    // length is returned.
    if (a->elems.size() + c.args.size() <= (1u << 20)) a->elems.insert(a->elems.begin(), c.args.begin(), c.args.end());
    return Value::Number(static_cast<double>(a->elems.size()));
}
Value ArrayReverse(NativeCall& c) {
    Object* a = SelfArray(c);
    if (a) std::reverse(a->elems.begin(), a->elems.end());
    // Returns the receiver even when it is not an array and nothing was reversed.
    return c.self;
}
// Turns a script index into a position in [0, n]: NaN is 0, fractions are cut off and a negative
// index counts from the end. With n = 5, -2 gives 3, -9 gives 0, 2.6 gives 2 and 7 gives 5.
std::size_t RelIndex(double v, std::size_t n) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v < 0) v = std::max(0.0, static_cast<double>(n) + v);
    return static_cast<std::size_t>(std::min(v, static_cast<double>(n)));
}
Value ArraySlice(NativeCall& c) {
    Object* a = SelfArray(c);
    if (!a) return Value();
    const std::size_t n = a->elems.size();
    const std::size_t from = RelIndex(Num(c, 0), n);
    // A missing end means the length; an end at or before the start gives an empty array.
    const std::size_t to = c.Arg(1).IsUndefined() ? n : RelIndex(Num(c, 1), n);
    std::vector<Value> out;
    if (to > from) out.assign(a->elems.begin() + static_cast<std::ptrdiff_t>(from), a->elems.begin() + static_cast<std::ptrdiff_t>(to));
    return Value::Obj(c.vm.NewArray(std::move(out)));
}
Value ArraySplice(NativeCall& c) {
    Object* a = SelfArray(c);
    // Without arguments nothing is removed and undefined is returned.
    if (!a || c.Count() == 0) return Value();
    const std::size_t n = a->elems.size();
    const std::size_t from = RelIndex(Num(c, 0), n);
    std::size_t count = n - from;
    if (c.Count() > 1) {
        const double k = Num(c, 1);
        // A NaN or negative count removes nothing, and the count is cut to what remains after
        // from.
        count = std::isnan(k) || k < 0 ? 0 : static_cast<std::size_t>(std::min(std::trunc(k), static_cast<double>(n - from)));
    }
    std::vector<Value> removed(a->elems.begin() + static_cast<std::ptrdiff_t>(from),
                               a->elems.begin() + static_cast<std::ptrdiff_t>(from + count));
    a->elems.erase(a->elems.begin() + static_cast<std::ptrdiff_t>(from), a->elems.begin() + static_cast<std::ptrdiff_t>(from + count));
    // The new items are the arguments from the third on, inserted only while the length plus the
    // argument count stays within 2^20. For example [a,b,c,d].splice(1,2,x) leaves [a,x,d] and
    // returns [b,c].
    if (c.Count() > 2 && a->elems.size() + c.Count() <= (1u << 20))
        a->elems.insert(a->elems.begin() + static_cast<std::ptrdiff_t>(from), c.args.begin() + 2, c.args.end());
    return Value::Obj(c.vm.NewArray(std::move(removed)));
}
Value ArrayConcat(NativeCall& c) {
    Object* a = SelfArray(c);
    std::vector<Value> out;
    if (a) out = a->elems;
    for (auto& v : c.args) {
        Object* o = v.AsObject();
        // Array arguments are flattened one level and others appended as they are; a non-array
        // receiver starts from an empty list.
        if (o && o->kind == Kind::Array) out.insert(out.end(), o->elems.begin(), o->elems.end());
        else out.push_back(v);
        // The check comes after each argument, so the result can pass 2^20 by the size of the last
        // array added.
        if (out.size() > (1u << 20)) break;
    }
    return Value::Obj(c.vm.NewArray(std::move(out)));
}

// Merge sort: a script comparator may be inconsistent, and must never make us read out of range.
template <class Less>
void MergeSort(std::vector<Value>& v, Less less) {
    // Bottom-up merging: each pass merges neighbouring runs of width elements into tmp and swaps
    // the buffers. Every index is written on each pass whatever less answers, so an inconsistent
    // comparator can only misorder. With 5 elements the widths are 1, 2 and 4.
    std::vector<Value> tmp(v.size());
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            // The right element is taken only when it is strictly less, so equal elements keep
            // their order.
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) tmp[k++] = v[i++];
            while (j < hi) tmp[k++] = v[j++];
        }
        v.swap(tmp);
    }
}
// Bit values of the sort options, also published as the Array constants.
enum SortFlags { kCaseInsensitive = 1, kDescending = 2, kUnique = 4, kReturnIndexed = 8, kNumeric = 16 };
Value ArraySort(NativeCall& c) {
    Object* a = SelfArray(c);
    if (!a) return Value();
    Value compare;
    std::uint32_t flags = 0;
    std::size_t next = 0;
    // A callable first argument is the comparator and the options follow it; otherwise the options
    // are the first argument.
    if (c.Arg(0).IsObject() && c.Arg(0).AsObject()->IsCallable()) {
        compare = c.Arg(0);
        next = 1;
    }
    if (c.Count() > next) flags = ToUint32(Num(c, next));
    Vm& vm = c.vm;
    auto key = [&](const Value& v) {
        std::string s = vm.ToString(v);
        if (flags & kCaseInsensitive)
            for (char& ch : s) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        return s;
    };
    auto less = [&](const Value& x, const Value& y) {
        // Once the machine is unwinding every comparison answers false, so the merges finish in
        // order without calling the script again.
        if (vm.Unwinding()) return false;
        bool r;
        if (compare.IsObject()) {
            Value args[2] = {x, y};
            const double d = vm.ToNumber(vm.Call(compare, Value(), args));
            // A comparator result below 0 puts x first; DESCENDING flips that to above 0. A NaN
            // result never counts as less.
            r = (flags & kDescending) ? d > 0 : d < 0;
            return r;
        }
        if (flags & kNumeric) {
            // NUMERIC compares ToNumber values; NaN is never less than anything, so it is treated
            // as equal to every element.
            const double dx = vm.ToNumber(x), dy = vm.ToNumber(y);
            r = dx < dy;
            if (flags & kDescending) r = dy < dx;
            return r;
        }
        // By default elements compare by their string form, byte by byte, after folding A-Z to
        // lower case under CASEINSENSITIVE; so 10 sorts before 9.
        return (flags & kDescending) ? key(y) < key(x) : key(x) < key(y);
    };
    // A copy is sorted, so a failed UNIQUESORT leaves the array as it was.
    std::vector<Value> sorted = a->elems;
    MergeSort(sorted, less);
    if (flags & kUnique) {
        // Two neighbours neither of which is less are equal; any such pair makes the call return 0
        // without changing the array.
        for (std::size_t i = 1; i < sorted.size(); ++i)
            if (!less(sorted[i - 1], sorted[i]) && !less(sorted[i], sorted[i - 1])) return Value::Number(0);
    }
    a->elems = std::move(sorted);
    return c.self;
}
Value ArraySortOn(NativeCall& c) {
    Object* a = SelfArray(c);
    if (!a) return Value();
    const std::string field = Str(c, 0);
    const std::uint32_t flags = ToUint32(Num(c, 1));
    Vm& vm = c.vm;
    // sortOn reads field from each element with Get and sorts the array in place, comparing
    // numbers under NUMERIC and strings otherwise, in reverse under DESCENDING.
    auto less = [&](const Value& x, const Value& y) {
        const Value fx = vm.Get(x, field), fy = vm.Get(y, field);
        if (flags & kNumeric) {
            const double dx = vm.ToNumber(fx), dy = vm.ToNumber(fy);
            return (flags & kDescending) ? dy < dx : dx < dy;
        }
        const std::string sx = vm.ToString(fx), sy = vm.ToString(fy);
        return (flags & kDescending) ? sy < sx : sx < sy;
    };
    MergeSort(a->elems, less);
    return c.self;
}

// --- String -------------------------------------------------------------------

std::string SelfString(NativeCall& c) {
    // A String object answers with its stored text; anything else is converted with ToString.
    Object* o = SelfObject(c);
    if (o && o->kind == Kind::String) return o->prim.AsString();
    return c.vm.ToString(c.self);
}
Value StringCtor(NativeCall& c) {
    const std::string s = c.Count() ? Str(c, 0) : std::string();
    // With new, the receiver becomes a String object holding the text; a plain call returns the
    // text itself, "" when there is no argument.
    if (c.construct) {
        Object* o = SelfObject(c);
        o->kind = Kind::String;
        o->prim = Value::String(s);
        return c.self;
    }
    return Value::String(s);
}
Value StringValueOf(NativeCall& c) { return Value::String(SelfString(c)); }
Value StringCharAt(NativeCall& c) {
    const std::u32string u = Units(c.vm, SelfString(c));
    const double i = ToInteger(Num(c, 0));
    // An index outside the units gives an empty string.
    if (i < 0 || i >= static_cast<double>(u.size())) return Value::String("");
    return Value::String(FromUnits(c.vm, std::u32string(1, u[static_cast<std::size_t>(i)])));
}
Value StringCharCodeAt(NativeCall& c) {
    const std::u32string u = Units(c.vm, SelfString(c));
    const double i = ToInteger(Num(c, 0));
    // Outside the units the answer is NaN; inside it is the unit's value, a byte before version 6.
    if (i < 0 || i >= static_cast<double>(u.size())) return Value::Number(kNaN);
    return Value::Number(static_cast<double>(u[static_cast<std::size_t>(i)]));
}
Value StringIndexOf(NativeCall& c) {
    const std::u32string u = Units(c.vm, SelfString(c));
    const std::u32string needle = Units(c.vm, Str(c, 0));
    std::size_t from = 0;
    if (c.Count() > 1) {
        const double f = ToInteger(Num(c, 1));
        // The start is clamped to [0, length]; an empty needle is found at the start itself.
        from = f < 0 ? 0 : static_cast<std::size_t>(std::min(f, static_cast<double>(u.size())));
    }
    const auto pos = u.find(needle, from);
    return Value::Number(pos == std::u32string::npos ? -1 : static_cast<double>(pos));
}
Value StringLastIndexOf(NativeCall& c) {
    const std::u32string u = Units(c.vm, SelfString(c));
    const std::u32string needle = Units(c.vm, Str(c, 0));
    std::size_t from = std::u32string::npos;
    if (c.Count() > 1) {
        const double f = ToInteger(Num(c, 1));
        // A negative start finds nothing; otherwise rfind looks for a match beginning at or before
        // it.
        if (f < 0) return Value::Number(-1);
        from = static_cast<std::size_t>(std::min(f, static_cast<double>(u.size())));
    }
    const auto pos = u.rfind(needle, from);
    return Value::Number(pos == std::u32string::npos ? -1 : static_cast<double>(pos));
}
Value StringSubstr(NativeCall& c) {
    const std::u32string u = Units(c.vm, SelfString(c));
    const std::size_t from = RelIndex(Num(c, 0), u.size());
    // A negative start counts from the end and a count of 0 or less gives an empty string:
    // "hello".substr(-3, 2) starts at 2 and gives "ll".
    std::size_t count = u.size() - from;
    if (!c.Arg(1).IsUndefined()) {
        const double k = ToInteger(Num(c, 1));
        count = k <= 0 ? 0 : static_cast<std::size_t>(std::min(k, static_cast<double>(count)));
    }
    return Value::String(FromUnits(c.vm, std::u32string_view(u).substr(from, count)));
}
Value StringSubstring(NativeCall& c) {
    const std::u32string u = Units(c.vm, SelfString(c));
    // Both ends are clamped to [0, length], so negatives become 0, and reversed ends are swapped:
    // "hello".substring(4, 1) gives "ell".
    auto clamp = [&](double v) {
        v = ToInteger(v);
        return static_cast<std::size_t>(std::clamp(v, 0.0, static_cast<double>(u.size())));
    };
    std::size_t a = clamp(Num(c, 0));
    std::size_t b = c.Arg(1).IsUndefined() ? u.size() : clamp(Num(c, 1));
    if (a > b) std::swap(a, b);
    return Value::String(FromUnits(c.vm, std::u32string_view(u).substr(a, b - a)));
}
Value StringSlice(NativeCall& c) {
    const std::u32string u = Units(c.vm, SelfString(c));
    const std::size_t a = RelIndex(Num(c, 0), u.size());
    const std::size_t b = c.Arg(1).IsUndefined() ? u.size() : RelIndex(Num(c, 1), u.size());
    // Negative ends count from the end and an end at or before the start gives "":
    // "hello".slice(-3) gives "llo".
    if (b <= a) return Value::String("");
    return Value::String(FromUnits(c.vm, std::u32string_view(u).substr(a, b - a)));
}
Value StringSplit(NativeCall& c) {
    const std::string s = SelfString(c);
    std::vector<Value> parts;
    if (c.Arg(0).IsUndefined()) {
        // Without a separator the whole text is the only element.
        parts.push_back(Value::String(s));
    } else {
        const std::u32string u = Units(c.vm, s);
        const std::u32string sep = Units(c.vm, Str(c, 0));
        std::size_t limit = std::numeric_limits<std::size_t>::max();
        // The limit caps the number of parts; a limit of 0 or below gives an empty array.
        if (!c.Arg(1).IsUndefined()) limit = static_cast<std::size_t>(std::max(0.0, ToInteger(Num(c, 1))));
        if (sep.empty()) {
            // An empty separator splits into single units.
            for (std::size_t i = 0; i < u.size() && parts.size() < limit; ++i)
                parts.push_back(Value::String(FromUnits(c.vm, std::u32string(1, u[i]))));
        } else {
            std::size_t start = 0;
            // Empty parts are kept: "a,b,,c".split(",") gives a, b, empty and c, and splitting ""
            // gives one empty part.
            while (parts.size() < limit) {
                const auto pos = u.find(sep, start);
                parts.push_back(Value::String(FromUnits(c.vm, std::u32string_view(u).substr(start, pos == std::u32string::npos ? std::u32string::npos : pos - start))));
                if (pos == std::u32string::npos) break;
                start = pos + sep.size();
            }
        }
    }
    return Value::Obj(c.vm.NewArray(std::move(parts)));
}
Value StringCase(NativeCall& c, bool upper) {
    std::u32string u = Units(c.vm, SelfString(c));
    for (char32_t& ch : u) {
        // ASCII letters shift by 32. Latin-1 letters do too: 0xE0 to 0xFE map to 0xC0 to 0xDE and
        // back, while 0xD7 and 0xF7 stay and 0xDF has no counterpart in either direction.
        if (upper && ch >= 'a' && ch <= 'z') ch -= 32;
        else if (!upper && ch >= 'A' && ch <= 'Z') ch += 32;
        else if (ch >= 0xC0 && ch <= 0xFE && ch != 0xD7 && ch != 0xF7) {
            // Latin-1 letters
            if (upper && ch >= 0xE0 && ch != 0xFF) ch -= 32;
            else if (!upper && ch <= 0xDE) ch += 32;
        }
    }
    return Value::String(FromUnits(c.vm, u));
}
Value StringUpper(NativeCall& c) { return StringCase(c, true); }
Value StringLower(NativeCall& c) { return StringCase(c, false); }
Value StringConcat(NativeCall& c) {
    std::string s = SelfString(c);
    // Appending stops once the text passes kMaxText and the whole length is then charged; a failed
    // charge or an over-long result returns undefined.
    for (std::size_t i = 0; i < c.Count() && s.size() <= Vm::kMaxText; ++i) s += Str(c, i);
    if (!c.vm.Charge(s.size()) || s.size() > Vm::kMaxText) return Value();
    return Value::String(std::move(s));
}
Value StringFromCharCode(NativeCall& c) {
    std::u32string u;
    // Each code keeps its low 21 bits; before version 6 FromUnits keeps only the low byte, so 321
    // gives "A" there.
    for (std::size_t i = 0; i < c.Count(); ++i) u += static_cast<char32_t>(ToUint32(Num(c, i)) & 0x1FFFFF);
    return Value::String(FromUnits(c.vm, u));
}

// --- Number, Boolean ------------------------------------------------------------

double SelfNumber(NativeCall& c) {
    Object* o = SelfObject(c);
    // A Number object answers with its stored value; anything else is converted.
    if (o && o->kind == Kind::Number) return o->prim.AsNumber();
    return c.vm.ToNumber(c.self);
}
Value NumberCtor(NativeCall& c) {
    // No argument gives 0; with new the receiver becomes a Number object.
    const double n = c.Count() ? Num(c, 0) : 0;
    if (c.construct) {
        Object* o = SelfObject(c);
        o->kind = Kind::Number;
        o->prim = Value::Number(n);
        return c.self;
    }
    return Value::Number(n);
}
Value NumberToStringMethod(NativeCall& c) {
    // An undefined radix means 10; any other is clamped to 0..64 and left to NumberToRadix.
    const int radix = c.Arg(0).IsUndefined() ? 10 : ClampToInt(Num(c, 0), 0, 64);
    return Value::String(NumberToRadix(SelfNumber(c), radix));
}
Value NumberValueOf(NativeCall& c) { return Value::Number(SelfNumber(c)); }
// A Boolean object answers with its stored value; anything else goes through ToBoolean.
bool SelfBool(NativeCall& c) {
    Object* o = SelfObject(c);
    if (o && o->kind == Kind::Boolean) return o->prim.AsBool();
    return c.vm.ToBoolean(c.self);
}
Value BooleanCtor(NativeCall& c) {
    // No argument gives false; with new the receiver becomes a Boolean object.
    const bool b = c.Count() ? c.vm.ToBoolean(c.Arg(0)) : false;
    if (c.construct) {
        Object* o = SelfObject(c);
        o->kind = Kind::Boolean;
        o->prim = Value::Bool(b);
        return c.self;
    }
    return Value::Bool(b);
}
Value BooleanToString(NativeCall& c) { return Value::String(SelfBool(c) ? "true" : "false"); }
Value BooleanValueOf(NativeCall& c) { return Value::Bool(SelfBool(c)); }

// --- Math -----------------------------------------------------------------------

template <double (*F)(double)>
Value Math1(NativeCall& c) {
    // Wraps a one-argument function of double as a method that reads its first argument.
    return Value::Number(F(Num(c, 0)));
}
double Abs(double x) { return std::fabs(x); }
// Halves round toward positive infinity: 2.5 gives 3 and -2.5 gives -2.
double Round(double x) { return std::floor(x + 0.5); }
Value MathAtan2(NativeCall& c) { return Value::Number(std::atan2(Num(c, 0), Num(c, 1))); }
Value MathPow(NativeCall& c) { return Value::Number(std::pow(Num(c, 0), Num(c, 1))); }
Value MathMax(NativeCall& c) {
    // No arguments give -Infinity and any NaN argument gives NaN at once; min does the same with
    // +Infinity.
    if (c.Count() == 0) return Value::Number(-std::numeric_limits<double>::infinity());
    double m = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < c.Count(); ++i) {
        const double x = Num(c, i);
        if (std::isnan(x)) return Value::Number(kNaN);
        m = std::max(m, x);
    }
    return Value::Number(m);
}
Value MathMin(NativeCall& c) {
    if (c.Count() == 0) return Value::Number(std::numeric_limits<double>::infinity());
    double m = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < c.Count(); ++i) {
        const double x = Num(c, i);
        if (std::isnan(x)) return Value::Number(kNaN);
        m = std::min(m, x);
    }
    return Value::Number(m);
}
// Random's value is divided by 2^32, so a 32-bit value lands in [0, 1).
Value MathRandom(NativeCall& c) { return Value::Number(c.vm.host().Random() / 4294967296.0); }

// --- Date (the movie's local time is taken as UTC) -----------------------------------

constexpr double kMsPerDay = 86400000.0;

// Days since 1970-01-01 of a civil date (month 0-11 may be out of range: it carries).
double DaysFromCivil(double y, double m, double d) {
    // Month overflow carries into the year first: month 12 of 2000 becomes month 0 of 2001, and
    // month -1 becomes month 11 of the year before.
    y += std::floor(m / 12);
    m = std::fmod(m, 12);
    if (m < 0) m += 12;
    long long yy = static_cast<long long>(y);
    const auto mm = static_cast<unsigned>(m) + 1;
    // January and February are counted with the year before, so a leap day falls at the end of the
    // counted year. For 1970-01-01: yy 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
    // 135080 - 719468 + 1 - 1 gives day 0.
    yy -= mm <= 2;
    const long long era = (yy >= 0 ? yy : yy - 399) / 400;
    const auto yoe = static_cast<unsigned>(yy - era * 400);
    const unsigned doy = (153 * (mm + (mm > 2 ? static_cast<unsigned>(-3) : 9u)) + 2) / 5;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The day of month is added as d - 1, so day 0 is the last day of the month before, and a
    // fraction carries into the result.
    return static_cast<double>(era * 146097 + static_cast<long long>(doe) - 719468) + d - 1;
}
struct Civil {
    double year, month, day, hours, minutes, seconds, ms, weekday;
};
Civil ToCivil(double t) {
    Civil c{};
    // Days are floored, so a negative time lands on the day before with a positive time of day.
    const double days = std::floor(t / kMsPerDay);
    double rest = t - days * kMsPerDay;
    c.hours = std::floor(rest / 3600000);
    rest -= c.hours * 3600000;
    c.minutes = std::floor(rest / 60000);
    rest -= c.minutes * 60000;
    c.seconds = std::floor(rest / 1000);
    c.ms = rest - c.seconds * 1000;
    // Day 0 is a Thursday, weekday 4; the fmod and the fix below keep negative days in 0..6.
    c.weekday = std::fmod(days + 4, 7);
    if (c.weekday < 0) c.weekday += 7;
    // The inverse of DaysFromCivil. For t = 86400000 + 3723004: days 1, time 01:02:03.004, weekday
    // 5, z 719469, doe 135081, yoe 369, doy 307, mp 10, giving month 0, day 2, year 1970.
    const long long z = static_cast<long long>(days) + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next year of the March-based count.
    c.year = static_cast<double>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
    c.month = m - 1;
    c.day = d;
    return c;
}
double MakeTime(const Civil& c) {
    // Fields combine linearly, so hours past 23 or negative minutes carry into days: 25 hours is 1
    // day and 1 hour.
    return DaysFromCivil(c.year, c.month, c.day) * kMsPerDay + c.hours * 3600000 + c.minutes * 60000 + c.seconds * 1000 + c.ms;
}
// Finite and at most 8.64e15 ms, which is 100,000,000 days, on either side of the epoch.
bool DateValid(double t) { return std::isfinite(t) && std::fabs(t) <= 8.64e15; }
Object* SelfDate(NativeCall& c) {
    Object* o = SelfObject(c);
    return o && o->kind == Kind::Date ? o : nullptr;
}
double TimeFromArgs(NativeCall& c) {
    Civil civ{};
    civ.year = Num(c, 0);
    // Years 0 to 99 mean 1900 to 1999, so Date.UTC(99, 11, 31) is in 1999. A missing day is 1 and
    // missing time fields are 0.
    if (civ.year >= 0 && civ.year < 100) civ.year += 1900;
    civ.month = Num(c, 1);
    civ.day = c.Count() > 2 ? Num(c, 2) : 1;
    civ.hours = c.Count() > 3 ? Num(c, 3) : 0;
    civ.minutes = c.Count() > 4 ? Num(c, 4) : 0;
    civ.seconds = c.Count() > 5 ? Num(c, 5) : 0;
    civ.ms = c.Count() > 6 ? Num(c, 6) : 0;
    for (double v : {civ.year, civ.month, civ.day, civ.hours, civ.minutes, civ.seconds, civ.ms})
        if (!std::isfinite(v)) return kNaN;
    // A non-finite field has already given NaN; an out-of-range result gives it too.
    const double t = MakeTime(civ);
    return DateValid(t) ? t : kNaN;
}
std::string DateText(double t) {
    if (!DateValid(t)) return "Invalid Date";
    // Names indexed by weekday 0..6 from Sunday and by month 0..11.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Civil c = ToCivil(t);
    char buf[64];
    // Time 0 reads "Thu Jan 1 00:00:00 GMT+0000 1970": the day is not padded and the year follows
    // the zone.
    std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT+0000 %.0f", kDays[static_cast<int>(c.weekday)],
                  kMonths[static_cast<int>(c.month)], static_cast<int>(c.day), static_cast<int>(c.hours),
                  static_cast<int>(c.minutes), static_cast<int>(c.seconds), c.year);
    return buf;
}
Value DateCtor(NativeCall& c) {
    double t;
    // No arguments take the host clock floored to whole ms; one argument is a time in ms as given;
    // more are civil fields.
    if (c.Count() == 0) t = std::floor(c.vm.host().NowEpochMs());
    else if (c.Count() == 1) t = Num(c, 0);
    else t = TimeFromArgs(c);
    if (!DateValid(t)) t = kNaN;
    // Called without new, Date returns the text of the current time whatever the arguments were.
    if (!c.construct) return Value::String(DateText(std::floor(c.vm.host().NowEpochMs())));
    Object* o = SelfObject(c);
    o->kind = Kind::Date;
    o->prim = Value::Number(t);
    return c.self;
}
Value DateUTC(NativeCall& c) { return Value::Number(TimeFromArgs(c)); }
Value DateGetTime(NativeCall& c) {
    Object* d = SelfDate(c);
    // A receiver that is not a Date gives NaN.
    return Value::Number(d ? d->prim.AsNumber() : kNaN);
}
Value DateToString(NativeCall& c) {
    Object* d = SelfDate(c);
    return Value::String(d ? DateText(d->prim.AsNumber()) : "Invalid Date");
}
enum DateField { kYear, kMonth, kDay, kHours, kMinutes, kSeconds, kMs, kWeekday, kShortYear };
template <int Field>
Value DateGet(NativeCall& c) {
    Object* d = SelfDate(c);
    if (!d || !DateValid(d->prim.AsNumber())) return Value::Number(kNaN);
    const Civil civ = ToCivil(d->prim.AsNumber());
    // kShortYear reads year - 1900, so 2005 gives 105.
    const double fields[] = {civ.year, civ.month, civ.day, civ.hours, civ.minutes, civ.seconds, civ.ms, civ.weekday, civ.year - 1900};
    return Value::Number(fields[Field]);
}
template <int Field>
Value DateSet(NativeCall& c) {
    Object* d = SelfDate(c);
    if (!d) return Value::Number(kNaN);
    // An invalid date is edited as if it were time 0, the epoch.
    Civil civ = ToCivil(DateValid(d->prim.AsNumber()) ? d->prim.AsNumber() : 0);
    double* fields[] = {&civ.year, &civ.month, &civ.day, &civ.hours, &civ.minutes, &civ.seconds, &civ.ms};
    // Arguments fill consecutive fields from Field on, so setHours(h, m, s, ms) sets four fields
    // and any past ms are ignored. Out-of-range values carry through MakeTime: setMonth(13) moves
    // to February of the next year.
    for (std::size_t i = 0; i < c.Count() && Field + i < 7; ++i) *fields[Field + i] = Num(c, i);
    double t = kNaN;
    bool finite = true;
    for (double* f : fields) finite = finite && std::isfinite(*f);
    if (finite) t = MakeTime(civ);
    // The stored time is NaN when a field is not finite or the result is out of range, and that
    // value is returned.
    d->prim = Value::Number(DateValid(t) ? t : kNaN);
    return d->prim;
}
Value DateSetTime(NativeCall& c) {
    Object* d = SelfDate(c);
    if (!d) return Value::Number(kNaN);
    const double t = Num(c, 0);
    // The time is cut toward zero to whole ms; an invalid one becomes NaN.
    d->prim = Value::Number(DateValid(t) ? std::trunc(t) : kNaN);
    return d->prim;
}
Value ReturnZero(NativeCall&) { return Value::Number(0); }

// --- Globals --------------------------------------------------------------------

Value Trace(NativeCall& c) {
    // The argument is turned to text by TraceText and handed to the host.
    c.vm.host().Trace(c.vm.TraceText(c.Arg(0)));
    return Value();
}
// The host timer in whole ms.
Value GetTimer(NativeCall& c) { return Value::Number(std::floor(c.vm.host().TimerMs())); }
Value GetVersion(NativeCall& c) { return Value::String(c.vm.options().playerVersion); }
Value SetInterval(NativeCall& c) {
    Vm::Interval iv;
    std::size_t next;
    // Two forms: setInterval(function, ms, args...) and setInterval(object, name, ms, args...),
    // the second needing at least three arguments and a non-empty method name; anything else
    // returns undefined.
    if (c.Arg(0).IsObject() && c.Arg(0).AsObject()->IsCallable()) {
        iv.function = c.Arg(0);
        next = 1;
    } else if (c.Arg(0).IsObject() && c.Count() >= 3) {
        iv.self = c.Arg(0);
        iv.method = Str(c, 1);
        if (iv.method.empty()) return Value();
        next = 2;
    } else {
        return Value();
    }
    const double ms = Num(c, next);
    // A period at or below 1 ms, or not finite, becomes 1: setInterval(f, 0.5) fires every 1 ms.
    iv.period = std::isfinite(ms) && ms > 1 ? ms : 1;
    // Arguments after the period are passed on each call; min keeps the start within the list when
    // the period is missing.
    iv.args.assign(c.args.begin() + static_cast<std::ptrdiff_t>(std::min(next + 1, c.Count())), c.args.end());
    iv.id = c.vm.nextIntervalId++;
    // The first call is due one period after now.
    iv.next = c.vm.host().TimerMs() + iv.period;
    // No more than 10000 intervals are kept at once; past that the call returns undefined.
    if (c.vm.intervals.size() >= 10000) return Value();
    c.vm.intervals.push_back(std::move(iv));
    return Value::Number(c.vm.intervals.back().id);
}
Value ClearInterval(NativeCall& c) {
    const double id = Num(c, 0);
    auto& list = c.vm.intervals;
    // Every interval with the id is removed; an unknown id does nothing.
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Vm::Interval& i) { return i.id == id; }), list.end());
    return Value();
}
Value ParseInt(NativeCall& c) {
    const std::string s = Str(c, 0);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    // One sign is read after leading spaces, tabs and line breaks.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int radix = c.Arg(1).IsUndefined() ? 0 : ClampToInt(Num(c, 1), -1, 64);
    // A missing radix means 0, chosen from the text; a radix outside 2..36 gives NaN.
    if (radix != 0 && (radix < 2 || radix > 36)) return Value::Number(kNaN);
    // "0x" or "0X" switches to base 16 when the radix is 0 or 16; with radix 0, a leading 0
    // followed by anything reads octal and otherwise base 10, so "017" gives 15 and "08" gives 0.
    if ((radix == 0 || radix == 16) && i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        radix = 16;
        i += 2;
    } else if (radix == 0 && i + 1 < s.size() && s[i] == '0') {
        radix = 8;  // a leading zero reads octal, as the player does
    } else if (radix == 0) {
        radix = 10;
    }
    double v = 0;
    std::size_t digits = 0;
    // Digits are read until the first character that is not one in the radix; none at all gives
    // NaN, as for "0x" alone. "  -0x1Fz" gives -31.
    for (; i < s.size(); ++i, ++digits) {
        const char ch = s[i];
        int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'z' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'Z' ? ch - 'A' + 10 : 99;
        if (d >= radix) break;
        v = v * radix + d;
    }
    if (digits == 0) return Value::Number(kNaN);
    return Value::Number(negative ? -v : v);
}
Value ParseFloat(NativeCall& c) {
    const std::string s = Str(c, 0);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    // The longest prefix that reads as a decimal number.
    std::size_t j = i;
    if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
    std::size_t digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
    }
    // Without a digit before or after the point the answer is NaN, so "." and "-" give NaN while
    // ".5" reads.
    if (digits == 0) return Value::Number(kNaN);
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
        std::size_t e = 0;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k, ++e;
        // An exponent counts only with at least one digit: "1.5e" reads as 1.5 and "1e3x" as 1000.
        if (e) j = k;
    }
    // Only the accepted prefix, without leading blanks, goes to StringToNumber.
    return Value::Number(StringToNumber(std::string_view(s).substr(i, j - i), 5));
}
Value IsNaN(NativeCall& c) { return Value::Bool(std::isnan(Num(c, 0))); }
Value IsFinite(NativeCall& c) { return Value::Bool(std::isfinite(Num(c, 0))); }
Value Escape(NativeCall& c) {
    static const char* const kHex = "0123456789ABCDEF";
    const std::string s = Str(c, 0);
    std::string out;
    for (unsigned char ch : s) {
        // Only ASCII letters and digits stay; every other byte becomes % and two upper-case hex
        // digits, so a space gives %20 and a two-byte UTF-8 character gives two escapes.
        if ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return Value::String(std::move(out));
}
Value Unescape(NativeCall& c) {
    const std::string s = Str(c, 0);
    auto hex = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1; };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A % counts only with two hex digits after it; otherwise it is copied as it stands, so
        // "%4" and "%zz" stay.
        if (s[i] == '%' && i + 2 < s.size() + 0 && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return Value::String(std::move(out));
}
// Read from the host on each call.
Value StageWidth(NativeCall& c) { return Value::Number(c.vm.host().StageWidth()); }
Value StageHeight(NativeCall& c) { return Value::Number(c.vm.host().StageHeight()); }

// --- MovieClip --------------------------------------------------------------------

Value ClipPlay(NativeCall& c) {
    // Each clip method finds its clip with ClipOf and does nothing when the receiver is not a
    // clip.
    if (ClipHandle h = SelfClip(c)) c.vm.host().Play(h);
    return Value();
}
Value ClipStop(NativeCall& c) {
    if (ClipHandle h = SelfClip(c)) c.vm.host().Stop(h);
    return Value();
}
Value ClipGotoAndPlay(NativeCall& c) {
    if (ClipHandle h = SelfClip(c)) c.vm.GotoFrameValue(h, c.Arg(0), true);
    return Value();
}
Value ClipGotoAndStop(NativeCall& c) {
    if (ClipHandle h = SelfClip(c)) c.vm.GotoFrameValue(h, c.Arg(0), false);
    return Value();
}
Value ClipNextFrame(NativeCall& c) {
    if (ClipHandle h = SelfClip(c)) {
        // nextFrame and prevFrame jump and then stop the clip; prevFrame never goes below frame 1.
        c.vm.host().GotoFrame(h, c.vm.host().CurrentFrame(h) + 1);
        c.vm.host().Stop(h);
    }
    return Value();
}
Value ClipPrevFrame(NativeCall& c) {
    if (ClipHandle h = SelfClip(c)) {
        c.vm.host().GotoFrame(h, std::max(1, c.vm.host().CurrentFrame(h) - 1));
        c.vm.host().Stop(h);
    }
    return Value();
}
int ScriptDepth(NativeCall& c, std::size_t i) {
    // The script's depth is clamped to ±0x3FFFFFFF and moved by kScriptDepthOffset into the host's
    // range; getDepth and getNextHighestDepth subtract it again, so a clip attached at depth 5
    // reports 5.
    return ClampToInt(ToInteger(Num(c, i)), -0x3FFFFFFF, 0x3FFFFFFF) + kScriptDepthOffset;
}
void CopyInit(Vm& vm, Object* clip, const Value& init) {
    Object* o = init.AsObject();
    // Enumerable own properties of the init object are assigned to the clip with Set; a missing
    // clip or a non-object init copies nothing.
    if (!clip || !o) return;
    for (auto& p : o->props)
        if (!(p.flags & kDontEnum)) vm.Set(Value::Obj(clip), p.name, p.value);
}
// A clip a script made: its initial properties, then its symbol's class.
Value MadeClip(NativeCall& c, ClipHandle made, std::string_view linkage, const Value& init) {
    // The initial properties are set before the registered class's constructor runs, so the
    // constructor sees them.
    Object* o = c.vm.ClipObject(made);
    CopyInit(c.vm, o, init);
    c.vm.ApplyRegisteredClass(made, linkage);
    return Value::Obj(o);
}
Value ClipAttachMovie(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    if (!h) return Value();
    const std::string id = Str(c, 0), name = Str(c, 1);
    // The linkage id names the symbol, argument 2 is the depth and argument 3 the init object; a
    // refused attach returns undefined.
    const ClipHandle made = c.vm.host().Attach(h, id, name, ScriptDepth(c, 2));
    if (!made) return Value();
    return MadeClip(c, made, id, c.Arg(3));
}
Value ClipDuplicate(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    // A clip without a parent cannot be duplicated.
    if (!h || c.vm.host().Parent(h) == kNoClip) return Value();
    const ClipHandle made = c.vm.host().Duplicate(h, Str(c, 0), ScriptDepth(c, 1));
    if (!made) return Value();
    // a copy of an exported symbol's clip gets the symbol's class as well
    return MadeClip(c, made, c.vm.host().Linkage(made), c.Arg(2));
}
Value ClipCreateEmpty(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    if (!h) return Value();
    const ClipHandle made = c.vm.host().CreateEmpty(h, Str(c, 0), ScriptDepth(c, 1));
    // The new clip gets no initial properties and no registered class.
    return made ? c.vm.ClipValue(made) : Value();
}
Value ClipRemove(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    // Only a clip with a parent and a host depth of 0 or above is removed.
    if (h && c.vm.host().Parent(h) != kNoClip && c.vm.host().Depth(h) >= 0) c.vm.host().Remove(h);
    return Value();
}
Value ClipSwapDepths(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    if (!h || c.vm.host().Parent(h) == kNoClip) return Value();
    // The argument may be a clip in the same parent, a non-empty target path resolved from the
    // parent, or a finite script depth; a clip in another parent, or anything else, changes
    // nothing.
    if (const ClipHandle other = c.vm.ClipOf(c.Arg(0))) {
        if (c.vm.host().Parent(other) == c.vm.host().Parent(h)) c.vm.host().SwapDepths(h, c.vm.host().Depth(other));
    } else if (c.Arg(0).IsString() && !c.Arg(0).AsString().empty()) {
        const ClipHandle named = c.vm.ClipOf(c.vm.ResolveTargetValue(c.vm.host().Parent(h), c.Arg(0).AsString()));
        if (named) c.vm.host().SwapDepths(h, c.vm.host().Depth(named));
    } else if (std::isfinite(Num(c, 0))) {
        c.vm.host().SwapDepths(h, ScriptDepth(c, 0));
    }
    return Value();
}
Value ClipGetDepth(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    return h ? Value::Number(c.vm.host().Depth(h) - kScriptDepthOffset) : Value();
}
Value ClipNextHighestDepth(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    return h ? Value::Number(c.vm.host().NextHighestDepth(h) - kScriptDepthOffset) : Value();
}
Value ClipGetBounds(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    if (!h) return Value();
    ClipHandle space = c.vm.ClipOf(c.Arg(0));
    // With no argument the bounds are in the clip's own space; otherwise in the space of the clip
    // given.
    if (!space && c.Arg(0).IsUndefined()) space = h;
    const Bounds b = c.vm.host().GetBounds(h, space);
    Object* o = c.vm.NewObject();
    c.vm.Set(Value::Obj(o), "xMin", Value::Number(b.xMin));
    c.vm.Set(Value::Obj(o), "xMax", Value::Number(b.xMax));
    c.vm.Set(Value::Obj(o), "yMin", Value::Number(b.yMin));
    c.vm.Set(Value::Obj(o), "yMax", Value::Number(b.yMax));
    return Value::Obj(o);
}
Value ClipHitTest(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    if (!h) return Value::Bool(false);
    // Two or more arguments test the point (x, y), argument 2 choosing the shape test; otherwise
    // the other clip, or a target path resolved from this clip, is compared by bounds.
    if (c.Count() >= 2) return Value::Bool(c.vm.host().HitTestPoint(h, Num(c, 0), Num(c, 1), c.vm.ToBoolean(c.Arg(2))));
    ClipHandle other = c.vm.ClipOf(c.Arg(0));
    if (!other && c.Arg(0).IsString()) other = c.vm.ClipOf(c.vm.ResolveTargetValue(h, c.Arg(0).AsString()));
    if (!other) return Value::Bool(false);
    const Bounds a = c.vm.host().GetBounds(h, kNoClip), b = c.vm.host().GetBounds(other, kNoClip);
    // Touching edges count, so boxes that share only an edge still hit.
    return Value::Bool(a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax);
}
Value ClipBytesLoaded(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    return h ? Value::Number(c.vm.host().BytesLoaded(h)) : Value();
}
Value ClipBytesTotal(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    return h ? Value::Number(c.vm.host().BytesTotal(h)) : Value();
}
Value ClipStartDrag(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    if (!h) return Value();
    // Five or more arguments give a rectangle filled from arguments 1 to 4 in Bounds' field order;
    // otherwise none is passed.
    if (c.Count() >= 5) {
        Bounds b{Num(c, 1), Num(c, 2), Num(c, 3), Num(c, 4)};
        c.vm.host().StartDrag(h, c.vm.ToBoolean(c.Arg(0)), &b);
    } else {
        c.vm.host().StartDrag(h, c.vm.ToBoolean(c.Arg(0)), nullptr);
    }
    return Value();
}
Value ClipStopDrag(NativeCall& c) {
    // Stops the host's drag whatever the receiver.
    c.vm.host().StopDrag();
    return Value();
}
Value ClipGetURL(NativeCall& c) {
    const std::string method = Str(c, 2);
    // "GET" or "get" gives 1, "POST" or "post" gives 2, and any other spelling, "Get" included,
    // gives 0.
    const int m = method == "GET" || method == "get" ? 1 : method == "POST" || method == "post" ? 2 : 0;
    c.vm.RequestURL(Str(c, 0), Str(c, 1), m, false, false);
    return Value();
}
Value ClipLoadMovie(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    // The target is this clip's dot path; unloadMovie sends an empty URL to the same target.
    if (h) c.vm.RequestURL(Str(c, 0), c.vm.TargetPathDot(h), 0, true, false);
    return Value();
}
Value ClipUnloadMovie(NativeCall& c) {
    const ClipHandle h = SelfClip(c);
    if (h) c.vm.RequestURL("", c.vm.TargetPathDot(h), 0, true, false);
    return Value();
}
Value ClipToString(NativeCall& c) { return Value::String(c.vm.ToString(c.self)); }

// Installs a native function as the getter of a DontDelete property whose stored value is
// undefined.
void Getter(Vm& vm, Object* o, std::string_view name, NativeFn fn) {
    Object* g = vm.NewNative(fn, name);
    Prop& p = o->SetOwn(vm.Fold(name), name, Value(), kDontDelete);
    p.getter = g;
}

}  // namespace

// Gives a script-made clip the class registered for its linkage: the clip's object takes the
// constructor's prototype when that is an object, then the constructor runs with the clip as this
// and no arguments. An empty linkage, an unregistered one or a clip without an object leaves the
// clip alone.
void Vm::ApplyRegisteredClass(ClipHandle clip, std::string_view linkage) {
    if (linkage.empty()) return;
    auto it = registeredClasses.find(Fold(linkage));
    Object* o = ClipObject(clip);
    if (it == registeredClasses.end() || !o) return;
    const Value ctor = it->second;  // the call below may register other classes
    if (Object* proto = Get(ctor, "prototype").AsObject()) o->proto = proto;
    Call(ctor, Value::Obj(o), {});
}

// Builds the global object and the built-in constructors, prototypes and objects, keeping each
// shared prototype in a Vm field.
void Vm::InstallBuiltins() {
    // Object.prototype and Function.prototype first: everything else hangs off them.
    objects_.push_back(std::make_unique<Object>(Kind::Plain, nullptr));
    objectProto = objects_.back().get();
    objects_.push_back(std::make_unique<Object>(Kind::Plain, objectProto));
    functionProto = objects_.back().get();
    global_ = NewObject();

    // Makes a native constructor, links it and its prototype through "prototype" and
    // "constructor", and publishes it as a global; a null proto gets a fresh object.
    auto ctor = [this](std::string_view name, NativeFn fn, Object* proto) {
        Object* f = NewNative(fn, name);
        if (!proto) proto = NewObject();
        Define(f, "prototype", Value::Obj(proto));
        Define(proto, "constructor", Value::Obj(f));
        Define(global_, name, Value::Obj(f));
        return f;
    };

    Object* objectCtor = ctor("Object", ObjectCtor, objectProto);
    DefineMethod(objectProto, "toString", ObjectToString);
    DefineMethod(objectProto, "valueOf", ObjectValueOf);
    DefineMethod(objectProto, "hasOwnProperty", ObjectHasOwnProperty);
    DefineMethod(objectProto, "isPrototypeOf", ObjectIsPrototypeOf);
    DefineMethod(objectProto, "addProperty", ObjectAddProperty);
    // watch and unwatch are stubs that return false.
    DefineMethod(objectProto, "watch", ReturnFalse);
    DefineMethod(objectProto, "unwatch", ReturnFalse);
    DefineMethod(objectCtor, "registerClass", ObjectRegisterClass);

    ctor("Function", FunctionCtor, functionProto);
    DefineMethod(functionProto, "call", FunctionCall);
    DefineMethod(functionProto, "apply", FunctionApply);

    arrayProto = NewObject();
    Object* arrayCtor = ctor("Array", ArrayCtor, arrayProto);
    DefineMethod(arrayProto, "push", ArrayPush);
    DefineMethod(arrayProto, "pop", ArrayPop);
    DefineMethod(arrayProto, "shift", ArrayShift);
    DefineMethod(arrayProto, "unshift", ArrayUnshift);
    DefineMethod(arrayProto, "slice", ArraySlice);
    DefineMethod(arrayProto, "splice", ArraySplice);
    DefineMethod(arrayProto, "join", ArrayJoin);
    DefineMethod(arrayProto, "reverse", ArrayReverse);
    DefineMethod(arrayProto, "concat", ArrayConcat);
    DefineMethod(arrayProto, "sort", ArraySort);
    DefineMethod(arrayProto, "sortOn", ArraySortOn);
    DefineMethod(arrayProto, "toString", ArrayToString);
    Define(arrayCtor, "CASEINSENSITIVE", Value::Number(kCaseInsensitive));
    Define(arrayCtor, "DESCENDING", Value::Number(kDescending));
    Define(arrayCtor, "UNIQUESORT", Value::Number(kUnique));
    Define(arrayCtor, "RETURNINDEXEDARRAY", Value::Number(kReturnIndexed));
    Define(arrayCtor, "NUMERIC", Value::Number(kNumeric));

    stringProto = NewObject();
    Object* stringCtor = ctor("String", StringCtor, stringProto);
    DefineMethod(stringProto, "toString", StringValueOf);
    DefineMethod(stringProto, "valueOf", StringValueOf);
    DefineMethod(stringProto, "charAt", StringCharAt);
    DefineMethod(stringProto, "charCodeAt", StringCharCodeAt);
    DefineMethod(stringProto, "indexOf", StringIndexOf);
    DefineMethod(stringProto, "lastIndexOf", StringLastIndexOf);
    DefineMethod(stringProto, "substr", StringSubstr);
    DefineMethod(stringProto, "substring", StringSubstring);
    DefineMethod(stringProto, "slice", StringSlice);
    DefineMethod(stringProto, "split", StringSplit);
    DefineMethod(stringProto, "toUpperCase", StringUpper);
    DefineMethod(stringProto, "toLowerCase", StringLower);
    DefineMethod(stringProto, "concat", StringConcat);
    DefineMethod(stringCtor, "fromCharCode", StringFromCharCode);

    numberProto = NewObject();
    Object* numberCtor = ctor("Number", NumberCtor, numberProto);
    DefineMethod(numberProto, "toString", NumberToStringMethod);
    DefineMethod(numberProto, "valueOf", NumberValueOf);
    // MIN_VALUE is the smallest positive denormal double, not the smallest normal one.
    Define(numberCtor, "MAX_VALUE", Value::Number(std::numeric_limits<double>::max()));
    Define(numberCtor, "MIN_VALUE", Value::Number(std::numeric_limits<double>::denorm_min()));
    Define(numberCtor, "NaN", Value::Number(kNaN));
    Define(numberCtor, "POSITIVE_INFINITY", Value::Number(std::numeric_limits<double>::infinity()));
    Define(numberCtor, "NEGATIVE_INFINITY", Value::Number(-std::numeric_limits<double>::infinity()));

    booleanProto = NewObject();
    ctor("Boolean", BooleanCtor, booleanProto);
    DefineMethod(booleanProto, "toString", BooleanToString);
    DefineMethod(booleanProto, "valueOf", BooleanValueOf);

    Object* math = NewObject();
    Define(global_, "Math", Value::Obj(math));
    DefineMethod(math, "abs", Math1<Abs>);
    DefineMethod(math, "acos", Math1<std::acos>);
    DefineMethod(math, "asin", Math1<std::asin>);
    DefineMethod(math, "atan", Math1<std::atan>);
    DefineMethod(math, "atan2", MathAtan2);
    DefineMethod(math, "ceil", Math1<std::ceil>);
    DefineMethod(math, "cos", Math1<std::cos>);
    DefineMethod(math, "exp", Math1<std::exp>);
    DefineMethod(math, "floor", Math1<std::floor>);
    DefineMethod(math, "log", Math1<std::log>);
    DefineMethod(math, "max", MathMax);
    DefineMethod(math, "min", MathMin);
    DefineMethod(math, "pow", MathPow);
    DefineMethod(math, "random", MathRandom);
    DefineMethod(math, "round", Math1<Round>);
    DefineMethod(math, "sin", Math1<std::sin>);
    DefineMethod(math, "sqrt", Math1<std::sqrt>);
    DefineMethod(math, "tan", Math1<std::tan>);
    Define(math, "E", Value::Number(2.718281828459045));
    Define(math, "LN10", Value::Number(2.302585092994046));
    Define(math, "LN2", Value::Number(0.6931471805599453));
    Define(math, "LOG10E", Value::Number(0.4342944819032518));
    Define(math, "LOG2E", Value::Number(1.4426950408889634));
    Define(math, "PI", Value::Number(3.141592653589793));
    Define(math, "SQRT1_2", Value::Number(0.7071067811865476));
    Define(math, "SQRT2", Value::Number(1.4142135623730951));

    dateProto = NewObject();
    Object* dateCtor = ctor("Date", DateCtor, dateProto);
    DefineMethod(dateCtor, "UTC", DateUTC);
    DefineMethod(dateProto, "getTime", DateGetTime);
    DefineMethod(dateProto, "valueOf", DateGetTime);
    DefineMethod(dateProto, "toString", DateToString);
    DefineMethod(dateProto, "setTime", DateSetTime);
    DefineMethod(dateProto, "getTimezoneOffset", ReturnZero);
    const std::pair<const char*, NativeFn> getters[] = {
        {"getFullYear", DateGet<kYear>},  {"getMonth", DateGet<kMonth>},        {"getDate", DateGet<kDay>},
        {"getHours", DateGet<kHours>},    {"getMinutes", DateGet<kMinutes>},    {"getSeconds", DateGet<kSeconds>},
        {"getMilliseconds", DateGet<kMs>}, {"getDay", DateGet<kWeekday>},       {"getYear", DateGet<kShortYear>},
        {"setFullYear", DateSet<kYear>},  {"setMonth", DateSet<kMonth>},        {"setDate", DateSet<kDay>},
        {"setHours", DateSet<kHours>},    {"setMinutes", DateSet<kMinutes>},    {"setSeconds", DateSet<kSeconds>},
        {"setMilliseconds", DateSet<kMs>}};
    for (auto& [name, fn] : getters) {
        DefineMethod(dateProto, name, fn);
        // Local time is UTC here, so the UTC forms are the same functions.
        std::string utc(name);
        // Inserting "UTC" after the first three letters turns getFullYear into getUTCFullYear and
        // setHours into setUTCHours; getYear would give getUTCYear, which is left out.
        utc.insert(3, "UTC");
        if (utc != "getUTCYear") DefineMethod(dateProto, utc, fn);
    }

    clipProto = NewObject();
    // MovieClip uses FunctionCtor, so new MovieClip() only returns the prepared receiver and a
    // plain call returns undefined.
    ctor("MovieClip", FunctionCtor, clipProto);
    const std::pair<const char*, NativeFn> clipMethods[] = {
        {"play", ClipPlay},
        {"stop", ClipStop},
        {"gotoAndPlay", ClipGotoAndPlay},
        {"gotoAndStop", ClipGotoAndStop},
        {"nextFrame", ClipNextFrame},
        {"prevFrame", ClipPrevFrame},
        {"attachMovie", ClipAttachMovie},
        {"duplicateMovieClip", ClipDuplicate},
        {"createEmptyMovieClip", ClipCreateEmpty},
        {"removeMovieClip", ClipRemove},
        {"swapDepths", ClipSwapDepths},
        {"getDepth", ClipGetDepth},
        {"getNextHighestDepth", ClipNextHighestDepth},
        {"getBounds", ClipGetBounds},
        {"hitTest", ClipHitTest},
        {"getBytesLoaded", ClipBytesLoaded},
        {"getBytesTotal", ClipBytesTotal},
        {"startDrag", ClipStartDrag},
        {"stopDrag", ClipStopDrag},
        {"getURL", ClipGetURL},
        {"loadMovie", ClipLoadMovie},
        {"unloadMovie", ClipUnloadMovie},
        {"toString", ClipToString},
    };
    for (auto& [name, fn] : clipMethods) DefineMethod(clipProto, name, fn);

    const std::pair<const char*, NativeFn> globals[] = {
        {"trace", Trace},           {"getTimer", GetTimer},     {"getVersion", GetVersion},
        {"setInterval", SetInterval}, {"clearInterval", ClearInterval}, {"parseInt", ParseInt},
        {"parseFloat", ParseFloat}, {"isNaN", IsNaN},           {"isFinite", IsFinite},
        {"escape", Escape},         {"unescape", Unescape},     {"ASSetPropFlags", SetPropFlags},
        {"updateAfterEvent", ReturnUndefined},
    };
    // updateAfterEvent does nothing and returns undefined.
    for (auto& [name, fn] : globals) DefineMethod(global_, name, fn);
    Define(global_, "NaN", Value::Number(kNaN));
    Define(global_, "Infinity", Value::Number(std::numeric_limits<double>::infinity()));

    Object* stage = NewObject();
    Define(global_, "Stage", Value::Obj(stage));
    // width and height are getters read from the host on every access; scaleMode and align are
    // plain values with no flags, and the listener methods do nothing.
    Getter(*this, stage, "width", StageWidth);
    Getter(*this, stage, "height", StageHeight);
    Define(stage, "scaleMode", Value::String("showAll"), 0);
    Define(stage, "align", Value::String(""), 0);
    DefineMethod(stage, "addListener", ReturnUndefined);
    DefineMethod(stage, "removeListener", ReturnFalse);

    // No input reaches a running screensaver's movie: keys are never down, the mouse never moves.
    Object* key = NewObject();
    Define(global_, "Key", Value::Obj(key));
    DefineMethod(key, "isDown", ReturnFalse);
    DefineMethod(key, "isToggled", ReturnFalse);
    DefineMethod(key, "getCode", ReturnZero);
    DefineMethod(key, "getAscii", ReturnZero);
    DefineMethod(key, "addListener", ReturnUndefined);
    DefineMethod(key, "removeListener", ReturnFalse);
    const std::pair<const char*, int> keyCodes[] = {
        {"BACKSPACE", 8}, {"TAB", 9},      {"ENTER", 13},   {"SHIFT", 16},    {"CONTROL", 17}, {"CAPSLOCK", 20},
        {"ESCAPE", 27},   {"SPACE", 32},   {"PGUP", 33},    {"PGDN", 34},     {"END", 35},     {"HOME", 36},
        {"LEFT", 37},     {"UP", 38},      {"RIGHT", 39},   {"DOWN", 40},     {"INSERT", 45},  {"DELETEKEY", 46}};
    // Key code constants for scripts that compare against them; getCode and getAscii answer 0.
    for (auto& [name, code] : keyCodes) Define(key, name, Value::Number(code));
    Object* mouse = NewObject();
    Define(global_, "Mouse", Value::Obj(mouse));
    // show and hide do nothing and return 0.
    DefineMethod(mouse, "show", ReturnZero);
    DefineMethod(mouse, "hide", ReturnZero);
    DefineMethod(mouse, "addListener", ReturnUndefined);
    DefineMethod(mouse, "removeListener", ReturnFalse);

    Object* system = NewObject();
    Define(global_, "System", Value::Obj(system));
    Object* caps = NewObject();
    Define(system, "capabilities", Value::Obj(caps));
    // The same option getVersion returns.
    Define(caps, "version", Value::String(options_.playerVersion));
    Define(caps, "os", Value::String("Windows"));
    Define(caps, "playerType", Value::String("ActiveX"));
}

}  // namespace avm1
