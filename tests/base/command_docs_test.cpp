#include "base/command_docs.h"
#include "base/command_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Square brackets make arguments optional, and nested brackets add one more each, so the %length
// and $match example gives 3 to 5. An ellipsis makes the maximum −1, meaning unbounded. Commas
// inside parentheses do not count, so the alpha list still has 5 arguments.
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
// Every command the script language runs has an entry, and its argument list reads as a
// range: tsuzuri-lint and the runtime's hint both quote it.
TEST(CommandDocs, EveryRegisteredCommandHasAReadableEntry)
{
    std::vector<std::string> missing;
// Applied to each entry of the three command lists, it turns the name and status into strings. A
// name is recorded if its doc is missing or has an empty description, or if a bounded range has
// fewer allowed than required arguments.
#define TSZ_DOC_CHECK(family, name, frontEnds, status)                                             \
    if (std::string(#status) != "Todo") {                                                          \
        const CommandDoc *doc = commandDoc(#name);                                                 \
        if (!doc || !*doc->description)                                                            \
            missing.push_back(#name);                                                              \
        else if (ArgumentRange r = commandArgumentRange(doc->arguments);                           \
                 r.most != -1 && r.most < r.least)                                                 \
            missing.push_back(#name " (argument list)");                                           \
    }
    TSZ_CORE_COMMANDS(TSZ_DOC_CHECK)
    TSZ_ENGINE_COMMANDS(TSZ_DOC_CHECK)
    TSZ_BRIDGE_COMMANDS(TSZ_DOC_CHECK)
#undef TSZ_DOC_CHECK
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const std::string &m : missing)
            all += m + " ";
        return all;
    }();
}
