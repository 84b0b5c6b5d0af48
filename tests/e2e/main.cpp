/*
 * Runs the end-to-end suite: InitGoogleTest removes the gtest flags from argv first, so
 * SetArguments sees only the rest, such as --engine=path.
 */
#include <gtest/gtest.h>

#include "driver.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    e2e::SetArguments(argc, argv);
    return RUN_ALL_TESTS();
}
