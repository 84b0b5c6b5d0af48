// The start-up's registry reads: one value of any type, and the Flash control test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace engine {

struct RegistryValue {
    enum class Kind { Empty, Text, Number } kind = Kind::Empty;
    std::string text;
    std::int32_t number = 0;

    // The empty value gives "", a number its decimal digits.
    std::string AsText() const;
};

// Strings (also expandable ones, unexpanded) as stored, 32-bit numbers, binary data
// read in full as text; anything else, a missing key or value, any error: empty.
RegistryValue ReadRegistryValue(HKEY root, const std::string& keyPath, const std::string& valueName) noexcept;

extern const char kFlashKey1[];
extern const char kFlashKey2[];

// True when the default value of the first control key, or failing that of the
// second, names an existing file under root.
bool FlashControlFileRegistered(HKEY root) noexcept;

}  // namespace engine
