/*
 * Tests the text form of the settings file: a full write and read round trip of every key, the
 * exact bytes settingsSave writes, the current/default rule of settingCurDef and
 * settingCurDefText, the reader's value conversions, and keyValueParse itself. The Settings
 * fixture replaces the three variable hooks with collectors, so script variables reach the writer
 * from s_testIntegers and s_testStrings, and the reader's declarations are recorded as
 * "name=value" text in s_declaredIntegers and s_declaredStrings. loadFromGameFolder must run
 * before settingsSave, because a load is what fixes the file path. intKeys and curDefKeys map key
 * names to fields independently of the code under test.
 */
#include "base/keyvalue.h"
#include "persist/persist_fixture.h"

#include <cstring>

namespace {

// "ＭＳ ゴシック", "ＭＳ 明朝", "表示"
const char kGothic[] = "\x82l\x82r \x83S\x83V\x83"
                       "b\x83N";
const char kMincho[] = "\x82l\x82r \x96\xBE\x92\xA9";
const char kHyouji[] = "\x95\x5C\x8E\xA6";

// Every plain integer key and the field it must land in: an independent list of the names.
struct IntKey {
    const char *name;
    int32_t *field;
};

// Rebuilt on each call from the addresses inside the global g_settings. Keys needing a conversion
// (CacheMaxSize, SystemActive, AlreadyReadAutoSkip, the text keys and the current/default keys)
// are absent here and are checked separately.
std::vector<IntKey> intKeys()
{
    SystemSettings &s = g_settings;
    return {
        {"StartingSetUp", &s.startingSetUp},
        {"ResolutionWindow", &s.resolutionWindow},
        {"Resolution", &s.resolution},
        {"FullScreen", &s.fullScreen},
        {"ScreenAspect", &s.screenAspect},
        {"FullMode", &s.fullMode},
        {"WindowWidth", &s.windowWidth},
        {"WindowHeight", &s.windowHeight},
        {"WindowChange", &s.windowChange},
        {"WindowMenu", &s.windowMenu},
        {"MenuLock1", &s.menuLock1},
        {"WindowPos", &s.windowPos},
        {"WindowMost", &s.windowMost},
        {"ClientLeft", &s.clientLeft},
        {"ClientTop", &s.clientTop},
        {"CacheAutoSize", &s.cacheAutoSize},
        {"LookaHead", &s.lookaHead},
        {"HardwareVertex", &s.hardwareVertex},
        {"VertexShader", &s.vertexShader},
        {"PixelShader", &s.pixelShader},
        {"Interpolation", &s.interpolation},
        {"TextureMax", &s.textureMax},
        {"TexturePow2", &s.texturePow2},
        {"TextureSquare", &s.textureSquare},
        {"MipMap", &s.mipMap},
        {"ColorMode", &s.colorMode},
        {"ColorBlend", &s.colorBlend},
        {"VSyncWait", &s.vSyncWait},
        {"LimitFPS", &s.limitFps},
        {"MMX", &s.mmx},
        {"SSE", &s.sse},
        {"SSE2", &s.sse2},
        {"Thread", &s.thread},
        {"PowerSaver", &s.powerSaver},
        {"TaskTray", &s.taskTray},
        {"CursorClear", &s.cursorClear},
        {"CursorMove", &s.cursorMove},
        {"EffectSkip", &s.effectSkip},
        {"EffectCancel", &s.effectCancel},
        {"ConfirmSave", &s.confirm[0]},
        {"ConfirmLoad", &s.confirm[1]},
        {"ConfirmQSave", &s.confirm[2]},
        {"ConfirmQLoad", &s.confirm[3]},
        {"ConfirmMove", &s.confirm[4]},
        {"ConfirmDelete", &s.confirm[5]},
        {"ConfirmBack", &s.confirm[6]},
        {"ConfirmNext", &s.confirm[7]},
        {"ConfirmFormat", &s.confirm[8]},
        {"ConfirmReplay", &s.confirm[9]},
        {"ConfirmTitle", &s.confirm[10]},
        {"ConfirmExit", &s.confirm[11]},
        {"MessageClick", &s.messageClick},
        {"AutoChar", &s.autoChar},
        {"PointWait", &s.pointWait},
        {"MessageFade", &s.messageFade},
        {"AlreadyReadSkip", &s.alreadyReadSkip},
        {"AlreadyReadMoment", &s.alreadyReadMoment},
        {"SelectSkipMode", &s.selectSkipMode},
        {"SelectAutoMode", &s.selectAutoMode},
        {"WindowAlpha", &s.windowAlpha},
        {"HardwareSound", &s.hardwareSound},
        {"StreamBufferSize", &s.streamBufferSize},
        {"GlobalFocus", &s.globalFocus},
        {"MasterVolume", &s.masterVolume},
        {"MasterMute", &s.masterMute},
        {"MovieVolume", &s.movieVolume},
        {"MovieMute", &s.movieMute},
        {"BgmVolume", &s.bgmVolume},
        {"BgmMute", &s.bgmMute},
        {"SeVolume", &s.seVolume},
        {"SeMute", &s.seMute},
        {"SysSeVolume", &s.sysSeVolume},
        {"SysSeMute", &s.sysSeMute},
        {"VoVolume", &s.voVolume},
        {"VoMute", &s.voMute},
        {"SysVoVolume", &s.sysVoVolume},
        {"SysVoMute", &s.sysVoMute},
        {"VoiceCancel", &s.voiceCancel},
        {"VoiceWait", &s.voiceWait},
        {"BgmVolDown", &s.bgmVolDown},
        {"BgmMax", &s.bgmMax},
        {"BgmMin", &s.bgmMin},
        {"SeVolDown", &s.seVolDown},
        {"SeMax", &s.seMax},
        {"SeMin", &s.seMin},
        {"FadeVolDown", &s.fadeVolDown},
    };
}

// A key whose field holds a current and a default value; the file keeps only the default, as
// CurDefRule shows.
struct CurDefKey {
    const char *name;
    CurDef *field;
};

std::vector<CurDefKey> curDefKeys()
{
    SystemSettings &s = g_settings;
    return {{"TextSpeed", &s.textSpeed},     {"AutoWait", &s.autoWait},
            {"FontStyle", &s.fontStyle},     {"FontColor1", &s.fontColor[0]},
            {"FontColor2", &s.fontColor[1]}, {"FontColor3", &s.fontColor[2]}};
}

// Fed to the writer by collectTestVariables; both are cleared in SetUp so no test sees another's
// variables.
std::vector<std::pair<std::string, int32_t>> s_testIntegers;
std::vector<std::pair<std::string, std::string>> s_testStrings;
// Record, in call order, each item the reader hands to the declare hooks, for example "s_a=1" or
// "s_name='...'".
std::vector<std::string> s_declaredIntegers, s_declaredStrings;

void collectTestVariables(SettingsVariables &out)
{
    out.integers = s_testIntegers;
    out.strings = s_testStrings;
}

void declareTestInteger(std::string_view item) { s_declaredIntegers.emplace_back(item); }
void declareTestString(std::string_view item) { s_declaredStrings.emplace_back(item); }

class Settings : public PersistTest {
protected:
    // The vectors are cleared before the hooks are installed, so each test starts with no
    // variables and no recorded declarations.
    void SetUp() override
    {
        PersistTest::SetUp();
        s_testIntegers.clear();
        s_testStrings.clear();
        s_declaredIntegers.clear();
        s_declaredStrings.clear();
        g_settingsHooks.collectVariables = collectTestVariables;
        g_settingsHooks.declareInteger = declareTestInteger;
        g_settingsHooks.declareString = declareTestString;
    }

    // Chooses the game folder as the save location (empty marker) and loads.
    void loadFromGameFolder()
    {
        writeFile("save.dat", "");
        // An ASSERT inside this helper returns only from the helper, so a failed load does not
        // stop the calling test by itself.
        ASSERT_TRUE(settingsLoad("maker", "game"));
    }
};

} // namespace

TEST_F(Settings, EveryKeyRoundTrips)
{
    std::vector<IntKey> ints = intKeys();
    // Distinct values 1000 + 7i per key, for example 1000, 1007, 1014, so two keys written or read
    // into each other's fields show up as a mismatch.
    for (size_t i = 0; i < ints.size(); ++i)
        *ints[i].field = 1000 + static_cast<int32_t>(i) * 7;
    std::vector<CurDefKey> curDefs = curDefKeys();
    for (size_t i = 0; i < curDefs.size(); ++i)
        *curDefs[i].field = {-5, 0x10000 + static_cast<int32_t>(i)};
    g_settings.cacheMaxSize = int64_t{4095} << 20; // beyond 32 bits in bytes
    // Only bit 0 is set in these two flag words, the bit the writer keeps; WriterTextIsExact shows
    // bit 1 being dropped.
    g_settings.systemActive = 1;
    g_settings.alreadyReadAutoSkip = 1;
    settingCurDefText(g_settings.fontFile, kMincho, kHyouji);
    settingTextSet(g_settings.cursorFile, "cursor/arrow.ani");
    settingTextSet(g_settings.wallPaper, "image/wall.png");
    g_settings.totalTime = 0x123456;
    int32_t protect[kProtectSlots];
    // Every third slot (0, 3, 6, ...) is protected; protect keeps a copy for the memcmp after the
    // read.
    for (int i = 0; i < kProtectSlots; ++i)
        g_settings.saveProtect[i] = protect[i] = i % 3 == 0;
    s_testIntegers = {{"s_a", 1}, {"s_b", -20}};
    s_testStrings = {{"s_name", kHyouji}};
    std::string text = settingsBuildText();

    // The reset runs before the read so that each restored value can only come from the text.
    settingsReset();
    // false selects the full read, which also restores the protect flags and declares the
    // variables.
    settingsApplyText(text, false);
    for (size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(*ints[i].field, 1000 + static_cast<int32_t>(i) * 7) << ints[i].name;
    for (size_t i = 0; i < curDefs.size(); ++i) {
        EXPECT_EQ(curDefs[i].field->def, 0x10000 + static_cast<int32_t>(i)) << curDefs[i].name;
        EXPECT_EQ(curDefs[i].field->cur, curDefs[i].field->def)
            << curDefs[i].name << ": the default becomes current";
    }
    EXPECT_EQ(g_settings.cacheMaxSize, int64_t{4095} << 20);
    EXPECT_EQ(g_settings.systemActive, 1);
    EXPECT_EQ(g_settings.alreadyReadAutoSkip, 1);
    EXPECT_STREQ(g_settings.fontFile.def, kHyouji);
    EXPECT_STREQ(g_settings.fontFile.cur, kHyouji);
    EXPECT_STREQ(g_settings.cursorFile, "cursor/arrow.ani");
    EXPECT_STREQ(g_settings.wallPaper, "image/wall.png");
    EXPECT_EQ(g_settings.totalTime, 0x123456u);
    EXPECT_EQ(std::memcmp(g_settings.saveProtect, protect, sizeof protect), 0);
    EXPECT_EQ(s_declaredIntegers, (std::vector<std::string>{"s_a=1", "s_b=-20"}));
    EXPECT_EQ(s_declaredStrings,
              (std::vector<std::string>{"s_name='" + std::string(kHyouji) + "'"}));

    // The inheriting reader takes the system values only: no protect flags, no variables.
    settingsReset();
    s_declaredIntegers.clear();
    s_declaredStrings.clear();
    settingsApplyText(text, true);
    // StartingSetUp, the first int key, is still read on the inheriting path.
    EXPECT_EQ(*ints[0].field, 1000);
    // Slot 0 was protected before the reset; the inheriting read leaves it at 0.
    EXPECT_EQ(g_settings.saveProtect[0], 0);
    EXPECT_TRUE(s_declaredIntegers.empty());
    EXPECT_TRUE(s_declaredStrings.empty());
}

TEST_F(Settings, WriterTextIsExact)
{
    g_settings.totalTime = 0x1F;
    g_platform.sleep(5000); // five seconds of play since start-up are added
    // 256 << 20 bytes is written as "CacheMaxSize = 256", a count of 1 << 20 units.
    g_settings.cacheMaxSize = 256 << 20;
    // Current -1 takes the default, and the colour is written in upper-case hex with a 0x prefix.
    settingCurDef(g_settings.fontColor[0], -1, 0xFF8000);
    settingCurDef(g_settings.textSpeed, 5, 40);
    g_settings.systemActive = 3;        // bit 1 is the window state, not a setting
    g_settings.alreadyReadAutoSkip = 3; // bit 1 is the running skip, not a setting
    g_settings.limitFps = 60;
    // The backslash is written as a forward slash: "cur/arrow.ani".
    settingTextSet(g_settings.cursorFile, "cur\\arrow.ani");
    g_settings.saveProtect[0] = 1;
    g_settings.saveProtect[99] = 1;
    // Only "s_" names reach the file; "flag" and "name" are dropped, and list order is kept.
    s_testIntegers = {{"s_flag", 3}, {"flag", 7}, {"s_neg", -2}};
    s_testStrings = {{"s_name", kHyouji}, {"name", "x"}};
    loadFromGameFolder(); // nothing on disk yet: only sets the path (Interpolation 2)
    ASSERT_TRUE(settingsSave());

    // 0x1F plus the five seconds is 0x24, written as hex digits with no prefix; the reader
    // likewise takes "FF" as 255.
    std::string want = "TotalTime = 24";
    const char *keys[] = {
        "StartingSetUp = 1",
        "ResolutionWindow = 1",
        "Resolution = 0",
        "FullScreen = 0",
        "ScreenAspect = 0",
        "FullMode = 3",
        "WindowWidth = 0",
        "WindowHeight = 0",
        "WindowChange = 0",
        "WindowMenu = 1",
        "MenuLock1 = 1",
        "WindowPos = 0",
        "WindowMost = 0",
        "ClientLeft = 0",
        "ClientTop = 0",
        "CacheAutoSize = 1",
        "CacheMaxSize = 256",
        "LookaHead = 1",
        "HardwareVertex = 1",
        "VertexShader = 1",
        "PixelShader = 1",
        "Interpolation = 2",
        "TextureMax = -1",
        "TexturePow2 = 0",
        "TextureSquare = 0",
        "MipMap = 1",
        "ColorMode = 0",
        "ColorBlend = 1",
        "VSyncWait = 2",
        "LimitFPS = 60",
        "MMX = 1",
        "SSE = 1",
        "SSE2 = 1",
        "Thread = 1",
        "PowerSaver = 1",
        "TaskTray = 0",
        "SystemActive = 1",
        "CursorClear = 5000",
        "CursorMove = 1",
        "EffectSkip = 0",
        "EffectCancel = 1",
        "ConfirmSave = 1",
        "ConfirmLoad = 1",
        "ConfirmQSave = 1",
        "ConfirmQLoad = 1",
        "ConfirmMove = 0",
        "ConfirmDelete = 1",
        "ConfirmBack = 1",
        "ConfirmNext = 1",
        "ConfirmFormat = 1",
        "ConfirmReplay = 1",
        "ConfirmTitle = 1",
        "ConfirmExit = 1",
        "TextSpeed = 40",
        "MessageClick = 1",
        "AutoWait = 500",
        "AutoChar = 50",
        "PointWait = 4",
        "MessageFade = 1",
        "AlreadyReadSkip = 0",
        "AlreadyReadAutoSkip = 1",
        "AlreadyReadMoment = 0",
        "SelectSkipMode = 0",
        "SelectAutoMode = 0",
        ("FontFile = \x82l\x82r \x83S\x83V\x83"
         "b\x83N"),
        "FontStyle = 30",
        "FontColor1 = 0xFF8000",
        "FontColor2 = 0xFFFFFF",
        "FontColor3 = 0x0",
        "WindowAlpha = 80",
        "HardwareSound = 0",
        "StreamBufferSize = 64",
        "GlobalFocus = 1",
        "MasterVolume = 80",
        "MasterMute = 1",
        "MovieVolume = 80",
        "MovieMute = 1",
        "BgmVolume = 80",
        "BgmMute = 1",
        "SeVolume = 80",
        "SeMute = 1",
        "SysSeVolume = 80",
        "SysSeMute = 1",
        "VoVolume = 80",
        "VoMute = 1",
        "SysVoVolume = 80",
        "SysVoMute = 1",
        "VoiceCancel = 0",
        "VoiceWait = 1",
        "BgmVolDown = 1",
        "BgmMax = 30",
        "BgmMin = 15",
        "SeVolDown = 1",
        "SeMax = 100",
        "SeMin = 50",
        "FadeVolDown = 250",
    };
    // Every line after the first is introduced by CRLF, so the text has no leading blank line.
    for (const char *line : keys)
        want += std::string("\r\n") + line;
    // WallPaper keeps an empty value; saveProtect uses no spaces around "=" and ends each entry
    // with a comma.
    want += "\r\nCursorFile = cur/arrow.ani\r\nWallPaper = \r\nsaveProtect=1,";
    // Slots 1 through 98 are unprotected, so 98 zeros sit between the two protected slots 0 and
    // 99.
    for (int i = 1; i < 99; ++i)
        want += "0,";
    // Only the String line quotes its values, in single quotes, and the file ends with CRLF.
    want += "1,\r\nInteger=s_flag=3,s_neg=-2,\r\nString=s_name='" + std::string(kHyouji) + "',\r\n";
    EXPECT_EQ(readContainer("save/setting.dat"), want);
}

TEST_F(Settings, CurDefRule)
{
    struct {
        int32_t cur, def;
        CurDef want;
    } cases[] = {
        {5, 40, {5, 40}},   // both given
        {-1, 40, {40, 40}}, // current below 0 takes the default
        {7, -1, {7, 20}},   // default below 0 keeps the default
        {-1, -1, {20, 20}}, {0, 0, {0, 0}},
    };
    for (auto &c : cases) {
        // Each case starts from cur 11 and def 20, so the expected 20s show where the default was
        // kept or copied.
        CurDef value{11, 20};
        settingCurDef(value, c.cur, c.def);
        EXPECT_EQ(value.cur, c.want.cur) << c.cur << "," << c.def;
        EXPECT_EQ(value.def, c.want.def) << c.cur << "," << c.def;
    }
    EXPECT_STREQ(g_settings.fontFile.cur, kGothic); // the start value
    CurDefText face{};
    // An empty current text takes the default, as -1 does for numbers.
    settingCurDefText(face, "", kMincho);
    EXPECT_STREQ(face.cur, kMincho);
    // An empty default text leaves the previous default in place.
    settingCurDefText(face, kHyouji, "");
    EXPECT_STREQ(face.cur, kHyouji);
    EXPECT_STREQ(face.def, kMincho);

    // A long text is cut at a character boundary, never inside a double-byte character.
    std::string longFace = "ab"; // 2 + 2k bytes: 259 would split a character
    while (longFace.size() < kSettingTextBytes + 10)
        longFace += kHyouji;
    settingTextSet(face.cur, longFace);
    // "ab" plus two-byte pairs gives even lengths only, so the longest piece fitting
    // kSettingTextBytes - 1 bytes would end inside a pair; the cut falls one byte earlier.
    EXPECT_EQ(std::strlen(face.cur), kSettingTextBytes - 2);

    // Speed 5 now, 40 by default: the file keeps 40, and the next run starts with 40.
    loadFromGameFolder();
    settingCurDef(g_settings.textSpeed, 5, 40);
    ASSERT_TRUE(settingsSave());
    settingsReset();
    // After the reset, current is back at the start value 20, so the 40 seen next comes from the
    // file.
    EXPECT_EQ(g_settings.textSpeed.cur, 20);
    loadFromGameFolder();
    EXPECT_EQ(g_settings.textSpeed.cur, 40);
    EXPECT_EQ(g_settings.textSpeed.def, 40);
}

TEST_F(Settings, ReaderConversions)
{
    // The lines exercise these conversions: hex TotalTime, CacheMaxSize in 1 << 20 units, the
    // colour prefix, the OR-ed flag, LimitFPS, text cut at a comma, an unknown key, a short
    // protect list and an empty variable entry.
    std::string text = "TotalTime = FF\r\n"
                       "CacheMaxSize = 256\r\n"
                       "FontColor1 = 0xff8000\r\n"
                       "FontColor2 = 1\r\n"
                       "SystemActive = 1\r\n"
                       "LimitFPS = 60\r\n"
                       "FontFile = \x82l\x82r \x96\xBE\x92\xA9,ignored\r\n"
                       "Unknown = 5\r\n"
                       "saveProtect=1,0,1\r\n"
                       "Integer=s_flag=3,,s_x=1,\r\n"
                       "MasterVolume = 55"; // no line feed: not taken
    g_settings.systemActive = 2;            // the window is active
    g_settings.saveProtect[5] = 1;
    settingsApplyText(text, false);
    EXPECT_EQ(g_settings.totalTime, 255u);
    // 256 << 20 = 268435456.
    EXPECT_EQ(g_settings.cacheMaxSize, 268435456);
    EXPECT_EQ(g_settings.fontColor[0].cur, 0xFF8000);
    EXPECT_EQ(g_settings.fontColor[1].def, 0); // too short for "0x": no digits
    EXPECT_EQ(g_settings.systemActive, 3);     // OR-ed into the flag word
    // LimitFPS 60 gives 50/3, which is 1000/60 in lowest terms.
    EXPECT_EQ(g_settings.frameIntervalNumerator, 50);
    EXPECT_EQ(g_settings.frameIntervalDenominator, 3);
    // Only the part before the comma is taken as the font face.
    EXPECT_STREQ(g_settings.fontFile.cur, kMincho);
    EXPECT_EQ(g_settings.saveProtect[0], 1);
    EXPECT_EQ(g_settings.saveProtect[1], 0);
    EXPECT_EQ(g_settings.saveProtect[2], 1);
    EXPECT_EQ(g_settings.saveProtect[5], 1); // entries beyond the list keep their values
    // The unterminated last line is skipped, so the start value 80 remains.
    EXPECT_EQ(g_settings.masterVolume, 80);
    // The empty entry between the commas declares nothing.
    EXPECT_EQ(s_declaredIntegers, (std::vector<std::string>{"s_flag=3", "s_x=1"}));
}

TEST(KeyValue, Parse)
{
    // Keys are trimmed of spaces and tabs; values are split at commas after the leading whitespace
    // goes, so "a " and " b " keep their inner spaces, and a trailing comma yields a final empty
    // value.
    std::string text = " Key One = a , b ,\r\n"
                       "no equals sign\r\n"
                       "\x95\x5C=\x8E\xA6=x\r\n" // 表 = 示=x: the first "=" splits
                       "Empty =\r\n"
                       "\tTabbed\t=\t1\t\r\n"
                       "Last = not terminated";
    std::vector<KeyValue> entries = keyValueParse(text);
    // The line without "=" and the unterminated last line are dropped, leaving four entries.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "Key One");
    EXPECT_EQ(entries[0].values, (std::vector<std::string>{"a ", " b ", ""}));
    EXPECT_EQ(entries[1].key, "\x95\x5C");
    EXPECT_EQ(entries[1].values, (std::vector<std::string>{"\x8E\xA6=x"}));
    EXPECT_EQ(entries[2].values, (std::vector<std::string>{""}));
    EXPECT_EQ(entries[3].key, "Tabbed");
    EXPECT_EQ(keyValueFind(entries, "Last"), nullptr);

    // Later duplicates win; oversized keys and values are cut at character boundaries.
    std::string big(kValueMaxBytes - 1, 'v');
    big += "\x95\x5C";
    // "\n" line ends are accepted as well as "\r\n"; both "k" entries are kept and keyValueFind
    // returns the later one.
    entries = keyValueParse("k=1\nk=2\n" + std::string(300, 'K') + "=" + big + "\n");
    EXPECT_EQ(keyValueFind(entries, "k")->values[0], "2");
    EXPECT_EQ(entries[2].key.size(), kKeyMaxBytes);
    // The value is kValueMaxBytes - 1 single bytes followed by a two-byte character; the whole
    // pair is dropped rather than split, leaving kValueMaxBytes - 1 bytes.
    EXPECT_EQ(entries[2].values[0].size(), kValueMaxBytes - 1);
}
