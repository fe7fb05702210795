/*
 * Checks the resource archive loader against archives written by the test game helper. Each pack
 * mode, with and without a magic header, must read back. A higher-numbered archive overrides a
 * lower one, and loose files serve paths no archive holds. Truncated or corrupted archives must
 * fail cleanly instead of crashing. Every test ends with archiveIndexClear, so the index loaded
 * from one temporary directory does not carry into the next test.
 */
#include "base/hash.h"
#include "resource/archive.h"
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Returns the resource's bytes, or an empty string when loadFile fails. wanted goes in as the
// size, which caps how much of an uncompressed resource is read. freeMemory runs on both paths.
std::string load(const char *path, uint32_t wanted = 0)
{
    void *buffer = nullptr;
    uint32_t size = wanted, capacity = 0;
    std::string out;
    if (loadFile(path, &buffer, &size, &capacity))
        out.assign(static_cast<char *>(buffer), size);
    freeMemory(buffer);
    return out;
}

} // namespace

TEST(Archive, EveryModeReadsBack)
{
    const std::string text = "The quick brown fox jumps over the lazy dog, again and again.";
    // Three modes times two header choices give six archives, each in its own TempGameDir.
    for (PackMode mode : {PackMode::Plain, PackMode::Compressed, PackMode::ScrambledByName})
        for (bool magic : {true, false}) {
            TempGameDir dir;
            writeArchive(dir, 0, {{"image/bg.png", text}, {"a", "x"}, {"se\\b.wav", "abc"}}, mode,
                         magic);
            ASSERT_TRUE(loadArchiveIndex());
            EXPECT_EQ(load("image/bg.png"), text);
            EXPECT_EQ(load("a"), "x"); // a one-byte path scrambles nothing
            EXPECT_EQ(load("se\\b.wav"), "abc");
            std::string viaText;
            ASSERT_TRUE(loadResourceText("image/bg.png", viaText));
            if (mode != PackMode::Compressed) { // text resources are never decompressed
                EXPECT_EQ(viaText, text);
            }
            // A caller-given size reads only that much of an uncompressed resource; a compressed
            // one is inflated whole and the size stays the caller's.
            EXPECT_EQ(load("image/bg.png", 9), text.substr(0, 9));
            // Cleared inside the loop because the next iteration loads from a new directory.
            archiveIndexClear();
        }
}

TEST(Archive, LaterArchiveWinsAndLooseFilesFollow)
{
    TempGameDir dir;
    writeArchive(dir, 0, {{"x.txt", "from 0"}}, PackMode::Plain);
    // The override by archive 3 crosses pack modes, from Plain to Compressed.
    writeArchive(dir, 3, {{"x.txt", "from 3"}}, PackMode::Compressed);
    dir.write("loose.txt", "loose");
    dir.write("X.txt", "case");
    ASSERT_TRUE(loadArchiveIndex());
    EXPECT_EQ(load("x.txt"), "from 3");
    EXPECT_EQ(load("loose.txt"), "loose");
    // Matching is case-sensitive, so "X.txt" falls through to the loose file.
    EXPECT_EQ(load("X.txt"), "case"); // a different path for the archives
    EXPECT_EQ(load(("/" + dir.path() + "/loose.txt").c_str()), "loose");
    // archiveHas looks up the 64-bit name hash and only knows archived paths, never loose files.
    EXPECT_TRUE(archiveHas(nameHash64("x.txt")));
    EXPECT_FALSE(archiveHas(nameHash64("loose.txt")));
    archiveIndexClear();
}

TEST(Archive, MissingFilesAndDamagedIndexesAreReported)
{
    TempGameDir dir;
    void *buffer = nullptr;
    uint32_t size = 0, capacity = 7;
    EXPECT_FALSE(loadFile("missing.png", &buffer, &size, &capacity));
    EXPECT_EQ(capacity, 7u); // an open failure leaves the buffer alone

    std::string varied;
    // 4000 bytes from a multiplicative pattern, so the payload is not one repeated byte.
    for (int i = 0; i < 4000; ++i)
        varied.push_back(static_cast<char>((i * 7919) >> 3));
    writeArchive(dir, 0, {{"a.bin", varied}}, PackMode::Compressed);
    std::string good = dir.read("arc0.dat");
    // Three truncations: at 3 bytes, at 20 bytes, and all but the last 10 bytes. Each must make
    // loadArchiveIndex return false.
    struct {
        const char *what;
        std::string bytes;
    } damaged[] = {
        {"short header", good.substr(0, 3)},
        {"entries past the end", good.substr(0, 20)},
        {"data past the end", good.substr(0, good.size() - 10)},
    };
    for (auto &d : damaged) {
        dir.write("arc0.dat", d.bytes);
        EXPECT_FALSE(loadArchiveIndex()) << d.what;
    }
    // Garbage in place of the zlib stream fails the load, never the process.
    std::string garbage = good;
    // Only the last 20 bytes are overwritten, so the header and entries stay intact and the index
    // still loads at the next step.
    for (size_t i = good.size() - 20; i < good.size(); ++i)
        garbage[i] = '\x77';
    dir.write("arc0.dat", garbage);
    ASSERT_TRUE(loadArchiveIndex());
    // capacity and size are reset so the check below shows the failed inflate left capacity at 0.
    capacity = 0;
    size = 0;
    EXPECT_FALSE(loadFile("a.bin", &buffer, &size, &capacity));
    EXPECT_EQ(capacity, 0u);
    freeMemory(buffer);
    archiveIndexClear();
}
