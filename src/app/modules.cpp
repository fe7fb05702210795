#include "app/modules.h"

#include "audio/movie.h"
#include "audio/sound.h"
#include "base/report.h"
#include "bridge/lua_host.h"
#include "bridge/plugin_devices.h"
#include "bridge/registry.h"
#include "bridge/squirrel_host.h"
#include "image/image.h"
#include "image/image_cache.h"
#include "message/backlog.h"
#include "message/glyph_layer.h"
#include "message/message_snapshot.h"
#include "message/message_window.h"
#include "message/text_line.h"
#include "persist/already.h"
#include "persist/save_location.h"
#include "persist/save_slots.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "render/render.h"
#include "resource/archive.h"
#include "runtime/control.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"
#include "runtime/runtime_snapshot.h"
#include "runtime/script.h"
#include "runtime/variables.h"
#include "shell/event_wait.h"
#include "shell/external_programs.h"
#include "shell/image_link.h"
#include "shell/inherit_window.h"
#include "shell/main_window.h"
#include "shell/screen.h"
#include "stage/image_log.h"
#include "stage/stage_env.h"
#include "stage/stage_frame.h"
#include "stage/stage_snapshot.h"

#include <algorithm>
#include <iterator>

namespace {

bool resourceInit() { return loadArchiveIndex(); }

bool imageModuleInit()
{
    imageInit(); // the pixel lookup tables of the image operations
    return true;
}

bool audioModuleInit()
{
    movieInit(); // the movie player's hooks into the stage's sprites
    return audioInit();
}

bool stageModuleInit()
{
    stageInit();
    return true;
}

bool messageModuleInit()
{
    glyphInit(); // the message-layer builder and the text-sprite renderer
    messageInit();
    return true;
}

void messageModuleReset()
{
    messageReset();
    glyphReset();
}

void messageModuleShutdown()
{
    messageShutdown();
    glyphShutdown(); // before the renderer: the glyph textures are its
}

bool bridgeInit()
{
    registerNativeCommands(); // the core built-ins, then the engine commands
    return true;
}

void bridgeShutdown()
{
    luaHostShutdown();
    squirrelHostShutdown();
}

bool persistInit()
{
    settingsInit();
    saveSlotsReset();
    return true;
}

void persistReset()
{
    settingsReset();
    saveSlotsReset();
}

// In start-up order, which is also the order of a save's lines (stage, sounds, message window,
// variables and position) and of their restore: the runtime's share, which moves the
// interpreter, comes last, after every share that could still refuse. Teardown runs the rows
// backwards: the shell's last picture while the renderer exists, the settings written while the
// script variables still exist, the script state, the stage's textures, the image cache, the
// renderer and last the archive indexes.
// clang-format off
constexpr ModuleRow kModules[] = {
    // name      init               reset               shutdown               write                 restore                 rebase
    {"resource", resourceInit,      nullptr,            archiveIndexClear,     nullptr,              nullptr,                nullptr},
    {"render",   nullptr,           renderShutdown,     renderShutdown,        nullptr,              nullptr,                nullptr},
    {"image",    imageModuleInit,   imageCacheShutdown, imageCacheShutdown,    nullptr,              nullptr,                nullptr},
    {"stage",    stageModuleInit,   stageReset,         stageShutdown,         stageSnapshotWrite,   stageSnapshotRestore,   nullptr},
    {"audio",    audioModuleInit,   audioReset,         audioShutdown,         soundSnapshotWrite,   soundSnapshotRestore,   nullptr},
    {"message",  messageModuleInit, messageModuleReset, messageModuleShutdown, messageSnapshotWrite, messageSnapshotRestore, nullptr},
    {"bridge",   bridgeInit,        bridgeShutdown,     bridgeShutdown,        nullptr,              nullptr,                nullptr},
    {"runtime",  runtimeInit,       runtimeShutdown,    runtimeShutdown,       runtimeSnapshotWrite, runtimeSnapshotRestore, nullptr},
    {"persist",  persistInit,       persistReset,       settingsShutdown,      nullptr,              nullptr,                nullptr},
    {"shell",    nullptr,           externalProgramsReset, screenAtTeardown,      nullptr,              nullptr,                nullptr},
};
// clang-format on

// Already-read flags: the script module keeps them, the persistence module writes them.
void snapshotReadLineMaps(std::vector<AlreadyScript> &scripts)
{
    for (ScriptKey key : scriptIndexKeys()) {
        auto found = g_readLineMaps.find(key);
        if (found == g_readLineMaps.end())
            continue;
        AlreadyScript script{key, {}};
        for (const auto &entry : found->second.entries)
            script.flags.push_back(entry.second);
        scripts.push_back(std::move(script));
    }
}

void restoreReadLineMaps(const std::vector<AlreadyScript> &scripts)
{
    for (const AlreadyScript &script : scripts) {
        auto found = g_readLineMaps.find(script.key);
        if (found == g_readLineMaps.end())
            continue;
        auto &entries = found->second.entries;
        for (size_t i = 0; i < entries.size() && i < script.flags.size(); ++i)
            entries[i].second = script.flags[i];
    }
}

// The script's named variables for setting.dat, sorted by name so that the file does not
// change between runs that hold the same values.
void collectScriptVariables(SettingsVariables &out)
{
    for (const auto &[name, value] : g_vars.namedIntegers)
        out.integers.emplace_back(name, value);
    for (const auto &[name, value] : g_vars.namedStrings)
        out.strings.emplace_back(name, value);
    std::sort(out.integers.begin(), out.integers.end());
    std::sort(out.strings.begin(), out.strings.end());
}

void declareScriptInteger(std::string_view item) { declareVariables(item, false); }
void declareScriptString(std::string_view item) { declareVariables(item, true); }

int displayTextLineHook(const char *text, int length) { return displayTextLine(text, length); }

// The save slots walk the rows that keep something in a save.
SnapshotPart s_snapshotParts[std::size(kModules)];

void connectSnapshotParts()
{
    int count = 0;
    for (const ModuleRow &row : kModules)
        if (row.snapshotWrite || row.snapshotRestore)
            s_snapshotParts[count++] = {row.name, row.snapshotWrite, row.snapshotRestore};
    g_saveHooks.parts = s_snapshotParts;
    g_saveHooks.partCount = count;
    g_saveHooks.commitStage = stageCommit;
    g_saveHooks.backlogEntry = [](int n, uint64_t &key, int &line, int &depth) {
        // Further back than the oldest message kept goes back to that message.
        if (n >= g_backlog.count)
            n = g_backlog.count - 1;
        const BacklogEntry *e = backlogEntry(n);
        if (!e)
            return false;
        key = e->scriptKey;
        line = e->line;
        depth = e->stackDepth;
        return true;
    };
    g_saveHooks.backlogStepBack = [] {
        g_backlog.current = (g_backlog.current + kBacklogCount - 1) % kBacklogCount;
    };
    g_saveHooks.fastForwardTo = [](uint64_t key, int line) { fastForwardToMessage(key, line); };
    g_saveHooks.labelPosition = [](std::string_view text, uint64_t &key, int &line) {
        if (text.size() < 2)
            return false;
        auto found = g_labelTable.find(nameHash(text.substr(1)));
        if (found == g_labelTable.end())
            return false;
        key = found->second.script;
        line = found->second.line;
        return true;
    };
    g_messageHooks.saveStackDepth = [] { return g_save.depth; };
    g_messageHooks.clearSaveStack = [] {
        g_save.stack.clear();
        g_save.depth = 0;
    };
    g_runtimeSnapshotHooks.messageWaiting = [](int &firstLine) {
        if (g_messageWindow.lastWait == 0)
            return false;
        firstLine = g_lineCursor.messageLine;
        return true;
    };
    g_arrivalHooks.startMessageAgain = messageStartAgain;
}

} // namespace

const ModuleRow *moduleTable() { return kModules; }
int moduleCount() { return static_cast<int>(std::size(kModules)); }

void connectModuleHooks()
{
    // base: errorc names the script position of a script command.
    reportSetScriptContext(scriptReportContext);
    // runtime: the text lines go to the message module; fast-forward arrival shows the stage.
    g_interpreterHooks.textLine = displayTextLineHook;
    g_arrivalHooks.readingModesOff = readingJumpStarts;
    g_arrivalHooks.endReadingModes = readingJumpEnds;
    g_arrivalHooks.showStage = stageCommitAndDraw;
    g_arrivalHooks.hideMessageWindow = [] { g_messageWindow.visible = 0; };
    // stage: the script's jump mode, the message window's visibility, the renderer's motion blur.
    g_stageHooks.fastForwarding = fastForwarding;
    g_stageHooks.windowVisible = [] { return g_messageWindow.visible; };
    g_stageHooks.motionBlur = renderSetMotionBlur;
    // message: a closed backlog entry logs the scene, getImgLog draws it again.
    g_backlogHooks.recordScene = [](BacklogEntry &e) { imageLogRecord(e.imageLog, e.camera); };
    g_backlogHooks.drawScene = [](int sprite, const BacklogEntry &e) {
        return imageLogDraw(sprite, e.imageLog);
    };
    // persist: setting.dat's script variables, the image settings' effect on the shell, the
    // already-read flags of the script module.
    g_settingsHooks.collectVariables = collectScriptVariables;
    g_settingsHooks.declareInteger = declareScriptInteger;
    g_settingsHooks.declareString = declareScriptString;
    g_settingsHooks.applyImage = imageLinkSettings;
    g_alreadyReadHooks = {snapshotReadLineMaps, restoreReadLineMaps};
    // audio: settings give the channels their category volumes; arriving from a fast-forward
    // restarts the endless music; lookahead2 preloads voices; stage commits run timed sounds.
    g_settingsHooks.applySound = [] { soundApplySettings(false); };
    g_settingsHooks.soundSettingsLoaded = [] { soundApplySettings(true); };
    g_arrivalHooks.restartEndlessSounds = soundRestartEndless;
    g_imageHooks.soundPreload = soundPreload;
    g_stageHooks.committed = soundRunSchedule;
    g_stageHooks.othersAnimating = soundAnyScheduled;
    // image: finishLookAhead keeps the window answering while it waits for its decoders.
    g_imageHooks.pumpMessages = pumpMessages;
    g_imageHooks.requestQuit = [] { g_interp.endRequested = true; };
    // shell: the event waits report the message window's mode changes, skipping and auto advance.
    g_readingModeHooks = {readingTakeModeEvent, readingRightClickStop, readingSkipping,
                          readingAutoAdvanceDue};
    // persist: the save slots and their connections to the modules a save holds.
    connectSnapshotParts();
    // render: the plug-ins hear of every release and re-creation of the device resources.
    renderSetDeviceNotify(pluginsDeviceLost, pluginsDeviceReset);
    // persist: the inheritance step asks the player in the shell's window.
    saveLocationSetInheritWindow(inheritWindowRun);
}

bool interpreterStartUp()
{
    connectModuleHooks();
    for (const ModuleRow &row : kModules)
        if (row.init && !row.init())
            return false;
    g_interp.startTime = g_platform.ticks();
    return true;
}

void interpreterRunLoop() { runtimeRunLoop(); }

void interpreterTearDown()
{
    for (int i = moduleCount() - 1; i >= 0; --i)
        if (kModules[i].shutdown)
            kModules[i].shutdown();
}

void moduleReset()
{
    for (int i = moduleCount() - 1; i >= 0; --i)
        if (kModules[i].reset)
            kModules[i].reset();
    connectModuleHooks();
}

int runInterpreter()
{
    if (!interpreterStartUp())
        return 0;
    interpreterRunLoop();
    interpreterTearDown();
    return 1;
}
