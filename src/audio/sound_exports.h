#pragma once
// Sound functions exported by the executable for plug-ins (by these C names).

#include <cstdint>

extern "C" {
// sd: 0, or -1 when the file cannot be loaded; the path is used as given.
int sd(int channel, const char *path, int fadeMs, int delayMs, int volume, int pan, int loops,
       int start);
// sd_stop: 0, or -1 for a channel outside 0-29.
int sd_stop(int channel, int fadeMs, int delayMs);
int sd_status(int channel);
// The volume and on/off settings of kind (0 buffer size and global focus, 1 master, 2 movie,
// 3 music, 4 effects, 5 system effects, 6 voices, 7 system voices); null pointers are skipped.
void getVolumeMute(int kind, int32_t *volume, int32_t *onOff);
void getSoundFlag(int32_t *volume, int32_t *onOff);
void getSoundMaster(int32_t *volume, int32_t *onOff);
void getSoundMovie(int32_t *volume, int32_t *onOff);
void getSoundBgm(int32_t *volume, int32_t *onOff);
void getSoundSe(int32_t *volume, int32_t *onOff);
void getSoundSysSe(int32_t *volume, int32_t *onOff);
void getSoundVo(int32_t *volume, int32_t *onOff);
void getSoundSysVo(int32_t *volume, int32_t *onOff);
// Always null: sound goes through our own mixer, not a device object a plug-in could share.
void *getDirectSound();
}
