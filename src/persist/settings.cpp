/*
 * Holds the system settings in g_settings and moves them to and from the compressed setting.dat in
 * the save folder. kKeys lists most fields in file order, each with a KeyKind that says how its
 * value is converted, so building and applying the text walk one table. The cursor, wallpaper,
 * slot protection and "s_" variables are handled by hand after that table. settingsLoad must run
 * first: it picks the base folder, sets both paths, may take over another game's settings, then
 * reads the file and calls the hooks. Until a path is set, settingsSave and settingsShutdown write
 * nothing.
 */
#include "persist/settings.h"

#include "base/codepage.h"
#include "base/keyvalue.h"
#include "base/messages.h"
#include "base/numtext.h"
#include "base/report.h"
#include "persist/already.h"
#include "persist/container.h"
#include "persist/save_location.h"
#include "platform/platform.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"
#include "runtime/variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>

namespace fs = std::filesystem;

SystemSettings g_settings;

namespace {

// Empty until settingsLoad sets it; settingsReset and an ended run clear it again.
std::string s_saveFolder;   // base + "save/"
std::string s_settingsPath; // base + "save/setting.dat"

} // namespace

SettingsHooks g_settingsHooks;

namespace {

// How a key's value is kept and converted.
enum class KeyKind : uint8_t {
    Int,          // int32, decimal
    CurDefInt,    // CurDef, the file holds the default
    Color,        // CurDef colour, "0x" + upper-case hexadecimal
    CacheSize,    // int64 bytes, the file holds MiB
    SystemActive, // flag word: read value OR-ed in, bit 0 written
    AutoSkip,     // bit 0 is the setting, bit 1 run-time state that is not written
    LimitFps,     // int32; a non-zero value also sets the frame interval
    FontFace,     // CurDefText
};

// field maps the global struct to one member and is typed only by kind, so the casts in
// formatValue, readValue and adoptDefault must match the member's real type for that kind.
struct SettingKey {
    const char *name;
    KeyKind kind;
    void *(*field)(SystemSettings &s);
};

// Each entry gets a lambda without captures, which converts to the plain function pointer in
// field.
#define KEY(name, kind, member)                                                                    \
    {                                                                                              \
        name, KeyKind::kind, [](SystemSettings &s) -> void * { return &s.member; }                 \
    }

// In file order.
const SettingKey kKeys[] = {
    KEY("StartingSetUp", Int, startingSetUp),
    KEY("ResolutionWindow", Int, resolutionWindow),
    KEY("Resolution", Int, resolution),
    KEY("FullScreen", Int, fullScreen),
    KEY("ScreenAspect", Int, screenAspect),
    KEY("FullMode", Int, fullMode),
    KEY("WindowWidth", Int, windowWidth),
    KEY("WindowHeight", Int, windowHeight),
    KEY("WindowChange", Int, windowChange),
    KEY("WindowMenu", Int, windowMenu),
    KEY("MenuLock1", Int, menuLock1),
    KEY("WindowPos", Int, windowPos),
    KEY("WindowMost", Int, windowMost),
    KEY("ClientLeft", Int, clientLeft),
    KEY("ClientTop", Int, clientTop),
    KEY("CacheAutoSize", Int, cacheAutoSize),
    KEY("CacheMaxSize", CacheSize, cacheMaxSize),
    KEY("LookaHead", Int, lookaHead),
    KEY("HardwareVertex", Int, hardwareVertex),
    KEY("VertexShader", Int, vertexShader),
    KEY("PixelShader", Int, pixelShader),
    KEY("Interpolation", Int, interpolation),
    KEY("TextureMax", Int, textureMax),
    KEY("TexturePow2", Int, texturePow2),
    KEY("TextureSquare", Int, textureSquare),
    KEY("MipMap", Int, mipMap),
    KEY("ColorMode", Int, colorMode),
    KEY("ColorBlend", Int, colorBlend),
    KEY("VSyncWait", Int, vSyncWait),
    KEY("LimitFPS", LimitFps, limitFps),
    KEY("MMX", Int, mmx),
    KEY("SSE", Int, sse),
    KEY("SSE2", Int, sse2),
    KEY("Thread", Int, thread),
    KEY("PowerSaver", Int, powerSaver),
    KEY("TaskTray", Int, taskTray),
    KEY("SystemActive", SystemActive, systemActive),
    KEY("CursorClear", Int, cursorClear),
    KEY("CursorMove", Int, cursorMove),
    KEY("EffectSkip", Int, effectSkip),
    KEY("EffectCancel", Int, effectCancel),
    KEY("ConfirmSave", Int, confirm[0]),
    KEY("ConfirmLoad", Int, confirm[1]),
    KEY("ConfirmQSave", Int, confirm[2]),
    KEY("ConfirmQLoad", Int, confirm[3]),
    KEY("ConfirmMove", Int, confirm[4]),
    KEY("ConfirmDelete", Int, confirm[5]),
    KEY("ConfirmBack", Int, confirm[6]),
    KEY("ConfirmNext", Int, confirm[7]),
    KEY("ConfirmFormat", Int, confirm[8]),
    KEY("ConfirmReplay", Int, confirm[9]),
    KEY("ConfirmTitle", Int, confirm[10]),
    KEY("ConfirmExit", Int, confirm[11]),
    KEY("TextSpeed", CurDefInt, textSpeed),
    KEY("MessageClick", Int, messageClick),
    KEY("AutoWait", CurDefInt, autoWait),
    KEY("AutoChar", Int, autoChar),
    KEY("PointWait", Int, pointWait),
    KEY("MessageFade", Int, messageFade),
    KEY("AlreadyReadSkip", Int, alreadyReadSkip),
    KEY("AlreadyReadAutoSkip", AutoSkip, alreadyReadAutoSkip),
    KEY("AlreadyReadMoment", Int, alreadyReadMoment),
    KEY("SelectSkipMode", Int, selectSkipMode),
    KEY("SelectAutoMode", Int, selectAutoMode),
    KEY("FontFile", FontFace, fontFile),
    KEY("FontStyle", CurDefInt, fontStyle),
    KEY("FontColor1", Color, fontColor[0]),
    KEY("FontColor2", Color, fontColor[1]),
    KEY("FontColor3", Color, fontColor[2]),
    KEY("WindowAlpha", Int, windowAlpha),
    KEY("HardwareSound", Int, hardwareSound),
    KEY("StreamBufferSize", Int, streamBufferSize),
    KEY("GlobalFocus", Int, globalFocus),
    KEY("MasterVolume", Int, masterVolume),
    KEY("MasterMute", Int, masterMute),
    KEY("MovieVolume", Int, movieVolume),
    KEY("MovieMute", Int, movieMute),
    KEY("BgmVolume", Int, bgmVolume),
    KEY("BgmMute", Int, bgmMute),
    KEY("SeVolume", Int, seVolume),
    KEY("SeMute", Int, seMute),
    KEY("SysSeVolume", Int, sysSeVolume),
    KEY("SysSeMute", Int, sysSeMute),
    KEY("VoVolume", Int, voVolume),
    KEY("VoMute", Int, voMute),
    KEY("SysVoVolume", Int, sysVoVolume),
    KEY("SysVoMute", Int, sysVoMute),
    KEY("VoiceCancel", Int, voiceCancel),
    KEY("VoiceWait", Int, voiceWait),
    KEY("BgmVolDown", Int, bgmVolDown),
    KEY("BgmMax", Int, bgmMax),
    KEY("BgmMin", Int, bgmMin),
    KEY("SeVolDown", Int, seVolDown),
    KEY("SeMax", Int, seMax),
    KEY("SeMin", Int, seMin),
    KEY("FadeVolDown", Int, fadeVolDown),
};

#undef KEY

// CacheMaxSize is kept in bytes but written in whole MiB, so 300 MiB is written as "300" and
// anything below 1 MiB as "0".
constexpr int64_t kMiB = 1 << 20;

std::string formatValue(const SettingKey &key)
{
    // For the CurDef kinds only def is written. SystemActive and AutoSkip write only bit 0, so
    // run-time bits above it never reach the file.
    void *field = key.field(g_settings);
    switch (key.kind) {
    case KeyKind::Int:
    case KeyKind::LimitFps:
        return itos10(*static_cast<int32_t *>(field));
    case KeyKind::CurDefInt:
        return itos10(static_cast<CurDef *>(field)->def);
    case KeyKind::Color:
        return "0x" + itos16(static_cast<uint32_t>(static_cast<CurDef *>(field)->def));
    case KeyKind::CacheSize:
        return lltos10(*static_cast<int64_t *>(field) / kMiB);
    case KeyKind::SystemActive:
    case KeyKind::AutoSkip:
        return itos10(*static_cast<int32_t *>(field) & 1);
    case KeyKind::FontFace:
        return static_cast<CurDefText *>(field)->def;
    }
    return {};
}

void readValue(const SettingKey &key, const std::string &value)
{
    void *field = key.field(g_settings);
    switch (key.kind) {
    case KeyKind::Int:
    case KeyKind::AutoSkip:
        *static_cast<int32_t *>(field) = atoi10(value.c_str());
        break;
    case KeyKind::LimitFps: {
        // Example: 60 gives gcd 20 and an interval of 50/3 ms. A value of 0 sets limitFps to 0 but
        // keeps the previous interval.
        int32_t fps = atoi10(value.c_str());
        g_settings.limitFps = fps;
        if (fps != 0) {
            int64_t divisor = std::gcd(int64_t{1000}, int64_t{fps});
            g_settings.frameIntervalNumerator = static_cast<int32_t>(1000 / divisor);
            g_settings.frameIntervalDenominator = static_cast<int32_t>(fps / divisor);
        }
        break;
    }
    case KeyKind::CurDefInt:
        static_cast<CurDef *>(field)->def = atoi10(value.c_str());
        break;
    case KeyKind::Color:
        // The first two characters are skipped as the "0x" that formatValue writes; a value
        // shorter than that reads as atoi16 of an empty text.
        static_cast<CurDef *>(field)->def =
            static_cast<int32_t>(atoi16(value.size() >= 2 ? value.c_str() + 2 : ""));
        break;
    case KeyKind::CacheSize:
        *static_cast<int64_t *>(field) = static_cast<int64_t>(atoi10(value.c_str())) * kMiB;
        break;
    case KeyKind::SystemActive:
        *static_cast<int32_t *>(field) |= atoi10(value.c_str());
        break;
    case KeyKind::FontFace:
        // The text goes through settingTextSet, so it is cut to whole characters within
        // kSettingTextBytes.
        settingTextSet(static_cast<CurDefText *>(field)->def, value);
        break;
    }
}

// Copies the default of a (cur, def) value into its current value.
void adoptDefault(const SettingKey &key)
{
    // Called for every key after reading, whether or not the file has it, so each current value is
    // reset to its default at each load.
    void *field = key.field(g_settings);
    if (key.kind == KeyKind::CurDefInt || key.kind == KeyKind::Color) {
        auto *v = static_cast<CurDef *>(field);
        v->cur = v->def;
    } else if (key.kind == KeyKind::FontFace) {
        auto *v = static_cast<CurDefText *>(field);
        std::memcpy(v->cur, v->def, sizeof v->cur);
    }
}

std::string slashes(const char *path)
{
    std::string s(path);
    // Steps by whole Shift_JIS characters, so a trail byte equal to '\\' inside a double-byte
    // character is left alone; only single-byte backslashes turn into '/'.
    for (size_t i = 0; i < s.size(); i += sjisCharLength(s, i))
        if (s[i] == '\\')
            s[i] = '/';
    return s;
}

} // namespace

void settingTextSet(char (&field)[kSettingTextBytes], std::string_view text)
{
    // Copies whole characters up to the first NUL. A character that would reach the last byte is
    // dropped whole, so at least one zero byte always remains, and the rest of the field is
    // zero-filled.
    size_t end = 0;
    while (end < text.size() && text[end] != '\0') {
        size_t next = end + sjisCharLength(text, end);
        if (next >= kSettingTextBytes)
            break;
        end = next;
    }
    std::memcpy(field, text.data(), end);
    std::memset(field + end, 0, kSettingTextBytes - end);
}

void settingCurDef(CurDef &value, int32_t cur, int32_t def)
{
    // A negative def keeps the stored default, and a negative cur takes the default. Example: (-1,
    // 30) sets def 30 and cur 30; (5, -1) keeps def and sets cur 5.
    if (def >= 0)
        value.def = def;
    value.cur = cur < 0 ? value.def : cur;
}

void settingCurDefText(CurDefText &value, std::string_view cur, std::string_view def)
{
    // An empty def keeps the stored text, and an empty cur copies the whole default field.
    if (!def.empty())
        settingTextSet(value.def, def);
    if (cur.empty())
        std::memcpy(value.cur, value.def, sizeof value.cur);
    else
        settingTextSet(value.cur, cur);
}

void settingsReset()
{
    SystemSettings &s = g_settings;
    // Everything is zeroed first, so a field not named below starts at 0.
    s = SystemSettings{};
    s.startingSetUp = 1;
    s.resolutionWindow = 1;
    s.fullMode = 3;
    s.windowMenu = 1;
    s.menuLock1 = 1;
    s.cacheAutoSize = 1;
    s.lookaHead = 1;
    s.hardwareVertex = 1;
    s.vertexShader = 1;
    s.pixelShader = 1;
    s.textureMax = -1;
    s.mipMap = 1;
    s.colorBlend = 1;
    s.vSyncWait = 2;
    s.mmx = s.sse = s.sse2 = 1;
    s.thread = 1;
    s.powerSaver = 1;
    s.cursorClear = 5000;
    s.cursorMove = 1;
    s.effectCancel = 1;
    for (int32_t &flag : s.confirm)
        flag = 1;
    s.confirm[4] = 0; // ConfirmMove
    s.textSpeed = {20, 20};
    s.messageClick = 1;
    s.autoWait = {500, 500};
    s.autoChar = 50;
    s.pointWait = 4;
    s.messageFade = 1;
    settingTextSet(s.fontFile.def, msg::kDefaultFace);
    settingTextSet(s.fontFile.cur, msg::kDefaultFace);
    s.fontStyle = {30, 30};
    s.fontColor[0] = {0xFFFFFF, 0xFFFFFF};
    s.fontColor[1] = {0xFFFFFF, 0xFFFFFF};
    s.fontColor[2] = {0, 0};
    s.windowAlpha = 80;
    s.streamBufferSize = 64;
    s.globalFocus = 1;
    for (int32_t *volume : {&s.masterVolume, &s.movieVolume, &s.bgmVolume, &s.seVolume,
                            &s.sysSeVolume, &s.voVolume, &s.sysVoVolume})
        *volume = 80;
    for (int32_t *mute : {&s.masterMute, &s.movieMute, &s.bgmMute, &s.seMute, &s.sysSeMute,
                          &s.voMute, &s.sysVoMute})
        *mute = 1;
    s.voiceWait = 1;
    s.bgmVolDown = 1;
    s.bgmMax = 30;
    s.bgmMin = 15;
    s.seVolDown = 1;
    s.seMax = 100;
    s.seMin = 50;
    s.fadeVolDown = 250;
    // Clearing the paths means settingsShutdown and settingsSave write nothing until settingsLoad
    // runs again.
    s_saveFolder.clear();
    s_settingsPath.clear();
}

void settingsInit() { settingsReset(); }

void settingsShutdown()
{
    if (!s_settingsPath.empty())
        (void)settingsSave();
}

uint32_t settingsPlayTime()
{
    // The result is the stored seconds plus whole seconds since g_interp.startTime. Without a
    // ticks function, now equals startTime and only the stored total is returned.
    uint32_t now = g_platform.ticks ? g_platform.ticks() : g_interp.startTime;
    return g_settings.totalTime + (now - g_interp.startTime) / 1000;
}

std::string settingsBuildText()
{
    // Lines are CRLF-separated "key = value". TotalTime is hexadecimal, matching the atoi16 in
    // settingsApplyText.
    std::string text = "TotalTime = " + itos16(settingsPlayTime());
    for (const SettingKey &key : kKeys) {
        text += "\r\n";
        text += key.name;
        text += " = ";
        text += formatValue(key);
    }
    text += "\r\n";
    text += "CursorFile = " + slashes(g_settings.cursorFile) + "\r\n";
    text += "WallPaper = " + slashes(g_settings.wallPaper) + "\r\n";
    // saveProtect, Integer and String have no spaces around the first '=' and end each item with a
    // comma, for example "Integer=s_a=1,s_b=2,", with string values in single quotes.
    text += "saveProtect=";
    for (int32_t flag : g_settings.saveProtect)
        text += itos10(flag) + ",";
    text += "\r\n";
    SettingsVariables vars;
    if (g_settingsHooks.collectVariables)
        g_settingsHooks.collectVariables(vars);
    // Only "s_" variables belong to the settings, whatever the collector hands over.
    auto isSystem = [](const std::string &name) { return name.starts_with("s_"); };
    text += "Integer=";
    for (const auto &[name, value] : vars.integers)
        if (isSystem(name))
            text += name + "=" + itos10(value) + ",";
    text += "\r\n";
    text += "String=";
    for (const auto &[name, value] : vars.strings)
        if (isSystem(name))
            text += name + "='" + value + "',";
    text += "\r\n";
    return text;
}

void settingsApplyText(std::string_view text, bool inherit)
{
    std::vector<KeyValue> entries = keyValueParse(text);
    if (const KeyValue *kv = keyValueFind(entries, "TotalTime"))
        g_settings.totalTime = atoi16(kv->values[0].c_str());
    for (const SettingKey &key : kKeys) {
        if (const KeyValue *kv = keyValueFind(entries, key.name))
            readValue(key, kv->values[0]);
        adoptDefault(key);
    }
    // The reload hook runs only when the file names a cursor.
    if (const KeyValue *kv = keyValueFind(entries, "CursorFile")) {
        settingTextSet(g_settings.cursorFile, kv->values[0]);
        if (g_settingsHooks.reloadCursor)
            g_settingsHooks.reloadCursor();
    }
    if (const KeyValue *kv = keyValueFind(entries, "WallPaper"))
        settingTextSet(g_settings.wallPaper, kv->values[0]);
    // When taking over another game's settings, reading stops here: slot protection and system
    // variables are not taken over.
    if (inherit)
        return;
    if (const KeyValue *kv = keyValueFind(entries, "saveProtect"))
        for (size_t i = 0; i < kv->values.size() && i < kProtectSlots; ++i)
            g_settings.saveProtect[i] = atoi10(kv->values[i].c_str());
    // Each non-empty comma item, such as "s_a=1", is passed whole to the declare hook.
    if (const KeyValue *kv = keyValueFind(entries, "Integer"); kv && g_settingsHooks.declareInteger)
        for (const std::string &item : kv->values)
            if (!item.empty())
                g_settingsHooks.declareInteger(item);
    if (const KeyValue *kv = keyValueFind(entries, "String"); kv && g_settingsHooks.declareString)
        for (const std::string &item : kv->values)
            if (!item.empty())
                g_settingsHooks.declareString(item);
}

bool settingsReadFile(const std::string &path, bool inherit)
{
    std::string text;
    switch (containerLoad(path, text)) {
    case ContainerStatus::Missing:
        // No settings yet. Every system this runs on is past the old display drivers, so the
        // smooth output filter is the start value then.
        if (!inherit)
            g_settings.interpolation = 2;
        return false;
    // A failed read leaves g_settings as it was and returns false.
    case ContainerStatus::Failed:
        return false;
    case ContainerStatus::Ok:
        break;
    }
    settingsApplyText(text, inherit);
    return true;
}

bool settingsSave()
{
    // Without a path set by settingsLoad, nothing is written.
    if (s_settingsPath.empty())
        return false;
    return containerSave(s_settingsPath, settingsBuildText());
}

const std::string &settingsSaveFolder() { return s_saveFolder; }

const std::string &settingsPath() { return s_settingsPath; }

bool settingsLoad(std::string_view name1Sjis, std::string_view name2Sjis)
{
    std::string base;
    bool fromOverride = false;
    // When the player cancels, no path is set and nothing is written.
    if (!saveLocationChoose(name1Sjis, name2Sjis, base, fromOverride))
        return false;
    s_saveFolder = base + "save/";
    s_settingsPath = base + "save/setting.dat";
    // Information.txt moves into the save folder, which exists from now on so no line is lost.
    std::error_code ec;
    // Errors here are not checked; ec is reused by the exists test below.
    fs::create_directories(s_saveFolder, ec);
    reportSetLogFolder(s_saveFolder);
    persistRemoveStaleTemporaries(s_saveFolder);

    bool inherited = false;
    // The take-over is offered only for a documents folder chosen without --save-dir that has no
    // setting.dat yet. base ends with '/', so the first parent_path below only drops the empty
    // name after it and the second reaches documents/name1: "D/a/b/" gives "D/a/".
    if (!base.empty() && !fromOverride && !fs::exists(s_settingsPath, ec)) {
        // The parent folder is documents/name1/, shared by one maker's games.
        std::string parent = fs::path(base).parent_path().parent_path().string() + "/";
        bool endRun = false;
        std::string chosen = saveLocationInheritChoice(parent, endRun);
        // Ending the run clears both paths, so settingsShutdown writes nothing.
        if (endRun) {
            s_saveFolder.clear();
            s_settingsPath.clear();
            return false;
        }
        // On success, play time starts again at 0 and the taken-over settings are saved at once
        // into the new folder, so the next start finds its own setting.dat and is not asked again.
        if (!chosen.empty() && settingsReadFile(parent + chosen + "/save/setting.dat", true)) {
            g_settings.totalTime = 0;
            (void)settingsSave();
            inherited = true;
        }
    }
    // Without a take-over, the game's own file is read; a missing one leaves the defaults with
    // interpolation set to 2.
    if (!inherited)
        (void)settingsReadFile(s_settingsPath, false);
    // The hooks run after reading, so sound and image apply the values just loaded.
    alreadyLoad();
    if (g_settingsHooks.applySound)
        g_settingsHooks.applySound();
    if (g_settingsHooks.soundSettingsLoaded)
        g_settingsHooks.soundSettingsLoaded();
    if (g_settingsHooks.applyImage)
        g_settingsHooks.applyImage();
    return true;
}
