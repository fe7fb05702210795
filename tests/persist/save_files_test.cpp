#include "persist/persist_fixture.h"

#include <atomic>
#include <chrono>
#include <map>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// " の読み込みに失敗しました", " の保存に失敗しました", " が存在しなくなっています"
const std::string kLoadFailed = "\x20\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s"
                                "\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
const std::string kScriptGone = "\x20\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xC8\x82\xAD\x82\xC8\x82"
                                "\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

using SaveFiles = PersistTest;

} // namespace

TEST_F(SaveFiles, MarkerChoosesTheBase)
{
    struct {
        const char *marker; // path of the marker, nullptr for none
        const char *content;
        bool documents; // base is the documents path
    } cases[] = {
        {"save.dat", "", false},
        {"save.dat", "1", true},
        {"save/save.dat", "", false},
        {"save/save.dat", "1", true},
    };
    for (auto &c : cases) {
        fs::remove_all("save");
        fs::remove("save.dat");
        writeFile(c.marker, c.content);
        settingsReset();
        ASSERT_TRUE(settingsLoad("maker", "\x95\x5C")); // 表: converted for the file system
        std::string base = c.documents ? documents() + "/maker/\xE8\xA1\xA8/" : "";
        EXPECT_EQ(settingsPath(), base + "save/setting.dat") << c.marker << c.content;
        EXPECT_EQ(settingsSaveFolder(), base + "save/");
    }
    EXPECT_TRUE(g_boxes.empty()) << "a marker means no question";
}

TEST_F(SaveFiles, FirstStartAsksThePlayer)
{
    using A = BoxAnswer;
    struct {
        std::vector<BoxAnswer> answers;
        bool chosen;
        const char *marker; // expected content of save.dat, nullptr: not written
        bool documents;
        size_t boxes;
    } cases[] = {
        {{A::Cancel}, false, nullptr, false, 1},
        {{A::Yes, A::Yes}, true, "1", true, 2},
        {{A::No, A::Yes}, true, "", false, 2},
        {{A::Yes, A::No, A::No, A::Yes}, true, "", false, 4}, // back to the first question
        {{A::No, A::No, A::Cancel}, false, nullptr, false, 3},
    };
    for (auto &c : cases) {
        fs::remove("save.dat");
        fs::remove_all("save");
        g_boxes.clear();
        g_answers.assign(c.answers.begin(), c.answers.end());
        settingsReset();
        EXPECT_EQ(settingsLoad("maker", "game"), c.chosen);
        EXPECT_EQ(g_boxes.size(), c.boxes);
        for (const RecordedBox &box : g_boxes)
            EXPECT_EQ(box.title, "Confirm");
        if (c.marker) {
            EXPECT_EQ(readFile("save.dat"), c.marker);
            EXPECT_EQ(settingsPath(), (c.documents ? documents() + "/maker/game/" : std::string()) +
                                          "save/setting.dat");
        } else {
            EXPECT_FALSE(fs::exists("save.dat")) << "cancel writes nothing";
            EXPECT_FALSE(fs::exists("save"));
            EXPECT_EQ(settingsPath(), "");
            settingsShutdown(); // no settings path: nothing written at exit either
            EXPECT_FALSE(fs::exists("save"));
        }
    }
    // The second question names the folder the saves will go to.
    g_boxes.clear();
    fs::remove("save.dat");
    g_answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    ASSERT_TRUE(settingsLoad("maker", "game"));
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].kind, BoxKind::ConfirmCancel);
    EXPECT_EQ(g_boxes[1].kind, BoxKind::Confirm);
    EXPECT_NE(g_boxes[1].text.find(documents() + "/maker/game/"), std::string::npos);
}

TEST_F(SaveFiles, HeadlessNoAnswerEndsInsteadOfLooping)
{
    PlatformConfig config;
    config.headless = true;
    config.headlessAnswer = BoxAnswer::No;
    platformInit(config);
    EXPECT_FALSE(settingsLoad("maker", "game"));
    EXPECT_FALSE(fs::exists("save.dat"));
}

TEST_F(SaveFiles, SaveDirOverride)
{
    g_launch.saveDir = (root_ / "elsewhere").string();
    ASSERT_TRUE(settingsLoad("maker", "game"));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(settingsPath(), g_launch.saveDir + "/save/setting.dat");
    EXPECT_FALSE(fs::exists("save.dat"));
    settingsShutdown(); // teardown writes once a path is set
    EXPECT_TRUE(fs::exists(g_launch.saveDir + "/save/setting.dat"));
}

TEST_F(SaveFiles, DamagedSettingsAreReportedAndChangeNothing)
{
    std::string good = container("MasterVolume = 10\r\n");
    std::string huge(kContainerMaxFileBytes + 1, 'x');
    std::string lengthLies = good;
    lengthLies[0] = static_cast<char>(lengthLies[0] + 1);
    std::string giantClaim = good;
    giantClaim[3] = '\x7F';
    struct {
        const char *what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"length only", good.substr(0, 4)},
        {"truncated", good.substr(0, good.size() - 3)},
        {"garbage", "\x10\0\0\0garbage-not-zlib"},
        {"stored length differs", lengthLies},
        {"absurd stored length", giantClaim},
        {"oversized", huge},
    };
    writeFile("save.dat", "");
    for (auto &c : cases) {
        writeFile("save/setting.dat", c.file);
        settingsReset();
        g_settings.masterVolume = 42;
        g_boxes.clear();
        ASSERT_TRUE(settingsLoad("m", "g")) << c.what;
        EXPECT_EQ(g_settings.masterVolume, 42) << c.what;
        EXPECT_EQ(g_settings.interpolation, 0) << c.what << ": a damaged file is not a missing one";
        EXPECT_EQ(reports(), (std::vector<std::string>{"save/setting.dat" + kLoadFailed}))
            << c.what;
    }
    writeFile("save/setting.dat", good);
    ASSERT_TRUE(settingsLoad("m", "g"));
    EXPECT_EQ(g_settings.masterVolume, 10);
}

TEST_F(SaveFiles, FailedWriteKeepsTheOldFile)
{
    writeFile("save.dat", "");
    ASSERT_TRUE(settingsLoad("m", "g"));
    g_settings.masterVolume = 11;
    ASSERT_TRUE(settingsSave());
    std::string before = readFile("save/setting.dat");

    // The temporary file cannot be created (no file descriptor is left): the write fails, the
    // old file stays whole.
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    g_settings.masterVolume = 12;
    g_boxes.clear();
    bool saved12 = settingsSave();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(saved12);
    EXPECT_EQ(readFile("save/setting.dat"), before);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].rfind("saveDataZlib\nsave/setting.dat ", 0), 0u) << reports()[0];

    // Writing again once the obstacle is gone replaces it and leaves no temporary file.
    EXPECT_TRUE(settingsSave());
    EXPECT_EQ(std::distance(fs::directory_iterator("save"), fs::directory_iterator()), 1);
    settingsReset();
    ASSERT_TRUE(settingsLoad("m", "g"));
    EXPECT_EQ(g_settings.masterVolume, 12);
}

TEST_F(SaveFiles, WritersSharingAFolderDoNotDisturbEachOther)
{
    // Two writers of one file at once, as two copies of a game sharing a save folder are;
    // each write must land whole, whichever comes last.
    fs::create_directories("save");
    std::atomic<int> failures{0};
    auto writer = [&](char fill) {
        std::string data(4096, fill), error;
        for (int i = 0; i < 300; ++i)
            if (!persistWriteFileAtomic("save/setting.dat", data, error))
                ++failures;
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    std::string last = readFile("save/setting.dat");
    EXPECT_TRUE(last == std::string(4096, 'a') || last == std::string(4096, 'b'));
    EXPECT_EQ(std::distance(fs::directory_iterator("save"), fs::directory_iterator()), 1);
}

TEST_F(SaveFiles, StaleTemporariesAreRemovedWhenTheSaveFolderOpens)
{
    using namespace std::chrono_literals;
    const std::string self = std::to_string(getpid());
    const std::string gone = "2147483646"; // above any process id the kernel hands out
    struct {
        std::string name;
        std::chrono::seconds age;
        bool kept;
    } cases[] = {
        {"setting.dat." + gone + "-1.tmp", 120s, false}, // its writer was killed
        {"save003.dat." + gone + "-7.tmp", 120s, false},
        {"already.dat." + gone + "-2.tmp", 5s, true},     // may be a writer we cannot see
        {"setting.dat." + self + "-3.tmp", 120s, true},   // its writer still runs
        {"setting.dat." + self + "-4.tmp", 3600s, false}, // too old to be a write in progress
        {"setting.dat.tmp", 3600s, true},                 // not our pattern
        {"notes.1-x.tmp", 3600s, true},
        {"save001.dat", 3600s, true},
    };
    writeFile("save.dat", "");
    for (const auto &c : cases) {
        writeFile("save/" + c.name, "x");
        fs::last_write_time("save/" + c.name, fs::file_time_type::clock::now() - c.age);
    }
    fs::create_directories("save/folder.1-1.tmp");
    fs::last_write_time("save/folder.1-1.tmp", fs::file_time_type::clock::now() - 3600s);
    ASSERT_TRUE(settingsLoad("m", "g"));
    for (const auto &c : cases)
        EXPECT_EQ(fs::exists("save/" + c.name), c.kept) << c.name;
    EXPECT_TRUE(fs::is_directory("save/folder.1-1.tmp"));
}

TEST(Container, Format)
{
    std::string file;
    ASSERT_TRUE(containerEncode("abc", file));
    EXPECT_EQ(file.substr(0, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(static_cast<unsigned char>(file[4]), 0x78); // zlib header
    EXPECT_EQ(static_cast<unsigned char>(file[5]), 0xDA); // level 9
    std::string text;
    ASSERT_TRUE(containerDecode(file, text));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(containerEncode("", file));
    ASSERT_TRUE(containerDecode(file, text));
    EXPECT_EQ(text, "");
}

namespace {

// A stand-in for the script module's already-read store.
std::map<ScriptKey, std::vector<uint8_t>> s_store;
std::vector<ScriptKey> s_order;

void snapshotStore(std::vector<AlreadyScript> &scripts)
{
    for (ScriptKey key : s_order)
        scripts.push_back({key, s_store[key]});
}

void restoreStore(const std::vector<AlreadyScript> &scripts)
{
    for (const AlreadyScript &script : scripts)
        s_store[script.key] = script.flags;
}

} // namespace

TEST_F(SaveFiles, AlreadyRead)
{
    g_alreadyReadHooks = {snapshotStore, restoreStore};
    s_order = {32, 0xFFFFFFFFFFFFFFFFull, 7};
    s_store = {{32, {1, 1, 1}}, {0xFFFFFFFFFFFFFFFFull, {0, 1}}, {7, {}}};
    writeFile("save.dat", "");
    ASSERT_TRUE(settingsLoad("m", "g")); // no already.dat yet: nothing changes, nothing reported
    EXPECT_TRUE(reports().empty());
    ASSERT_TRUE(alreadySave());
    EXPECT_EQ(readContainer("save/already.dat"), "S10=111\r\nSFVVVVVVVVVVVV=01\r\nS7=\r\n");

    // Scripts changed since: one gained a paragraph, one is gone, one is new.
    s_order = {32, 7, 99};
    s_store = {{32, {0, 0, 0, 0}}, {7, {0}}, {99, {0, 0}}};
    g_boxes.clear();
    settingsReset();
    ASSERT_TRUE(settingsLoad("m", "g"));
    EXPECT_EQ(s_store[32], (std::vector<uint8_t>{1, 1, 1, 0})); // the new paragraph stays unread
    EXPECT_EQ(s_store[7], (std::vector<uint8_t>{0}));
    EXPECT_EQ(s_store[99], (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(reports(), (std::vector<std::string>{"FVVVVVVVVVVVV" + kScriptGone}));

    // Extra digits are ignored; lines that are not "S<key>=" are skipped.
    std::vector<AlreadyScript> scripts = {{7, {0, 0}}};
    alreadyApplyText("junk\r\nS7=1101\r\n=\r\nS7", scripts);
    EXPECT_EQ(scripts[0].flags, (std::vector<uint8_t>{1, 1}));

    // A damaged already.dat is reported and leaves the flags alone.
    writeFile("save/already.dat", "\x05\0\0\0nonsense");
    s_store[32] = {0, 0, 0, 0};
    g_boxes.clear();
    settingsReset();
    ASSERT_TRUE(settingsLoad("m", "g"));
    EXPECT_EQ(s_store[32], (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(reports(), (std::vector<std::string>{"save/already.dat" + kLoadFailed}));
}
