// tsuzuri-pack extract run as a program: entry names from --names must not place files
// outside the output folder, whatever they say and whatever links the folder holds.

#include "support/test_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs tsuzuri-pack extract on arc0.dat of the current folder; true when it exited 0.
bool extract(const std::string &names, const std::string &output)
{
    std::string command = std::string("'") + TSZ_BINARY_DIR +
                          "/bin/tsuzuri-pack' extract arc0.dat -o '" + output + "' --names '" +
                          names + "' 2>extract.err";
    return std::system(command.c_str()) == 0;
}

// Every name is listed in the names file, so every entry can be located.
void packWithNames(const TempGameDir &dir, const std::map<std::string, std::string> &files)
{
    writeArchive(dir, 0, files, PackMode::ScrambledByName);
    std::string names;
    for (const auto &[name, bytes] : files)
        names += name + "\n";
    dir.write("names.txt", names);
}

} // namespace

TEST(PackExtract, NamesLeavingTheOutputFolderAreRefusedAndTheRestExtracted)
{
    TempGameDir dir;
    std::string absolute = dir.path() + "/abs/escaped-absolute.txt";
    packWithNames(dir, {{"ok/inside.txt", "inside"},
                        {"../escaped-parent.txt", "x"},
                        {"a/../../escaped-climb.txt", "x"},
                        {absolute, "x"},
                        {"b/../kept.txt", "kept"}});
    fs::create_directory(dir.path() + "/out");
    EXPECT_FALSE(extract("names.txt", "out"));
    EXPECT_EQ(dir.read("out/ok/inside.txt"), "inside");
    EXPECT_EQ(dir.read("out/kept.txt"), "kept"); // climbs, but stays inside
    EXPECT_FALSE(fs::exists(dir.path() + "/escaped-parent.txt"));
    EXPECT_FALSE(fs::exists(dir.path() + "/escaped-climb.txt"));
    EXPECT_FALSE(fs::exists(absolute));
    std::string errors = dir.read("extract.err");
    for (const char *name : {"../escaped-parent.txt", "a/../../escaped-climb.txt"})
        EXPECT_NE(errors.find(std::string(name) + " not extracted"), std::string::npos) << errors;
    EXPECT_NE(errors.find(absolute + " not extracted"), std::string::npos) << errors;
}

TEST(PackExtract, SymbolicLinksInTheOutputFolderAreNotWrittenThrough)
{
    TempGameDir dir;
    packWithNames(dir, {{"linked/file.txt", "x"},
                        {"target.txt", "x"},
                        {"beside.txt", "fine"},
                        {"plain/file.txt", "plain"}});
    fs::create_directories(dir.path() + "/out");
    fs::create_directories(dir.path() + "/elsewhere");
    dir.write("elsewhere/victim.txt", "untouched");
    fs::create_directory_symlink(dir.path() + "/elsewhere", dir.path() + "/out/linked");
    fs::create_symlink(dir.path() + "/elsewhere/victim.txt", dir.path() + "/out/target.txt");
    // A link where the writer puts its temporary file is replaced, not followed.
    fs::create_symlink(dir.path() + "/elsewhere/victim.txt", dir.path() + "/out/beside.txt.tmp");
    EXPECT_FALSE(extract("names.txt", "out"));
    EXPECT_FALSE(fs::exists(dir.path() + "/elsewhere/file.txt"));
    EXPECT_EQ(dir.read("elsewhere/victim.txt"), "untouched");
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/out/target.txt"));
    EXPECT_EQ(dir.read("out/plain/file.txt"), "plain");
    EXPECT_EQ(dir.read("out/beside.txt"), "fine");
    std::string errors = dir.read("extract.err");
    EXPECT_NE(errors.find("linked/file.txt not extracted"), std::string::npos) << errors;
    EXPECT_NE(errors.find("target.txt not extracted"), std::string::npos) << errors;
}

TEST(PackExtract, AnArchiveOfOrdinaryNamesExtractsWithStatusZero)
{
    TempGameDir dir;
    packWithNames(dir, {{"image/bg.png", "png"}, {"script.lua", "lua"}});
    EXPECT_TRUE(extract("names.txt", "out")) << dir.read("extract.err");
    EXPECT_EQ(dir.read("out/image/bg.png"), "png");
    EXPECT_EQ(dir.read("out/script.lua"), "lua");
}
