// Script values and the conversions that do not need the interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace avm1 {

class Object;

enum class Type : std::uint8_t { Undefined, Null, Boolean, Number, String, Object };

class Value {
public:
    Value() noexcept : num_(0) {}
    static Value Undefined() { return Value(); }
    static Value Null() {
        Value v;
        v.type_ = Type::Null;
        return v;
    }
    static Value Bool(bool b) {
        Value v;
        v.type_ = Type::Boolean;
        v.bool_ = b;
        return v;
    }
    static Value Number(double n) {
        Value v;
        v.type_ = Type::Number;
        v.num_ = n;
        return v;
    }
    static Value String(std::string s) {
        Value v;
        v.type_ = Type::String;
        v.str_ = std::move(s);
        return v;
    }
    static Value Obj(Object* o) {
        if (!o) return Null();
        Value v;
        v.type_ = Type::Object;
        v.obj_ = o;
        return v;
    }

    Type type() const noexcept { return type_; }
    bool IsUndefined() const noexcept { return type_ == Type::Undefined; }
    bool IsNull() const noexcept { return type_ == Type::Null; }
    bool IsNullish() const noexcept { return type_ == Type::Undefined || type_ == Type::Null; }
    bool IsBool() const noexcept { return type_ == Type::Boolean; }
    bool IsNumber() const noexcept { return type_ == Type::Number; }
    bool IsString() const noexcept { return type_ == Type::String; }
    bool IsObject() const noexcept { return type_ == Type::Object; }

    bool AsBool() const noexcept { return type_ == Type::Boolean && bool_; }
    double AsNumber() const noexcept { return type_ == Type::Number ? num_ : 0.0; }
    const std::string& AsString() const noexcept { return str_; }
    Object* AsObject() const noexcept { return type_ == Type::Object ? obj_ : nullptr; }

private:
    Type type_ = Type::Undefined;
    union {
        bool bool_;
        double num_;
        Object* obj_;
    };
    std::string str_;
};

// Number to text as the player prints it: 15 significant digits, exponent form
// "1e+21" / "1e-7" outside the plain range, "NaN", "Infinity", "-Infinity".
std::string NumberToString(double n);
// Integer part in the given radix (2..36); radix 10 is NumberToString.
std::string NumberToRadix(double n, int radix);
// Text to number. Version 4 reads a text that is not a number as 0; later
// versions give NaN. Leading/trailing blanks are allowed; "0x" hexadecimal is read.
double StringToNumber(std::string_view s, int version);
// Modulo 2^32 conversions, defined for every input (NaN and infinities give 0).
std::int32_t ToInt32(double n) noexcept;
std::uint32_t ToUint32(double n) noexcept;
// Truncation toward zero; NaN gives 0.
double ToInteger(double n) noexcept;
// An int in [lo, hi] from any double (NaN gives lo... or 0 when in range).
int ClampToInt(double n, int lo, int hi) noexcept;

// UTF-8 helpers for the multibyte actions and version 6+ strings.
std::u32string DecodeUtf8(std::string_view s);
std::string EncodeUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace avm1
