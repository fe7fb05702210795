// Sound functions the executable exports for plug-ins loaded at run time: the same work as the
// commands, called with plain C arguments.

#include "audio/sound_exports.h"

#include "audio/sound.h"
#include "persist/settings.h"

#include <cstdint>

namespace {

// The settings pair of kind: 0 the output settings, 1 master, 2 movie, 3 music, 4 effects,
// 5 system effects, 6 voices, 7 system voices.
void volumeMute(int kind, int32_t *volume, int32_t *onOff)
{
    const SystemSettings &s = g_settings;
    const int32_t pairs[8][2] = {
        {s.streamBufferSize, s.globalFocus},
        {s.masterVolume, s.masterMute},
        {s.movieVolume, s.movieMute},
        {s.bgmVolume, s.bgmMute},
        {s.seVolume, s.seMute},
        {s.sysSeVolume, s.sysSeMute},
        {s.voVolume, s.voMute},
        {s.sysVoVolume, s.sysVoMute},
    };
    if (kind < 0 || kind > 7)
        return;
    if (volume)
        *volume = pairs[kind][0];
    if (onOff)
        *onOff = pairs[kind][1];
}

} // namespace

extern "C" {

// The path is taken as given (the command turns '\' into '/' first).
int sd(int channel, const char *path, int fadeMs, int delayMs, int volume, int pan, int loops,
       int start)
{
    if (!path)
        return -1;
    return soundStart(channel, path, fadeMs, delayMs, volume, pan, loops, start, false);
}

int sd_stop(int channel, int fadeMs, int delayMs)
{
    if (!soundChannel(channel))
        return -1;
    soundStopCommand(channel, fadeMs, delayMs);
    return 0;
}

int sd_status(int channel)
{
    soundCatchUp();
    return soundStatus(channel);
}

void getVolumeMute(int kind, int32_t *volume, int32_t *onOff) { volumeMute(kind, volume, onOff); }
void getSoundFlag(int32_t *volume, int32_t *onOff) { volumeMute(0, volume, onOff); }
void getSoundMaster(int32_t *volume, int32_t *onOff) { volumeMute(1, volume, onOff); }
void getSoundMovie(int32_t *volume, int32_t *onOff) { volumeMute(2, volume, onOff); }
void getSoundBgm(int32_t *volume, int32_t *onOff) { volumeMute(3, volume, onOff); }
void getSoundSe(int32_t *volume, int32_t *onOff) { volumeMute(4, volume, onOff); }
void getSoundSysSe(int32_t *volume, int32_t *onOff) { volumeMute(5, volume, onOff); }
void getSoundVo(int32_t *volume, int32_t *onOff) { volumeMute(6, volume, onOff); }
void getSoundSysVo(int32_t *volume, int32_t *onOff) { volumeMute(7, volume, onOff); }

void *getDirectSound() { return nullptr; }

} // extern "C"
