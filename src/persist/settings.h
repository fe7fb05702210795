#pragma once
// The player's system settings (setting.dat) and the save folder that loadSetting chooses.
//
// g_settings holds every value with its start value until loadSetting reads the file. Values
// with a current and a default copy follow one rule (settingCurDef): only the default is
// written, and reading copies it into the current value. Other modules read and write the
// fields directly; a using module decides which values it accepts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kSettingTextBytes = 260; // text values, NUL included (Shift_JIS)
constexpr int kConfirmCount = 16;         // confirmation flags; 0-11 are kept in the file
constexpr int kConfirmStored = 12;
constexpr int kProtectSlots = 100;

struct CurDef {
    int32_t cur;
    int32_t def;
};

struct CurDefText {
    char cur[kSettingTextBytes];
    char def[kSettingTextBytes];
};

struct SystemSettings {
    int32_t startingSetUp, resolutionWindow, resolution, fullScreen, screenAspect, fullMode;
    int32_t windowWidth, windowHeight, windowChange, windowMenu, menuLock1, windowPos, windowMost;
    int32_t clientLeft, clientTop;
    int32_t cacheAutoSize;
    int64_t cacheMaxSize; // bytes; the file holds MiB
    int32_t lookaHead, hardwareVertex, vertexShader, pixelShader, interpolation;
    int32_t textureMax, texturePow2, textureSquare, mipMap, colorMode, colorBlend, vSyncWait;
    int32_t limitFps;
    // The frame interval 1000 / limitFps ms as a reduced fraction, set when a non-zero
    // LimitFPS is read.
    int32_t frameIntervalNumerator, frameIntervalDenominator;
    int32_t mmx, sse, sse2, thread, powerSaver, taskTray;
    int32_t systemActive; // bit 0: pause while inactive (the setting); bit 1: window is active
    int32_t cursorClear, cursorMove, effectSkip, effectCancel;
    int32_t confirm[kConfirmCount];
    CurDef textSpeed;
    int32_t messageClick;
    CurDef autoWait;
    int32_t autoChar, pointWait, messageFade;
    int32_t alreadyReadSkip;
    int32_t alreadyReadAutoSkip; // bit 0: the setting; bit 1: skipping started automatically
    int32_t alreadyReadMoment, selectSkipMode, selectAutoMode;
    CurDefText fontFile;
    CurDef fontStyle;
    CurDef fontColor[3]; // 0xRRGGBB
    int32_t windowAlpha, hardwareSound, streamBufferSize, globalFocus;
    int32_t masterVolume, masterMute, movieVolume, movieMute, bgmVolume, bgmMute;
    int32_t seVolume, seMute, sysSeVolume, sysSeMute, voVolume, voMute, sysVoVolume, sysVoMute;
    int32_t voiceCancel, voiceWait, bgmVolDown, bgmMax, bgmMin, seVolDown, seMax, seMin;
    int32_t fadeVolDown;
    uint32_t totalTime; // accumulated play time in seconds, as last read or set
    char cursorFile[kSettingTextBytes];
    char wallPaper[kSettingTextBytes];
    int32_t saveProtect[kProtectSlots];
};

extern SystemSettings g_settings;

// The "s_" script variables as setting.dat carries them.
struct SettingsVariables {
    std::vector<std::pair<std::string, int32_t>> integers;    // name, value (writing)
    std::vector<std::pair<std::string, std::string>> strings; // name, value (writing)
};

// Connections to modules that settings must notify or read; a null hook is skipped. The
// variable hooks start connected to the script's variables; the others are installed by their
// modules at start-up.
struct SettingsHooks {
    void (*reloadCursor)(); // after CursorFile was read
    void (*applySound)();   // sound settings changed: every channel recomputes its volume
    // loadSetting has read the file (after applySound): music and effects take their maxima
    // as second volumes.
    void (*soundSettingsLoaded)();
    // The named variables for writing (only names starting with "s_" are written).
    void (*collectVariables)(SettingsVariables &out);
    // Declares one item of the Integer line ("name=value") or the String line
    // ("name='value'") as the int / string declarations do.
    void (*declareInteger)(std::string_view item);
    void (*declareString)(std::string_view item);
    // loadSetting has read the file: the image module takes its cache, look-ahead, thread and
    // SIMD settings.
    void (*applyImage)();
};

extern SettingsHooks g_settingsHooks;

// Start values; clears the save folder and the settings path (nothing is written at exit).
void settingsInit();
void settingsReset();
// Writes setting.dat when loadSetting has set a settings path (teardown).
void settingsShutdown();
// The play time written to the file: TotalTime plus the whole seconds since start-up.
uint32_t settingsPlayTime();

// (cur, def) rule: def >= 0 replaces the default; cur < 0 takes the default, else cur.
void settingCurDef(CurDef &value, int32_t cur, int32_t def);
// For texts an empty string plays the part of a negative number. Texts are cut to fit at a
// character boundary.
void settingCurDefText(CurDefText &value, std::string_view cur, std::string_view def);
void settingTextSet(char (&field)[kSettingTextBytes], std::string_view text);

// The text of setting.dat for the current values, byte for byte as written.
std::string settingsBuildText();

// Applies a decompressed setting.dat: every present key of the table, then (unless inherit)
// saveProtect and the Integer / String variables through the declare hooks. A missing key keeps
// its value; an unknown key is ignored.
void settingsApplyText(std::string_view text, bool inherit);

// Reads a setting.dat file with the normal (inherit = false) or the inheriting reader. Returns
// false when it does not exist (Interpolation then becomes 2 for the normal reader) or cannot
// be read (reported; every value stays as it was).
bool settingsReadFile(const std::string &path, bool inherit);

// Writes setting.dat to the settings path now. False when no path is set yet (nothing is
// written before loadSetting) or when writing failed (reported; the old file stays).
bool settingsSave();

// The folders chosen by loadSetting, as file-system paths ("" before loadSetting).
const std::string &settingsSaveFolder(); // base + "save/"
const std::string &settingsPath();       // base + "save/setting.dat"

// The core of loadSetting: chooses the save folder (asking the player when no marker exists),
// reads setting.dat (or inherits), then already.dat, then applies the sound settings. Returns
// false when the player chose to end the run; nothing has been read or written then.
[[nodiscard]] bool settingsLoad(std::string_view name1Sjis, std::string_view name2Sjis);
