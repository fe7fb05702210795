#include "base/command_docs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(CommandDocs, ArgumentRangeFromTheArgumentList)
{
    struct Case {
        const char *arguments;
        int least, most;
    } cases[] = {
        {"", 0, 0},
        {"number", 1, 1},
        {"number, x, y", 3, 3},
        {"message [, show]", 1, 2},
        {"text, expression, %position [, %length [, $match]]", 3, 5},
        {"text, separator [, outputs ...]", 2, -1},
        {"[value, ...]", 0, -1},
        {"value, ...", 1, -1},
        {"number, alpha (& 255), time (ms, stored unchanged), ease, flags", 5, 5},
        {"channel, path, fade-in, delay, volume, pan, loops, start [, %result]", 8, 9},
    };
    for (const Case &c : cases) {
        ArgumentRange r = commandArgumentRange(c.arguments);
        EXPECT_EQ(r.least, c.least) << c.arguments;
        EXPECT_EQ(r.most, c.most) << c.arguments;
    }
}
