// Installs the chosen implementation, and holds what both share: the clock (real or stepped)
// and the message boxes.

#include "platform/platform_internal.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

// A table of function pointers, emptied and refilled by each platformInit.
PlatformOps g_platform;
PlatformConfig g_platformConfig;

namespace {

// The stepped clock's current time. steppedSleep and advanceFrameClock advance it, and
// platformInit resets it to 0.
uint32_t s_steppedNow = 0;

uint32_t realTicks()
{
    using namespace std::chrono;
    // The start is captured on the first call, so the first reading is 0. The uint32_t cast wraps
    // after 2^32 ms, about 49.7 days.
    static const auto start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

// Holds the number of the signal received, and 0 when there is none. It is a volatile sig_atomic_t
// so that the handler may write it. s_quitSignalDelivered lets takeQuitSignal report one signal
// only once.
volatile std::sig_atomic_t s_quitSignal = 0;
std::atomic<bool> s_quitSignalDelivered{false};

extern "C" void onQuitSignal(int number) { s_quitSignal = number; }

// Long sleeps wake up in slices so that a quit signal ends them within a slice.
void realSleep(uint32_t ms)
{
    constexpr uint32_t kSliceMs = 20;
    while (ms > 0 && !s_quitSignal) {
        // For example, realSleep(50) sleeps 20, 20, then 10 ms. A signal set during a slice ends
        // the loop at that slice's end.
        uint32_t slice = ms < kSliceMs ? ms : kSliceMs;
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        ms -= slice;
    }
}

uint32_t steppedTicks() { return s_steppedNow; }
// Never blocks: a stepped sleep only moves the clock forward, so runs take no wall time.
void steppedSleep(uint32_t ms) { s_steppedNow += ms; }

const char *answerName(BoxAnswer answer)
{
    switch (answer) {
    case BoxAnswer::Ok:
        return "ok";
    case BoxAnswer::Yes:
        return "yes";
    case BoxAnswer::No:
        return "no";
    case BoxAnswer::Cancel:
        return "cancel";
    }
    // Reached only for a value outside the four enumerators.
    return "ok";
}

// Confirm answers No only when No is configured, and Yes otherwise. ConfirmCancel turns a
// configured Ok into Yes and passes the others through. Error and Information always answer Ok.
// The labels are ignored.
BoxAnswer headlessBox(BoxKind kind, const std::string &title, const std::string &text,
                      const std::string &, const std::string &)
{
    BoxAnswer answer = BoxAnswer::Ok;
    if (kind == BoxKind::Confirm)
        answer = g_platformConfig.headlessAnswer == BoxAnswer::No ? BoxAnswer::No : BoxAnswer::Yes;
    else if (kind == BoxKind::ConfirmCancel)
        answer = g_platformConfig.headlessAnswer == BoxAnswer::Ok ? BoxAnswer::Yes
                                                                  : g_platformConfig.headlessAnswer;
    std::fprintf(stderr, "[%s] %s -> %s\n", title.c_str(), text.c_str(), answerName(answer));
    return answer;
}

BoxAnswer sdlBox(BoxKind kind, const std::string &title, const std::string &text,
                 const std::string &yesLabel, const std::string &noLabel)
{
    // A single label on its own is ignored; both must be given to replace Yes and No.
    bool relabel = !yesLabel.empty() && !noLabel.empty();
    std::string yes = relabel ? yesLabel : "Yes";
    std::string no = relabel ? noLabel : "No";
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // Each button's id is a BoxAnswer value, so the pressed id converts straight back. Return
    // picks OK or Yes. Escape picks OK, No for Confirm, or Cancel for ConfirmCancel, so at most
    // three buttons are used.
    if (kind == BoxKind::Error || kind == BoxKind::Information) {
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                                SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            static_cast<int>(BoxAnswer::Ok), "OK"};
        flags = kind == BoxKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    } else {
        flags = SDL_MESSAGEBOX_WARNING;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT,
                            static_cast<int>(BoxAnswer::Yes), yes.c_str()};
        Uint32 noFlags = 0;
        if (kind == BoxKind::Confirm)
            noFlags = SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[count++] = {noFlags, static_cast<int>(BoxAnswer::No), no.c_str()};
        if (kind == BoxKind::ConfirmCancel)
            buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                                static_cast<int>(BoxAnswer::Cancel), "Cancel"};
    }
    SDL_MessageBoxData data{
        flags,         static_cast<SDL_Window *>(platform_detail::sdlWindowHandle()),
        title.c_str(), text.c_str(),
        count,         buttons,
        nullptr};
    int pressed = static_cast<int>(BoxAnswer::Ok);
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No display to show it on (or, on X, no core fonts for SDL's box): keep the message
        // visible on the terminal, and say what became of the question.
        BoxAnswer answer =
            kind == BoxKind::Error || kind == BoxKind::Information ? BoxAnswer::Ok : BoxAnswer::No;
        std::fprintf(stderr, "[%s] %s\n(no message box could be shown: %s; answered %s)\n",
                     title.c_str(), text.c_str(), SDL_GetError(), answerName(answer));
        return answer;
    }
    return static_cast<BoxAnswer>(pressed);
}

} // namespace

namespace platform_detail {

// Returns true only once per signal, because the exchange makes later calls return false.
// platformClearQuitSignal rearms it.
bool takeQuitSignal()
{
    if (!s_quitSignal)
        return false;
    return !s_quitSignalDelivered.exchange(true);
}

// Does nothing on the real clock. On the stepped clock, each call adds one step of clockStepMs.
void advanceFrameClock()
{
    if (g_platformConfig.clockStepMs)
        s_steppedNow += g_platformConfig.clockStepMs;
}

} // namespace platform_detail

// Shuts down any previous setup first, so it may be called again. The backend is installed before
// ticks, sleep and messageBox are set, so those three are chosen here whichever backend is
// installed. Audio and the virtual input follow.
void platformInit(const PlatformConfig &config)
{
    platformShutdown();
    g_platformConfig = config;
    s_steppedNow = 0;
    g_platform = PlatformOps{};
    if (config.headless)
        platform_detail::installHeadless(g_platform);
    else
        platform_detail::installSdl(g_platform);
    g_platform.ticks = config.clockStepMs ? steppedTicks : realTicks;
    g_platform.sleep = config.clockStepMs ? steppedSleep : realSleep;
    g_platform.messageBox = config.headless ? headlessBox : sdlBox;
    platform_detail::installAudio(g_platform, config.headless);
    platform_detail::resetVirtualInput();
}

void platformCatchQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A second signal of the same kind takes the default way out, so a game stuck somewhere
    // that never looks at the flag can still be stopped.
    action.sa_flags = SA_RESETHAND;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

bool platformQuitSignalled() { return s_quitSignal != 0; }

// Takes the same path as a real SIGTERM, which takeQuitSignal then reports once.
void platformSimulateQuitSignal() { s_quitSignal = SIGTERM; }

void platformClearQuitSignal()
{
    s_quitSignal = 0;
    s_quitSignalDelivered = false;
}

// Each callback is checked before it is called, because a slot may be empty, for example before
// any platformInit.
void platformShutdown()
{
    if (g_platform.audioClose)
        g_platform.audioClose();
    if (g_platform.windowExists && g_platform.windowExists())
        g_platform.windowDestroy();
    platform_detail::sdlShutdown();
}
