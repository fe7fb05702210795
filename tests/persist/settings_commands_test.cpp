/*
 * Runs the script-side settings commands through runNative against the global settings,
 * interpreter and variable state. Each test checks the stored value, the clamping, the calls to
 * the sound hook, the argument-count reports and the load and save flow. The fixture resets
 * variables and interpreter state around every test and installs countSound as the applySound
 * hook, so s_soundApplied counts how often a command applied sound settings. Getter results are
 * read back from g_vars.integers, because a "%0" or "%1" argument names the destination variable,
 * and error text is read back through reports().
 */
#include "app/modules.h"
#include "base/command_decls.h"
#include "persist/persist_fixture.h"
#include "runtime/interpreter.h"
#include "runtime/variables.h"

#include <cstring>

namespace {

// "引数の数が不正です"
const char kBadArgCount[] = "\x88\xF8\x90\x94\x82\xCC\x90\x94\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7";

// Passes the argument text with its byte length from strlen, so args must be NUL-terminated and
// the length excludes the terminator; an empty string gives a zero-length argument list.
void run(CommandBody body, const char *args)
{
    runNative(body, args, static_cast<int>(std::strlen(args)));
}

// Reset in SetUp and again before each table case, so each expectation sees only the calls made by
// one command.
int s_soundApplied = 0;
void countSound() { ++s_soundApplied; }

class SettingsCommands : public PersistTest {
protected:
    // applySound is assigned after connectModuleHooks, so countSound is the hook in force whatever
    // that call installs.
    void SetUp() override
    {
        PersistTest::SetUp();
        switchToNative();
        variablesReset();
        g_interp = InterpreterState{};
        s_soundApplied = 0;
        connectModuleHooks(); // the script variables behind setting.dat's "s_" names
        g_settingsHooks.applySound = countSound;
    }
    // Variables and interpreter state are cleared before the base teardown so nothing carries into
    // the next test.
    void TearDown() override
    {
        variablesReset();
        g_interp = InterpreterState{};
        PersistTest::TearDown();
    }
};

} // namespace

TEST_F(SettingsCommands, GettersAndSetters)
{
    // stored differs from input where the setter normalises: EffectCancel "5" keeps 1, PointWait
    // "300" keeps 44 and MessageFade "-1" keeps 1. sound marks the setters expected to call
    // applySound exactly once.
    struct {
        CommandBody set, get;
        int32_t *field;
        const char *input;
        int32_t stored;
        bool sound;
    } cases[] = {
        {cmd_setEffectSkip, cmd_getEffectSkip, &g_settings.effectSkip, "7", 7, false},
        {cmd_setEffectCancel, cmd_getEffectCancel, &g_settings.effectCancel, "5", 1, false},
        {cmd_setEffectCancel, cmd_getEffectCancel, &g_settings.effectCancel, "0", 0, false},
        {cmd_setPointWait, cmd_getPointWait, &g_settings.pointWait, "300", 44, false},
        {cmd_setMessageClick, cmd_getMessageClick, &g_settings.messageClick, "0", 0, false},
        {cmd_setMessageFade, cmd_getMessageFade, &g_settings.messageFade, "-1", 1, false},
        {cmd_setAlreadyReadSkip, cmd_getAlreadyReadSkip, &g_settings.alreadyReadSkip, "2", 1,
         false},
        {cmd_setAlreadyReadAutoSkip, cmd_getAlreadyReadAutoSkip, &g_settings.alreadyReadAutoSkip,
         "9", 1, false},
        {cmd_setAlreadyReadMoment, cmd_getAlreadyReadMoment, &g_settings.alreadyReadMoment, "1", 1,
         false},
        {cmd_setSelectSkipMode, cmd_getSelectSkipMode, &g_settings.selectSkipMode, "3", 1, false},
        {cmd_setSelectAutoMode, cmd_getSelectAutoMode, &g_settings.selectAutoMode, "4", 1, false},
        {cmd_setMasterVolume, cmd_getMasterVolume, &g_settings.masterVolume, "55", 55, true},
        {cmd_setMasterMute, cmd_getMasterMute, &g_settings.masterMute, "0", 0, true},
        {cmd_setBgmVolume, cmd_getBgmVolume, &g_settings.bgmVolume, "10", 10, true},
        {cmd_setBgmMute, cmd_getBgmMute, &g_settings.bgmMute, "0", 0, true},
        {cmd_setSeVolume, cmd_getSeVolume, &g_settings.seVolume, "11", 11, true},
        {cmd_setSeMute, cmd_getSeMute, &g_settings.seMute, "0", 0, true},
        {cmd_setSysSeVolume, cmd_getSysSeVolume, &g_settings.sysSeVolume, "12", 12, true},
        {cmd_setSysSeMute, cmd_getSysSeMute, &g_settings.sysSeMute, "0", 0, true},
        {cmd_setVoVolume, cmd_getVoVolume, &g_settings.voVolume, "13", 13, true},
        {cmd_setVoMute, cmd_getVoMute, &g_settings.voMute, "0", 0, true},
        {cmd_setSysVoVolume, cmd_getSysVoVolume, &g_settings.sysVoVolume, "14", 14, true},
        {cmd_setSysVoMute, cmd_getSysVoMute, &g_settings.sysVoMute, "0", 0, true},
        {cmd_setVoiceCancel, cmd_getVoiceCancel, &g_settings.voiceCancel, "6", 1, false},
        {cmd_setVoiceWait, cmd_getVoiceWait, &g_settings.voiceWait, "0", 0, false},
        {cmd_setBgmVolDown, cmd_getBgmVolDown, &g_settings.bgmVolDown, "0", 0, false},
        {cmd_setSeVolDown, cmd_getSeVolDown, &g_settings.seVolDown, "0", 0, false},
    };
    for (auto &c : cases) {
        s_soundApplied = 0;
        *c.field = 99;
        // The field was set to 99 first, so a setter that stores nothing fails the next check
        // instead of passing on a leftover value.
        run(c.set, c.input);
        EXPECT_EQ(*c.field, c.stored) << commandName();
        EXPECT_EQ(s_soundApplied, c.sound ? 1 : 0) << commandName();
        // Sentinel value: a getter that writes nothing leaves -12345, which matches no stored
        // value in the table.
        g_vars.integers[0] = -12345;
        run(c.get, "%0");
        EXPECT_EQ(g_vars.integers[0], c.stored) << commandName();
    }
    // None of the valid calls in the table may raise a report.
    EXPECT_TRUE(reports().empty());

    // The auto-skip getter returns the whole value, including the running-skip bit.
    g_settings.alreadyReadAutoSkip = 3;
    run(cmd_getAlreadyReadAutoSkip, "%0");
    EXPECT_EQ(g_vars.integers[0], 3);

    // Both values are set by one command, the first argument going to bgmMin.
    run(cmd_setBgmMinMax, "5, 60");
    EXPECT_EQ(g_settings.bgmMin, 5);
    EXPECT_EQ(g_settings.bgmMax, 60);
}

TEST_F(SettingsCommands, ConfirmFlagsWrapAtSixteen)
{
    // Arguments are (value, index): index 17 wraps to 17 mod 16 = 1, so only confirm[1] is cleared
    // and confirm[0] keeps its start value 1.
    run(cmd_setConfirmDialog, "0, 17");
    EXPECT_EQ(g_settings.confirm[1], 0); // ConfirmLoad
    EXPECT_EQ(g_settings.confirm[0], 1);
    // The getter takes (index, destination), so this reads confirm[1] into variable 0.
    run(cmd_getConfirmDialog, "1, %0");
    EXPECT_EQ(g_vars.integers[0], 0);
    run(cmd_setConfirmDialog, "5, 15"); // beyond the file's twelve, reachable by commands
    // Index -1 wraps to 15, the slot the previous call set; the value 5 was stored as 1.
    run(cmd_getConfirmDialog, "-1, %1");
    EXPECT_EQ(g_vars.integers[1], 1);
    EXPECT_EQ(g_settings.confirm[15], 1);
}

TEST_F(SettingsCommands, WrongArgumentCountsAreReported)
{
    struct {
        CommandBody body;
        const char *args, *name;
    } cases[] = {
        {cmd_setMasterVolume, "1, 2", "setMasterVolume"},
        {cmd_getMasterVolume, "", "getMasterVolume"},
        {cmd_setConfirmDialog, "1", "setConfirmDialog"},
        {cmd_loadSetting, "\"a\"", "loadSetting"},
        {cmd_saveSetting, "1", "saveSetting"},
        {cmd_setBgmMinMax, "1", "setBgmMinMax"},
    };
    for (auto &c : cases) {
        // Cleared for each case so the size-1 check counts only the report from this command.
        g_boxes.clear();
        run(c.body, c.args);
        ASSERT_EQ(reports().size(), 1u) << c.name;
        EXPECT_NE(reports()[0].find(kBadArgCount), std::string::npos) << c.name;
        // The report must end with the command name: the tail of the same length is compared.
        EXPECT_EQ(reports()[0].substr(reports()[0].size() - std::strlen(c.name)), c.name);
    }
    // 80 is the start value, so the rejected "1, 2" call left masterVolume untouched.
    EXPECT_EQ(g_settings.masterVolume, 80);
    EXPECT_EQ(settingsPath(), "") << "a bad loadSetting chooses nothing";
}

TEST_F(SettingsCommands, LoadAndSaveThroughTheScript)
{
    // Cancel at the first question ends the run before any file is written.
    g_answers = {BoxAnswer::Cancel};
    run(cmd_loadSetting, "\"maker\", \"game\"");
    EXPECT_TRUE(g_interp.endRequested);
    EXPECT_FALSE(std::filesystem::exists("save.dat"));

    g_interp.endRequested = false;
    // With these two answers the load picks the save subfolder path checked next.
    g_answers = {BoxAnswer::No, BoxAnswer::Yes};
    run(cmd_loadSetting, "\"maker\", \"game\"");
    EXPECT_FALSE(g_interp.endRequested);
    EXPECT_EQ(settingsPath(), "save/setting.dat");
    EXPECT_EQ(s_soundApplied, 1) << "the sound settings are applied after loading";

    // "s_" variables persist in the settings; others do not.
    g_vars.namedIntegers["s_flag"] = 3;
    g_vars.namedIntegers["flag"] = 7;
    g_vars.namedStrings["s_name"] = "\x95\x5C"; // 表
    // Changing the volume away from 80 lets the reload below prove that the saved value came from
    // the file.
    run(cmd_setMasterVolume, "33");
    run(cmd_saveSetting, "");
    EXPECT_NE(readContainer("save/setting.dat").find("\r\nInteger=s_flag=3,\r\n"),
              std::string::npos);

    // Both resets run before the reload, so every value checked afterwards can only have come from
    // setting.dat.
    variablesReset();
    settingsReset();
    run(cmd_loadSetting, "\"maker\", \"game\"");
    EXPECT_EQ(g_settings.masterVolume, 33);
    // "flag" lacks the "s_" prefix, so it was never written and does not come back.
    EXPECT_EQ(g_vars.namedIntegers.count("flag"), 0u);
    ASSERT_EQ(g_vars.namedIntegers.count("s_flag"), 1u);
    EXPECT_EQ(g_vars.namedIntegers["s_flag"], 3);
    EXPECT_EQ(g_vars.namedStrings["s_name"], "\x95\x5C");
    EXPECT_TRUE(reports().empty());
}
