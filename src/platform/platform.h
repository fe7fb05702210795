#pragma once
// The one door to the operating system. Everything the engine needs from the platform (clock,
// message boxes, and later window, events, GL context, audio device) goes through g_platform, so
// a headless implementation can stand in for tests and a stepped clock makes runs reproducible.
// Texts crossing this seam are UTF-8.

#include <cstdint>
#include <string>

enum class BoxKind { Error, Confirm, ConfirmCancel, Information };
enum class BoxAnswer { Ok, Yes, No, Cancel };

struct PlatformConfig {
    bool headless = false;
    BoxAnswer headlessAnswer = BoxAnswer::Yes; // what headless boxes answer
    uint32_t clockStepMs = 0;                  // 0: real clock; N: stepped clock, N ms per frame
};

struct PlatformOps {
    // Milliseconds since an arbitrary start (the multimedia timer).
    uint32_t (*ticks)();
    // Sleeps (real clock) or advances the stepped clock by ms.
    void (*sleep)(uint32_t ms);
    // Shows a modal, topmost box. yesLabel/noLabel replace the Yes/No labels when both are
    // non-empty. Headless: the box is logged to standard error and the configured answer given.
    BoxAnswer (*messageBox)(BoxKind kind, const std::string &titleUtf8,
                            const std::string &textUtf8, const std::string &yesLabelUtf8,
                            const std::string &noLabelUtf8);
};

extern PlatformOps g_platform;
extern PlatformConfig g_platformConfig;

// Installs the implementation chosen by config (SDL or headless). Call before anything else.
void platformInit(const PlatformConfig &config);
void platformShutdown();
