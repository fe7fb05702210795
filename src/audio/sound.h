#pragma once
// The 30 sound channels, the mixer that turns them into the output's 44.1 kHz stereo frames,
// and their streaming: each playing channel decodes into an output buffer of two halves that
// the mixer plays from.
//
// Two ways to run. With a sound device, a worker thread per playing channel advances its fades
// and ducking every 10 ms and refills the half the mixer has finished, and the device's thread
// pulls the mixer. Without one (headless runs, the stepped test clock, a machine without
// sound) nothing runs on its own: soundCatchUp mixes, 10 ms at a time, up to the clock's
// present, doing the workers' passes itself, so runs are reproducible sample for sample (and
// --audio-out writes what it mixed).
//
// Channel numbers outside 0-29 are refused by soundChannel (nullptr); callers report.

#include "audio/sound_source.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

constexpr int kChannelCount = 30;
constexpr int kVoiceReferenceChannel = 20; // a voice here lowers music and effects
constexpr int kServiceMs = 10;             // the workers' pass and the catch-up's step

enum SoundStatus : int { kSoundPlaying = 0, kSoundPaused = 1, kSoundStopped = 2 };

// A linear fade of one quantity: current = start + (target - start) * elapsed / duration.
struct SoundFade {
    bool active = false;
    int durationMs = 0;
    double start = 0, target = 0, current = 0;
    uint32_t startTick = 0;
};

struct SoundChannel {
    char file[256] = {};
    SoundSource source;
    uint64_t key = 0;         // NameHash64 of the path, for the preload store
    bool fromPreload = false; // the bytes came from the preload store
    std::atomic<int> status{kSoundStopped};
    int volume = 100, volume2 = 100, pan = 0;
    SoundFade volumeFade, volume2Fade, panFade;
    bool stopWhenFaded = false;
    int categoryVolume = 100, categoryOn = 1, categoryGain = 100;
    int sampleRate = 0;
    int64_t startPoint = 0, loopPoint = 0, loopEnd = 0;
    int loopsLeft = 0; // further repetitions; -1 forever
    int64_t pendingPosition = 0;

    // Output buffer: two halves of decoded frames. A half is ready once filled and until the
    // mixer has played it; the filler owns a half that is not ready, the mixer one that is.
    std::vector<int16_t> half[2];
    int halfCapacity = 0; // frames per half
    std::atomic<bool> halfReady[2] = {false, false};
    int halfFrames[2] = {}; // frames filled
    // Where each half's frames come from: frame halfJumpAt[h][k] onwards continues from
    // decoder position halfJumpTo[h][k] (the first entry at 0, one more per loop jump).
    static constexpr int kJumpsPerHalf = 16;
    int halfJumpCount[2] = {};
    int halfJumpAt[2][kJumpsPerHalf] = {};
    int64_t halfJumpTo[2][kJumpsPerHalf] = {};
    bool halfEnds[2] = {};    // the stream ends after this half
    int fillHalf = 0;         // the next half to fill
    bool streamEnded = false; // no more halves will be filled
    // Mixer side (under mixLock).
    int playHalf = 0;
    int playCursor = 0; // frame inside playHalf
    double resampleFraction = 0;
    int16_t previousFrame[2] = {};
    float appliedLeft = 0, appliedRight = 0;
    bool appliedValid = false;
    std::atomic<float> gainLeft{0}, gainRight{0};
    std::atomic<bool> ended{false}; // the mixer played the last half: file is cleared next

    std::mutex lock;    // fades, levels and status changes of commands and worker
    std::mutex mixLock; // the halves' play position, taken by the mixer and by resets
    std::thread worker;
    std::atomic<int> run{-1}; // 1 run, 0 stop requested, -1 finished
};

// The module row.
bool audioInit();
void audioReset();
void audioShutdown();
// Headless runs: the file --audio-out names ("" for none); takes effect at the next init.
void audioSetOutputFile(const std::string &path);

SoundChannel *soundChannel(int number);

// sd_create: opens the sound device (once). Headless, with the stepped clock, or when no device
// opens (reported once), the channels run on the clock instead.
void soundCreate();
bool soundOnClock();
// On the clock: mixes, in steps of kServiceMs, up to the present tick. Cheap when idle.
void soundCatchUp();

// A sound or movie file's bytes through the resource layer, which reports a missing file;
// nullptr then.
SoundBytes soundReadFile(const std::string &path);
// Loading: releases what the channel held, reads path (from the preload store when there) and
// prepares its decoder and buffer. Reports and returns false when the file cannot be used.
[[nodiscard]] bool soundLoad(int channel, std::string_view pathSjis);
// Loading a sound file already in memory (a movie's embedded sound): as soundLoad, with name
// standing for the path in the channel's record and in reports.
[[nodiscard]] bool soundLoadBytes(int channel, std::string_view nameSjis, SoundBytes bytes);
// Playing the loaded sound: loop count loops (0 forever), fade-in fadeMs, start frame start
// (0: the channel's start point).
void soundPlay(int channel, int fadeMs, int loops, int64_t start);
// Stopping at once (fadeMs < 2) or with a fade-out after which the channel stops.
void soundStop(int channel, int fadeMs);
void soundPause(int channel, bool pause);
void soundSeek(int channel, int64_t frame);
void soundSetVolume(int channel, int volume, int fadeMs);
void soundSetVolume2(int channel, int volume2, int fadeMs);
void soundSetPan(int channel, int pan, int fadeMs);
void soundSetLoop(int channel, int64_t start, int64_t loopPoint, int64_t loopEnd);
int soundStatus(int channel);
// Positions and lengths in frames and in milliseconds; 0 without a loaded sound.
int64_t soundNowFrame(int channel);
int64_t soundTotalFrames(int channel);
int64_t soundFramesToMs(int channel, int64_t frames);

// Scheduled commands: at most one per channel, run by soundRunSchedule when due.
void soundSchedulePlay(int channel, uint32_t due, std::string_view pathSjis, int fadeMs, int volume,
                       int pan, int loops, int64_t start);
void soundScheduleStop(int channel, uint32_t due, int fadeMs);
void soundScheduleCancel(int channel);
bool soundScheduled(int channel);
bool soundAnyScheduled();
// The frame commit's step: runs every entry that is due.
void soundRunSchedule();

// sd: the whole command (jump mode, schedule, load and play); 0, or -1 when the file could not
// be loaded. normalise turns '\' into '/' in the path first.
int soundStart(int channel, std::string_view pathSjis, int fadeMs, int delayMs, int volume, int pan,
               int loops, int64_t start, bool normalise = true);
// sd_stop: scheduled (delayMs != 0) or now.
void soundStopCommand(int channel, int fadeMs, int delayMs);

// Category volumes and mutes from the settings; loaded also sets the second volumes of music
// and effects to their maxima.
void soundApplySettings(bool loaded);
// Gain of a channel as the output applies it (0 ... 1), and its two pan factors.
double soundChannelGain(int channel);
// After a fast-forward: every music or effect channel that records an endless sound plays it.
void soundRestartEndless();
// Reads a voice file into the preload store ahead of its use.
void soundPreload(const std::string &pathSjis);

// The mixer: frames stereo frames of every playing channel into out.
void mixerPull(int16_t *out, int frames);
// One worker pass over a channel at tick now: ducking, fades, refilling. The workers and the
// clock's catch-up call it; tests call it directly.
void soundService(int channel, uint32_t now);

// Save lines of channels 1-9 ("SoundN=...") and their restore.
void soundSnapshotWrite(std::string &out);
bool soundSnapshotRestore(std::string_view in);

// Jump mode's sd_volume and sd_panpot: the value is only recorded, nothing is loaded or faded.
void soundStoreVolume(int channel, int volume);
void soundStorePan(int channel, int pan);
