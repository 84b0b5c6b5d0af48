/*
 * Turns the first command-line argument into a start mode, tells whether it is a real saver
 * switch, and keeps the process's one pseudo-random generator. Both argument tests go through
 * Begins, which accepts a slash or dash pair or a bare letter.
 */
#include "engine/modes.h"

namespace engine {

namespace {

// The first two characters equal one of the pairs, or the first one equals one of
// the singles; a shorter argument is compared whole.
bool Begins(std::string_view arg, std::initializer_list<std::string_view> pairs,
            std::initializer_list<std::string_view> singles) noexcept {
    std::string_view two = arg.substr(0, 2), one = arg.substr(0, 1);
    for (auto p : pairs)
        if (two == p) return true;
    for (auto s : singles)
        if (one == s) return true;
    return false;
}

}  // namespace

EngineMode ModeFromArgument(std::string_view arg) noexcept {
    if (Begins(arg, {"/P", "-P", "/p", "-p"}, {"P", "p"})) return EngineMode::Preview;
    if (Begins(arg, {"/A", "-A", "/a", "-a"}, {"A", "a"})) return EngineMode::PasswordChange;
    // Tested after the other two, so an empty argument or any "c" form opens the settings; every
    // other argument, "/s" included, runs the saver.
    if (arg.empty() || Begins(arg, {"/C", "-C", "/c", "-c"}, {"C", "c"})) return EngineMode::Settings;
    return EngineMode::Saver;
}

bool SaverReadsVersion(std::string_view arg) noexcept { return Begins(arg, {"/S", "-S", "/s", "-s"}, {"S", "s"}); }

std::int32_t EngineRandom::Draw(std::int32_t range) noexcept {
    // One linear congruential step modulo 2^32, taken even for a range of 0, so each call moves
    // the sequence on.
    state_ = state_ * 1664525u + 1013904223u;
    if (range == 0) return 0;
    // The top 32 bits of state times range: from state 0 the first state is 1013904223, and a
    // range of 10 then gives 2.
    if (range > 0)
        return static_cast<std::int32_t>((static_cast<std::uint64_t>(state_) * static_cast<std::uint32_t>(range)) >> 32);
    // For range -10 the span is 10, the same product gives offset 2 and the result is -8; the
    // 64-bit negation lets INT32_MIN give a span of 2^31.
    auto span = static_cast<std::uint32_t>(-static_cast<std::int64_t>(range));
    auto offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(state_) * span) >> 32);
    return static_cast<std::int32_t>(range + offset);
}

EngineRandom& ProcessRandom() noexcept {
    static EngineRandom random;
    return random;
}

}  // namespace engine
