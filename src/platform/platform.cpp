// Installs the chosen implementation, and holds what both share: the clock (real or stepped)
// and the message boxes.

#include "platform/platform_internal.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

PlatformOps g_platform;
PlatformConfig g_platformConfig;

namespace {

uint32_t s_steppedNow = 0;

uint32_t realTicks()
{
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void realSleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t steppedTicks() { return s_steppedNow; }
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
    return "ok";
}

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
    bool relabel = !yesLabel.empty() && !noLabel.empty();
    std::string yes = relabel ? yesLabel : "Yes";
    std::string no = relabel ? noLabel : "No";
    SDL_MessageBoxButtonData buttons[3];
    int count = 0;
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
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
    SDL_MessageBoxData data{flags, static_cast<SDL_Window *>(platform_detail::sdlWindowHandle()),
                            title.c_str(), text.c_str(), count, buttons, nullptr};
    int pressed = static_cast<int>(BoxAnswer::Ok);
    if (SDL_ShowMessageBox(&data, &pressed) != 0) {
        // No display to show it on: keep the message visible on the terminal at least.
        std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
        return kind == BoxKind::Error || kind == BoxKind::Information ? BoxAnswer::Ok
                                                                      : BoxAnswer::No;
    }
    return static_cast<BoxAnswer>(pressed);
}

} // namespace

namespace platform_detail {

void advanceFrameClock()
{
    if (g_platformConfig.clockStepMs)
        s_steppedNow += g_platformConfig.clockStepMs;
}

} // namespace platform_detail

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

void platformShutdown()
{
    if (g_platform.audioClose)
        g_platform.audioClose();
    if (g_platform.windowExists && g_platform.windowExists())
        g_platform.windowDestroy();
    platform_detail::sdlShutdown();
}
