#include "base/hash.h"
#include "bridge/registry.h"
#include "runtime/commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(Registry, NamesAreDistinctAndEveryBuiltNameIsRegistered)
{
    size_t count = 0;
    const CommandListEntry *list = commandList(count);
    ASSERT_GT(count, 300u);
    std::map<NameHash, std::string> seen;
    // Clearing first ensures that findCommand sees only what this registration adds.
    commandTableClear();
    registerNativeCommands();
    for (size_t i = 0; i < count; ++i) {
        const CommandListEntry &e = list[i];
        NameHash h = crc32_hash(e.name);
        // On a collision, emplace returns the earlier entry, so the message names both commands.
        auto [it, inserted] = seen.emplace(h, e.name);
        EXPECT_TRUE(inserted) << e.name << " shares its hash with " << it->second;
        // Built commands are in the table; commands still to come are not.
        EXPECT_EQ(findCommand(h) != nullptr, e.status != CommandStatus::Todo) << e.name;
        // Raw commands must be offered to the native front end only.
        if (e.status == CommandStatus::Raw) {
            EXPECT_EQ(e.frontEnds, FrontEnds::Native) << e.name;
        }
    }
    EXPECT_EQ(std::string(list[0].name), "console");
    // The table is left empty for later tests.
    commandTableClear();
}
