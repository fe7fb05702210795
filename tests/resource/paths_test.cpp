/*
 * Checks the path helpers. One turns backslashes into slashes without splitting two-byte
 * characters, and resourceExists accepts regular files only. ensureFolders creates a path's parent
 * folders, and the atomic write and copy helpers replace files whole. PathsFolder gives each test
 * a fresh mkdtemp directory holding file.txt with "old" and an empty folder, removed in TearDown.
 * entries counts the directory's contents to show that no temporary file stays behind.
 */
#include "resource/archive.h"
#include "resource/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PathsFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so pattern then names the created directory.
        char pattern[] = "/tmp/tsz_paths_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = std::string(pattern) + "/";
        std::ofstream(root_ + "file.txt") << "old";
        fs::create_directories(root_ + "folder");
    }
    void TearDown() override { fs::remove_all(root_); }
    // Everything in the folder, to see that no temporary file is left behind.
    size_t entries(const std::string &folder)
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
    }
    std::string root_;
};

} // namespace

TEST(Paths, FileSystemPathTurnsBackslashesIntoSlashes)
{
    EXPECT_EQ(toFileSystemPath("a\\b/c.txt"), "a/b/c.txt");
    EXPECT_EQ(toFileSystemPath("\x95\x5C\\x"), "\xE8\xA1\xA8/x"); // 表 keeps its trail byte
    EXPECT_EQ(toFileSystemPath("C:\\x"), "C:/x");
}

TEST_F(PathsFolder, ResourceExistsForFilesOnly)
{
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {root_ + "file.txt", true}, {root_ + "file.txt/", true}, {root_ + "folder", false},
        {root_ + "folder/", false}, {root_ + "missing", false},  {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resourceExists(c.path), c.exists) << c.path;
}

TEST_F(PathsFolder, EnsureFolders)
{
    EXPECT_TRUE(ensureFolders(root_ + "a/b/c.txt"));
    EXPECT_TRUE(fs::is_directory(root_ + "a/b"));
    // The last component is taken as a file name: only its parents are created.
    EXPECT_FALSE(fs::exists(root_ + "a/b/c.txt"));
    EXPECT_TRUE(ensureFolders(root_ + "d\\e\\f.txt"));
    EXPECT_TRUE(fs::is_directory(root_ + "d/e"));
    // An existing path with no new parent to create succeeds, as do paths with no folder part at
    // all.
    EXPECT_TRUE(ensureFolders(root_ + "folder"));
    EXPECT_TRUE(ensureFolders("plain.txt"));
    EXPECT_TRUE(ensureFolders(""));
    EXPECT_FALSE(ensureFolders(root_ + "file.txt/x/y.txt")); // a file stands in the way
    EXPECT_EQ(readAll(root_ + "file.txt"), "old");
}

TEST_F(PathsFolder, AtomicWritesReplaceWholeFiles)
{
    std::string file = root_ + "file.txt";
    // Set before the write so the mode check below shows that replacing the file keeps its
    // permissions.
    chmod(file.c_str(), 0600);
    ASSERT_TRUE(writeFileAtomic(file, std::string("new\0data", 8)));
    EXPECT_EQ(readAll(file), std::string("new\0data", 8));
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(writeFileAtomic(root_ + "fresh.txt", ""));
    EXPECT_EQ(readAll(root_ + "fresh.txt"), "");
    EXPECT_EQ(entries(root_), 3u); // file.txt, folder, fresh.txt

    // A directory cannot be replaced; it stays and nothing is left behind.
    EXPECT_FALSE(writeFileAtomic(root_ + "folder", "x"));
    EXPECT_TRUE(fs::is_directory(root_ + "folder"));
    // A missing parent folder is not created by the write; it just fails.
    EXPECT_FALSE(writeFileAtomic(root_ + "missing/x.txt", "x"));
    EXPECT_EQ(entries(root_), 3u);
}

TEST_F(PathsFolder, CopyNeverTruncates)
{
    std::string file = root_ + "file.txt";
    // Copying a file onto itself must not empty it.
    ASSERT_TRUE(copyFileAtomic(file, file)); // onto itself: the content survives
    EXPECT_EQ(readAll(file), "old");
    ASSERT_TRUE(copyFileAtomic(file, root_ + "copy.txt"));
    EXPECT_EQ(readAll(root_ + "copy.txt"), "old");
    // Neither failed copy touches the existing copy.txt, and no temporary file is left.
    EXPECT_FALSE(copyFileAtomic(root_ + "missing", root_ + "copy.txt"));
    EXPECT_FALSE(copyFileAtomic(root_ + "folder", root_ + "copy.txt"));
    EXPECT_EQ(readAll(root_ + "copy.txt"), "old");
    EXPECT_EQ(entries(root_), 3u);
}
