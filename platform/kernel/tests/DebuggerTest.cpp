// debugger(): the message reaches standard error and the program stops.
#include "OS.h"

#include <gtest/gtest.h>

TEST(DebuggerDeathTest, WritesTheMessageAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(debugger("Unable to create drawing context!"),
                 "^Unable to create drawing context!\n");
    EXPECT_DEATH(debugger(NULL), "");
}
