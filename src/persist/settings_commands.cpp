// The script face of the system settings: loadSetting, saveSetting, saveAlready and the
// get/set pairs of the settings the scenario controls.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "persist/already.h"
#include "persist/settings.h"

namespace {

// How setSetting stores its argument: AsIs keeps the integer, Flag turns any non-zero value into 1
// and zero into 0, and Byte keeps only the low eight bits (300 becomes 44, -1 becomes 255).
enum class Store { AsIs, Flag, Byte };

// Shared body of the set commands. It names the command for messages and takes at most one
// argument. It leaves the field untouched when checkArgCount rejects the arguments, and it asks
// the sound module to recompute volumes only when soundChanged is set.
void setSetting(CommandArgs a, const char *name, int32_t &field, Store store,
                bool soundChanged = false)
{
    setCommandName(name);
    if (!checkArgCount(a, 0, 1))
        return;
    int32_t value = g_ctx.getInt(a, 1);
    // The conversion is decided by store, so two fields set with the same value can end up holding
    // different numbers.
    field = store == Store::Flag ? value != 0 : store == Store::Byte ? value & 255 : value;
    // Only the volume and mute setters pass true, so their change is heard at once; the other
    // fields are read by their modules when needed.
    if (soundChanged && g_settingsHooks.applySound)
        g_settingsHooks.applySound();
}

// value is the field as it is at the call, written into argument 1, which must be the only
// argument.
void getSetting(CommandArgs a, const char *name, int32_t value)
{
    setCommandName(name);
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, value);
}

} // namespace

// Both names go to settingsLoad as raw bytes, not converted. A false result means the player chose
// to end the run, so the game ends here instead of running on without settings.
void cmd_loadSetting(CommandArgs a)
{
    setCommandName("loadSetting");
    if (!checkArgCount(a, 0, 2))
        return;
    if (!settingsLoad(g_ctx.getBytes(a, 1), g_ctx.getBytes(a, 2)))
        g_ctx.endGame(a);
}

// The result is dropped because settingsSave reports its own failure. Before loadSetting has set a
// path, this writes nothing.
void cmd_saveSetting(CommandArgs a)
{
    setCommandName("saveSetting");
    if (checkArgCount(a, 0, 0))
        (void)settingsSave();
}

// The result is dropped; this is the only script path here that writes already.dat on demand.
void cmd_saveAlready(CommandArgs a)
{
    setCommandName("saveAlready");
    if (checkArgCount(a, 0, 0))
        (void)alreadySave();
}

// Argument 2 is the index, masked with 15 so that any integer lands inside the 16 flags (17
// becomes 1, -1 becomes 15). Argument 1 is stored as 0 or 1.
void cmd_setConfirmDialog(CommandArgs a)
{
    setCommandName("setConfirmDialog");
    if (checkArgCount(a, 0, 2))
        g_settings.confirm[g_ctx.getInt(a, 2) & 15] = g_ctx.getInt(a, 1) != 0;
}

// The index comes first here and the result goes to argument 2, the reverse of the order
// setConfirmDialog uses; the same mask of 15 applies.
void cmd_getConfirmDialog(CommandArgs a)
{
    setCommandName("getConfirmDialog");
    if (checkArgCount(a, 1, 2))
        g_ctx.setInt(a, 2, g_settings.confirm[g_ctx.getInt(a, 1) & 15]);
}

// Both values are stored as given, with no range check, no ordering check between minimum and
// maximum, and no applySound call.
void cmd_setBgmMinMax(CommandArgs a)
{
    setCommandName("setBgmMinMax");
    if (!checkArgCount(a, 0, 2))
        return;
    g_settings.bgmMin = g_ctx.getInt(a, 1);
    g_settings.bgmMax = g_ctx.getInt(a, 2);
}

// clang-format off
void cmd_setEffectSkip(CommandArgs a) { setSetting(a, "setEffectSkip", g_settings.effectSkip, Store::AsIs); }
// Each getter hands the field's current value to getSetting. A getter returns a Flag setter's
// value as 0 or 1, but EffectSkip as whatever integer was set.
void cmd_getEffectSkip(CommandArgs a) { getSetting(a, "getEffectSkip", g_settings.effectSkip); }
void cmd_setEffectCancel(CommandArgs a) { setSetting(a, "setEffectCancel", g_settings.effectCancel, Store::Flag); }
void cmd_getEffectCancel(CommandArgs a) { getSetting(a, "getEffectCancel", g_settings.effectCancel); }
// PointWait is the only field kept to one byte, so values above 255 wrap.
void cmd_setPointWait(CommandArgs a) { setSetting(a, "setPointWait", g_settings.pointWait, Store::Byte); }
void cmd_getPointWait(CommandArgs a) { getSetting(a, "getPointWait", g_settings.pointWait); }
void cmd_setMessageClick(CommandArgs a) { setSetting(a, "setMessageClick", g_settings.messageClick, Store::Flag); }
void cmd_getMessageClick(CommandArgs a) { getSetting(a, "getMessageClick", g_settings.messageClick); }
void cmd_setMessageFade(CommandArgs a) { setSetting(a, "setMessageFade", g_settings.messageFade, Store::Flag); }
void cmd_getMessageFade(CommandArgs a) { getSetting(a, "getMessageFade", g_settings.messageFade); }
void cmd_setAlreadyReadSkip(CommandArgs a) { setSetting(a, "setAlreadyReadSkip", g_settings.alreadyReadSkip, Store::Flag); }
void cmd_getAlreadyReadSkip(CommandArgs a) { getSetting(a, "getAlreadyReadSkip", g_settings.alreadyReadSkip); }
void cmd_setAlreadyReadAutoSkip(CommandArgs a) { setSetting(a, "setAlreadyReadAutoSkip", g_settings.alreadyReadAutoSkip, Store::Flag); }
void cmd_getAlreadyReadAutoSkip(CommandArgs a) { getSetting(a, "getAlreadyReadAutoSkip", g_settings.alreadyReadAutoSkip); }
void cmd_setAlreadyReadMoment(CommandArgs a) { setSetting(a, "setAlreadyReadMoment", g_settings.alreadyReadMoment, Store::Flag); }
void cmd_getAlreadyReadMoment(CommandArgs a) { getSetting(a, "getAlreadyReadMoment", g_settings.alreadyReadMoment); }
void cmd_setSelectSkipMode(CommandArgs a) { setSetting(a, "setSelectSkipMode", g_settings.selectSkipMode, Store::Flag); }
void cmd_getSelectSkipMode(CommandArgs a) { getSetting(a, "getSelectSkipMode", g_settings.selectSkipMode); }
void cmd_setSelectAutoMode(CommandArgs a) { setSetting(a, "setSelectAutoMode", g_settings.selectAutoMode, Store::Flag); }
void cmd_getSelectAutoMode(CommandArgs a) { getSetting(a, "getSelectAutoMode", g_settings.selectAutoMode); }
// The volume setters keep the integer as given and the mute setters keep 0 or 1; all of them
// trigger applySound.
void cmd_setMasterVolume(CommandArgs a) { setSetting(a, "setMasterVolume", g_settings.masterVolume, Store::AsIs, true); }
void cmd_getMasterVolume(CommandArgs a) { getSetting(a, "getMasterVolume", g_settings.masterVolume); }
void cmd_setMasterMute(CommandArgs a) { setSetting(a, "setMasterMute", g_settings.masterMute, Store::Flag, true); }
void cmd_getMasterMute(CommandArgs a) { getSetting(a, "getMasterMute", g_settings.masterMute); }
void cmd_setBgmVolume(CommandArgs a) { setSetting(a, "setBgmVolume", g_settings.bgmVolume, Store::AsIs, true); }
void cmd_getBgmVolume(CommandArgs a) { getSetting(a, "getBgmVolume", g_settings.bgmVolume); }
void cmd_setBgmMute(CommandArgs a) { setSetting(a, "setBgmMute", g_settings.bgmMute, Store::Flag, true); }
void cmd_getBgmMute(CommandArgs a) { getSetting(a, "getBgmMute", g_settings.bgmMute); }
void cmd_setSeVolume(CommandArgs a) { setSetting(a, "setSeVolume", g_settings.seVolume, Store::AsIs, true); }
void cmd_getSeVolume(CommandArgs a) { getSetting(a, "getSeVolume", g_settings.seVolume); }
void cmd_setSeMute(CommandArgs a) { setSetting(a, "setSeMute", g_settings.seMute, Store::Flag, true); }
void cmd_getSeMute(CommandArgs a) { getSetting(a, "getSeMute", g_settings.seMute); }
void cmd_setSysSeVolume(CommandArgs a) { setSetting(a, "setSysSeVolume", g_settings.sysSeVolume, Store::AsIs, true); }
void cmd_getSysSeVolume(CommandArgs a) { getSetting(a, "getSysSeVolume", g_settings.sysSeVolume); }
void cmd_setSysSeMute(CommandArgs a) { setSetting(a, "setSysSeMute", g_settings.sysSeMute, Store::Flag, true); }
void cmd_getSysSeMute(CommandArgs a) { getSetting(a, "getSysSeMute", g_settings.sysSeMute); }
void cmd_setVoVolume(CommandArgs a) { setSetting(a, "setVoVolume", g_settings.voVolume, Store::AsIs, true); }
void cmd_getVoVolume(CommandArgs a) { getSetting(a, "getVoVolume", g_settings.voVolume); }
void cmd_setVoMute(CommandArgs a) { setSetting(a, "setVoMute", g_settings.voMute, Store::Flag, true); }
void cmd_getVoMute(CommandArgs a) { getSetting(a, "getVoMute", g_settings.voMute); }
void cmd_setSysVoVolume(CommandArgs a) { setSetting(a, "setSysVoVolume", g_settings.sysVoVolume, Store::AsIs, true); }
void cmd_getSysVoVolume(CommandArgs a) { getSetting(a, "getSysVoVolume", g_settings.sysVoVolume); }
void cmd_setSysVoMute(CommandArgs a) { setSetting(a, "setSysVoMute", g_settings.sysVoMute, Store::Flag, true); }
void cmd_getSysVoMute(CommandArgs a) { getSetting(a, "getSysVoMute", g_settings.sysVoMute); }
// These voice and volume-lowering flags do not call applySound, so any effect on playback waits
// for the modules that read them.
void cmd_setVoiceCancel(CommandArgs a) { setSetting(a, "setVoiceCancel", g_settings.voiceCancel, Store::Flag); }
void cmd_getVoiceCancel(CommandArgs a) { getSetting(a, "getVoiceCancel", g_settings.voiceCancel); }
void cmd_setVoiceWait(CommandArgs a) { setSetting(a, "setVoiceWait", g_settings.voiceWait, Store::Flag); }
void cmd_getVoiceWait(CommandArgs a) { getSetting(a, "getVoiceWait", g_settings.voiceWait); }
void cmd_setBgmVolDown(CommandArgs a) { setSetting(a, "setBgmVolDown", g_settings.bgmVolDown, Store::Flag); }
void cmd_getBgmVolDown(CommandArgs a) { getSetting(a, "getBgmVolDown", g_settings.bgmVolDown); }
void cmd_setSeVolDown(CommandArgs a) { setSetting(a, "setSeVolDown", g_settings.seVolDown, Store::Flag); }
void cmd_getSeVolDown(CommandArgs a) { getSetting(a, "getSeVolDown", g_settings.seVolDown); }
// clang-format on
