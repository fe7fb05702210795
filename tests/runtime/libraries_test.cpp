#include "platform/dynamic_library.h"
#include "runtime/libraries.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const std::string kPlugin = TSZ_BINARY_DIR "/plugins/device_plugin.so";

int count(const char *name)
{
    const auto &list = libraryList();
    auto fn = reinterpret_cast<int (*)()>(dynamicLibrarySymbol(list.front().handle, name));
    return fn ? fn() : -1;
}

} // namespace

TEST(Libraries, LoadCallbacksAndFree)
{
    ASSERT_TRUE(libraryLoad(kPlugin));
    ASSERT_EQ(libraryList().size(), 1u);
    EXPECT_NE(libraryList()[0].deviceLost, nullptr);
    EXPECT_NE(libraryList()[0].deviceReset, nullptr);

    // A library without the callbacks loads too; the calls skip it.
    ASSERT_TRUE(libraryLoad("libz.so.1"));
    EXPECT_EQ(libraryList()[1].deviceLost, nullptr);
    librariesCallDeviceLost();
    librariesCallDeviceLost();
    librariesCallDeviceReset();
    EXPECT_EQ(count("deviceLostCount"), 2);
    EXPECT_EQ(count("deviceResetCount"), 1);

    // The same name twice makes two entries; free removes the first.
    ASSERT_TRUE(libraryLoad(kPlugin));
    ASSERT_EQ(libraryList().size(), 3u);
    EXPECT_TRUE(libraryFree(kPlugin));
    ASSERT_EQ(libraryList().size(), 2u);
    EXPECT_EQ(libraryList()[0].name, "libz.so.1");
    EXPECT_EQ(libraryList()[1].name, kPlugin);
    EXPECT_TRUE(libraryFree(kPlugin));
    EXPECT_FALSE(libraryFree(kPlugin));
    EXPECT_TRUE(libraryFree("libz.so.1"));
    EXPECT_TRUE(libraryList().empty());

    // A Windows name finds the plug-in built for this system.
    std::string asDll = kPlugin.substr(0, kPlugin.size() - 3) + ".dll";
    ASSERT_TRUE(libraryLoad(asDll));
    EXPECT_EQ(libraryList()[0].name, asDll);
    EXPECT_TRUE(libraryFree(asDll));
}

TEST(Libraries, MissingLibraryFailsCleanly)
{
    EXPECT_FALSE(libraryLoad("no_such_plugin.dll"));
    EXPECT_FALSE(libraryFree("no_such_plugin.dll"));
    EXPECT_TRUE(libraryList().empty());
}

// Why a plug-in did not load reaches the report: not found, a symbol it needs that the
// executable does not export, a library built for another machine.
TEST(Libraries, LoadFailuresSayWhy)
{
    std::string why;
    EXPECT_FALSE(libraryLoad("no_such_plugin.dll", &why));
    EXPECT_NE(why.find("not found"), std::string::npos) << why;

    why.clear();
    EXPECT_FALSE(libraryLoad(TSZ_BINARY_DIR "/plugins/lackingplugin.so", &why));
    EXPECT_NE(why.find("undefined symbol: getDirect3D11"), std::string::npos) << why;

    // The ELF header of a 32-bit x86 shared object.
    std::string path = ::testing::TempDir() + "tsz_x86plugin.so";
    {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Padded to a size the loader reads as a whole header block.
        unsigned char header[1024] = {0x7F, 'E', 'L', 'F', 1, 1, 1}; // 32-bit, little-endian
        header[16] = 3;                                              // a shared object
        header[18] = 3;                                              // for x86
        header[20] = 1;
        header[28] = header[40] = 52; // program headers, header size
        header[42] = 32;
        header[46] = 40;
        std::fwrite(header, 1, sizeof header, f);
        std::fclose(f);
    }
    why.clear();
    EXPECT_FALSE(libraryLoad(path, &why));
    EXPECT_NE(why.find("ELFCLASS32"), std::string::npos) << why;
    std::remove(path.c_str());
    EXPECT_TRUE(libraryList().empty());
}
