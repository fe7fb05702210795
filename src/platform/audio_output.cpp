// The audio output slot: SDL's audio device in the mixer's format, or (headless) a device that
// accepts the callback and plays nothing.

#include "platform/platform.h"
#include "platform/platform_internal.h"

#include <SDL.h>

namespace platform_detail {
namespace {

// 0 means no device is open. s_audioUp records that open initialised SDL's audio subsystem, so
// close quits it only after a matching init.
SDL_AudioDeviceID s_device = 0;
bool s_audioUp = false;
AudioCallback s_callback = nullptr;
void *s_user = nullptr;

// Runs on SDL's audio thread. SDL gives a byte count; dividing by the frame size gives frames
// (4096 bytes of 16-bit stereo make 1024 frames).
void deviceCallback(void *, Uint8 *stream, int bytes)
{
    const int frames = bytes / int(sizeof(int16_t) * kAudioChannels);
    s_callback(s_user, reinterpret_cast<int16_t *>(stream), frames);
}

// This can be called when nothing is open. It always clears the callback and user pointer.
void sdlAudioClose()
{
    if (s_device) {
        SDL_CloseAudioDevice(s_device); // waits for a running callback
        s_device = 0;
    }
    if (s_audioUp)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s_audioUp = false;
    s_callback = nullptr;
    s_user = nullptr;
}

bool sdlAudioOpen(AudioCallback callback, void *user, std::string &error)
{
    // Closing first means a second open replaces the earlier device rather than adding one.
    sdlAudioClose();
    if (!callback) {
        error = "no audio callback";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio: ") + SDL_GetError();
        return false;
    }
    s_audioUp = true;
    s_callback = callback;
    s_user = user;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = kAudioChannels;
    want.samples = 1024;
    want.callback = deviceCallback;
    SDL_AudioSpec got{};
    s_device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (!s_device) {
        error = std::string("SDL audio device: ") + SDL_GetError();
        // Undoes the subsystem init as well as the stored callback.
        sdlAudioClose();
        return false;
    }
    // Devices open paused; unpausing starts the callbacks.
    SDL_PauseAudioDevice(s_device, 0);
    return true;
}

// The headless slot checks the callback but never calls it, so the mixer does not run.
bool headlessAudioOpen(AudioCallback callback, void *, std::string &error)
{
    if (!callback) {
        error = "no audio callback";
        return false;
    }
    return true;
}

void headlessAudioClose() {}

} // namespace

void installAudio(PlatformOps &ops, bool headless)
{
    ops.audioOpen = headless ? headlessAudioOpen : sdlAudioOpen;
    ops.audioClose = headless ? headlessAudioClose : sdlAudioClose;
}

} // namespace platform_detail
