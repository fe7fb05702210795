/*
 * Checks wildcard matching of file names and the collection of matching file paths from a folder.
 * The fixture builds a temporary tree, makes it the working folder so that an empty or "." folder
 * means that tree, and resets the file list before and after each test. fileListCollect replaces
 * the caller's vector. fileListSet fills g_fileList and returns its new size, and it replaces the
 * list unless kFileListAppend is set.
 */
#include "runtime/file_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

TEST(FileList, WildcardMatch)
{
    struct Case {
        const char *pattern, *name;
        bool match;
    };
    const Case cases[] = {
        {"*.png", "a.png", true},
        {"*.png", "a.PNG", true},
        {"*.png", "a.png.bak", false},
        {"*.*", "README", true},
        {"a.*", "a", true},
        {"a.*", "ab", false},
        {"?.txt", "ab.txt", false},
        {"?.txt", "\x95\x5C.txt", true}, // ? is one whole character
        {"*\\", "\x95\x5C", false},      // the trail byte of 表 is no '\'
        {"*", "x", true},
        {"a*b*c", "aXbYc", true},
        {"a*b", "ab", true},
        {"a*b", "ac", false},
        {"", "x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class FileListFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/tsz_file_list_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Dot files, a dot folder and Thumbs.db sit beside ordinary files, and none of them appear
        // in the expected lists below.
        for (const char *f : {"b.png", "A.PNG", "c.txt", "Z.txt", ".hidden.png", "Thumbs.db",
                              "sub/d.png", "sub/.dot/e.png", "sub/deeper/f.png", ".git/g.png"}) {
            fs::create_directories((fs::path(root_) / f).parent_path());
            std::ofstream(fs::path(root_) / f) << f;
        }
        // This folder's name matches *.png, and collection must leave it out because it lists
        // files only.
        fs::create_directories(fs::path(root_) / "folder.png");
        saved_ = fs::current_path();
        fs::current_path(root_);
        fileListReset();
    }
    void TearDown() override
    {
        // The old working folder is restored before the tree is removed.
        fs::current_path(saved_);
        fs::remove_all(root_);
        fileListReset();
    }
    std::string root_;
    fs::path saved_;
};

TEST_F(FileListFolder, CollectsFilesOnly)
{
    struct Case {
        const char *folder, *filter;
        int32_t flags;
        Paths paths;
    };
    // Plain order compares bytes, so A.PNG precedes b.png. An empty folder yields paths prefixed
    // "./", and a folder given with a backslash keeps that separator in every path below it.
    const Case cases[] = {
        {"", "*.png", 0, {"./A.PNG", "./b.png"}},
        {".", "*.png", kFileListDescending, {"./b.png", "./A.PNG"}},
        {"sub", "*", kFileListSubfolders, {"sub/d.png", "sub/deeper/f.png"}},
        {"",
         "*.png",
         kFileListSubfolders,
         {"./A.PNG", "./b.png", "./sub/d.png", "./sub/deeper/f.png"}},
        {"sub", "d.png", kFileListSubfolders, {"sub/d.png"}}, // no wildcard: no subfolders
        {"sub\\", "*.png", kFileListSubfolders, {"sub\\d.png", "sub\\deeper\\f.png"}},
        {"", "*.TXT", 0, {"./Z.txt", "./c.txt"}},
        {"sub/d.png", "*.txt", 0, {"sub/d.png"}}, // a file names itself
        {"missing", "*", 0, {}},
    };
    for (const Case &c : cases) {
        // Seeding the vector with "stale" checks that each call clears it before filling it.
        Paths paths{"stale"};
        fileListCollect(c.folder, c.filter, c.flags, paths);
        EXPECT_EQ(paths, c.paths) << "'" << c.folder << "' " << c.filter << " " << c.flags;
    }
}

TEST_F(FileListFolder, FoldedOrderAndAppending)
{
    Paths paths;
    fileListCollect("", "*", 0, paths);
    EXPECT_EQ(paths, (Paths{"./A.PNG", "./Z.txt", "./b.png", "./c.txt"}));
    fileListCollect("", "*", kFileListFolded, paths);
    EXPECT_EQ(paths, (Paths{"./A.PNG", "./b.png", "./c.txt", "./Z.txt"}));
    fileListCollect("", "*", kFileListFolded | kFileListDescending, paths);
    EXPECT_EQ(paths, (Paths{"./Z.txt", "./c.txt", "./b.png", "./A.PNG"}));

    // With kFileListAppend the two .txt paths join the two .png paths, giving 4; without it the
    // list is replaced and holds 2.
    EXPECT_EQ(fileListSet("", "*.png", 0), 2);
    EXPECT_EQ(fileListSet("", "*.txt", kFileListAppend), 4);
    EXPECT_EQ(g_fileList, (Paths{"./A.PNG", "./b.png", "./Z.txt", "./c.txt"}));
    EXPECT_EQ(fileListSet("", "*.txt", 0), 2);
}
