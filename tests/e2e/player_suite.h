// A suite that plays movies: the player control of --player=path is registered for the
// whole suite and unregistered after it.
#pragma once

#include <gtest/gtest.h>

#include "driver.h"

#include <string>

namespace e2e {

class PlayerSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        player_ = ProgramPath("player");
        registered_ = !player_.empty() && RegisterPlayer(player_);
    }
    static void TearDownTestSuite() {
        if (registered_) UnregisterPlayer(player_);
    }

protected:
    static inline std::string player_;
    static inline bool registered_ = false;
};

}  // namespace e2e
