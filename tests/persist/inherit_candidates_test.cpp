// The games whose settings a new save folder can take over: every ".../save/setting.dat" below
// the maker's folder, nested folders included, hidden folders and look-alike files left out.

#include "persist/save_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(InheritCandidates, FindsEverySaveFolderBelowTheParent)
{
    fs::path parent =
        fs::temp_directory_path() /
        ("tsz_inherit_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(parent);
    auto touch = [&](const std::string &relative) {
        fs::path p = parent / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    };
    touch("Other/save/setting.dat");
    touch("Series/Two/save/setting.dat"); // nested: the name keeps its folders
    touch(".hidden/save/setting.dat");    // never entered
    touch("Loose/setting.dat");           // not in a save folder
    touch("Near/save/oldsetting.dat");    // ends like it, but is another file
    touch("Other/save/Thumbs.db");
    fs::create_directories(parent / "Empty/save");
    fs::create_directories(parent / "Dir/save/setting.dat"); // a folder of that name
    std::vector<std::string> names = saveLocationInheritCandidates(parent.string() + "/");
    EXPECT_EQ(names, (std::vector<std::string>{"Other", "Series/Two"}));
    EXPECT_TRUE(saveLocationInheritCandidates((parent / "missing").string()).empty());
    fs::remove_all(parent);
}

} // namespace
