// Pure decisions of the start-up and the no-player screen, free of window code.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

enum class EngineMode { Preview, PasswordChange, Settings, Saver };

// The mode that the first command-line argument selects.
EngineMode ModeFromArgument(std::string_view arg) noexcept;

// The saver reads the system version only for a real saver switch ("/s", "S", ...).
bool SaverReadsVersion(std::string_view arg) noexcept;

// The process's pseudo-random generator. It is never seeded, so every run draws
// the same sequence.
class EngineRandom {
public:
    // A whole number from 0 up to range (excluded); 0 for a range of 0; for a
    // negative range, from range (included) up to 0 (excluded).
    std::int32_t Draw(std::int32_t range) noexcept;

private:
    std::uint32_t state_ = 0;
};

EngineRandom& ProcessRandom() noexcept;

}  // namespace engine
