/*
 * Gives each test a private game directory. TempGameDir makes a unique temporary directory and
 * switches the process working directory into it. Its destructor switches back and deletes the
 * directory. The write helpers pack a name-to-content map into script.dat or arcN.dat inside it.
 */
#include "support/test_game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

TempGameDir::TempGameDir()
{
    std::string pattern = (fs::temp_directory_path() / "tsz-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern then holds the created path.
    char *made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    m_path = pattern;
    // The old directory is saved before switching, so the destructor can return to it.
    m_previous = fs::current_path().string();
    fs::current_path(m_path);
}

TempGameDir::~TempGameDir()
{
    std::error_code ec;
    // The error_code overloads keep the destructor from throwing when the restore or removal
    // fails.
    fs::current_path(m_previous, ec);
    fs::remove_all(m_path, ec);
}

void TempGameDir::write(const std::string &relative, const std::string &bytes) const
{
    fs::path p = fs::path(m_path) / relative;
    // Creates any missing parent directories, so nested relative paths can be written.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempGameDir::read(const std::string &relative) const
{
    std::ifstream in(fs::path(m_path) / relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeScriptDat(const TempGameDir &dir, const std::map<std::string, std::string> &scripts,
                    bool magic)
{
    std::vector<PackItem> items;
    // std::map iterates in key order, so items are packed sorted by path.
    for (const auto &[path, text] : scripts)
        items.push_back({path, text});
    dir.write("script.dat", packScriptDat(items, magic));
}

void writeArchive(const TempGameDir &dir, int n, const std::map<std::string, std::string> &files,
                  PackMode mode, bool magic)
{
    std::vector<PackItem> items;
    for (const auto &[path, bytes] : files)
        items.push_back({path, bytes});
    // n picks the archive name, e.g. n = 2 writes arc2.dat.
    dir.write("arc" + std::to_string(n) + ".dat", packArchive(items, mode, magic));
}
