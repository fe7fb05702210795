// The settings-inheritance step: the games whose settings a new save folder can take over
// (every ".../save/setting.dat" below the maker's folder, nested folders included, hidden
// folders and look-alike files left out), and what loadSetting does with the player's choice.

#include "persist/save_location.h"
#include "persist_fixture.h"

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

namespace {

// The step as loadSetting runs it for a new documents save folder, with a window that answers
// as told and remembers what it was offered.

std::vector<std::string> s_offered;
std::string s_choice;
bool s_end = false;
int s_windows = 0;

std::string fakeWindow(const std::vector<std::string> &candidates, bool &endRun)
{
    ++s_windows;
    s_offered = candidates;
    endRun = s_end;
    return s_choice;
}

class InheritStep : public PersistTest {
protected:
    void SetUp() override
    {
        PersistTest::SetUp();
        saveLocationSetInheritWindow(fakeWindow);
        s_offered.clear();
        s_choice.clear();
        s_end = false;
        s_windows = 0;
        writeFile("save.dat", "1"); // the documents folder
        writeFile(documents() + "/maker/other/save/setting.dat",
                  container("TotalTime = 1F4\r\nMasterVolume = 10\r\n"));
    }
    void TearDown() override
    {
        saveLocationSetInheritWindow(nullptr);
        PersistTest::TearDown();
    }
};

TEST_F(InheritStep, ChosenGameGivesItsSystemValuesAndTheFileIsWrittenAtOnce)
{
    s_choice = "other";
    ASSERT_TRUE(settingsLoad("maker", "game"));
    EXPECT_EQ(s_offered, (std::vector<std::string>{"other"}));
    EXPECT_EQ(g_settings.masterVolume, 10);
    std::string written = readContainer(documents() + "/maker/game/save/setting.dat");
    EXPECT_NE(written.find("MasterVolume = 10"), std::string::npos) << written;
    EXPECT_EQ(written.find("TotalTime = 1F4"), std::string::npos) << "play time starts at 0";

    // Once the game has its own file the step never runs again.
    settingsReset();
    ASSERT_TRUE(settingsLoad("maker", "game"));
    EXPECT_EQ(s_windows, 1);
}

TEST_F(InheritStep, EndingInTheWindowReadsNothing)
{
    s_end = true;
    EXPECT_FALSE(settingsLoad("maker", "game"));
    EXPECT_FALSE(std::filesystem::exists(documents() + "/maker/game/save/setting.dat"));
    EXPECT_NE(g_settings.masterVolume, 10);
}

TEST_F(InheritStep, NoChoiceKeepsTheStartValuesAndGameFolderSavesNeverAsk)
{
    ASSERT_TRUE(settingsLoad("maker", "game"));
    EXPECT_EQ(s_windows, 1);
    EXPECT_NE(g_settings.masterVolume, 10);

    writeFile("save.dat", ""); // the game folder
    settingsReset();
    ASSERT_TRUE(settingsLoad("maker", "third"));
    EXPECT_EQ(s_windows, 1);
}

} // namespace
