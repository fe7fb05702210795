/*
 * Plays up to kChannelCount sound channels, each streaming one decoded source through two buffer
 * halves: fillNextHalf decodes into the half named by fillHalf, the mixer reads the half named by
 * playHalf through currentFrame, and the halfReady flags hand each half across with acquire and
 * release ordering. soundService is the per-channel pass that steps fades and ducking and refills
 * halves; with an open device a thread per channel runs it every kServiceMs and the device
 * callback calls mixerPull. Without a device, soundCatchUp mixes whole kServiceMs chunks on the
 * platform ticks and may write them to a WAV file. ch.lock guards levels, fades and loop points,
 * ch.mixLock the halves and the source; schedule entries hold delayed plays and stops, and
 * snapshot lines carry channels 1 to 9 across saves.
 */
#include "audio/sound.h"

#include "audio/wav_writer.h"
#include "base/codepage.h"
#include "base/hash.h"
#include "base/messages.h"
#include "base/report.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "resource/archive.h"
#include "runtime/control.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// A delayed sd or sd_stop, one per channel; used marks it live, and a newer request replaces the
// older one.
struct ScheduledSound {
    bool used = false;
    uint32_t due = 0;
    std::string path; // empty: a scheduled stop
    int fadeMs = 0, volume = 100, pan = 0, loops = 1;
    int64_t start = 0;
};

SoundChannel s_channels[kChannelCount];
ScheduledSound s_schedule[kChannelCount];
// Sound bytes by the 64-bit hash of their path; release erases a channel's entry when its bytes
// came from here, so a preload serves one load.
std::unordered_map<uint64_t, SoundBytes> s_preload;
std::atomic<bool> s_lowered{false}; // ducking: music and effects are lowered for a voice
bool s_created = false;
bool s_deviceOpen = false;
bool s_noDeviceReported = false;
uint32_t s_mixedUntil = 0; // on the clock: the tick up to which audio has been mixed
bool s_clockStarted = false;
std::string s_outputPath;
WavWriter s_output;
std::vector<int16_t> s_chunk;

enum class Category { Movie, Bgm, Se, SysSe, SysVo, Voice };

// Channel 0 is the movie's sound, 1 to 2 music, 3 to 9 effects, 10 to 14 system effects, 15 to 19
// system voices, and 20 and above voices; for example channel 12 is a system effect.
Category categoryOf(int channel)
{
    if (channel == 0)
        return Category::Movie;
    if (channel <= 2)
        return Category::Bgm;
    if (channel <= 9)
        return Category::Se;
    if (channel <= 14)
        return Category::SysSe;
    if (channel <= 19)
        return Category::SysVo;
    return Category::Voice;
}

// The *Mute fields are passed out as on; soundApplySettings treats nonzero as audible.
void categorySettings(Category c, int &volume, int &on)
{
    const SystemSettings &s = g_settings;
    switch (c) {
    case Category::Movie:
        volume = s.movieVolume, on = s.movieMute;
        return;
    case Category::Bgm:
        volume = s.bgmVolume, on = s.bgmMute;
        return;
    case Category::Se:
        volume = s.seVolume, on = s.seMute;
        return;
    case Category::SysSe:
        volume = s.sysSeVolume, on = s.sysSeMute;
        return;
    case Category::SysVo:
        volume = s.sysVoVolume, on = s.sysVoMute;
        return;
    case Category::Voice:
        volume = s.voVolume, on = s.voMute;
        return;
    }
}

uint32_t workerNow()
{
    // Workers run only with the real clock, whose ticks any thread may read.
    return g_platform.ticks();
}

bool loaded(const SoundChannel &ch) { return soundSourceIsOpen(ch.source); }

// ---- levels and fades (callers hold ch.lock) ----

double currentValue(const SoundFade &fade, int settled)
{
    return fade.active ? fade.current : double(settled);
}

// Publishes the gain the mixer applies: volume x volume2 x category gain, each out of 100
// (full volumes give 1), and the pan as the attenuation of the far side.
void applyLevel(SoundChannel &ch)
{
    // For example volume 50, volume2 100 and category gain 80 give 0.5 x 1 x 0.8 = 0.4; a pan of
    // 50 then makes left 0.2 and right 0.4, and a pan within 0.005 of 100 silences the far side
    // entirely.
    double g = currentValue(ch.volumeFade, ch.volume) / 100.0 *
               currentValue(ch.volume2Fade, ch.volume2) / 100.0 * ch.categoryGain / 100.0;
    if (g < 0.005)
        g = 0;
    const double p = currentValue(ch.panFade, ch.pan);
    double left = g, right = g;
    if (p < 0)
        right *= p < -99.995 ? 0.0 : (p + 100.0) / 100.0;
    else if (p > 0)
        left *= p > 99.995 ? 0.0 : (100.0 - p) / 100.0;
    ch.gainLeft.store(float(left));
    ch.gainRight.store(float(right));
}

// current starts at from so a read before the first step already sees the starting level.
void startFade(SoundFade &fade, double from, double to, int durationMs, uint32_t now)
{
    fade.active = true;
    fade.durationMs = durationMs;
    fade.start = fade.current = from;
    fade.target = to;
    fade.startTick = now;
}

// Advances a fade to now; true when it ended in this step.
bool stepFade(SoundFade &fade, uint32_t now)
{
    if (!fade.active)
        return false;
    // The clock's catch-up may step through times just before the fade began: not yet.
    const int32_t elapsed = std::max<int32_t>(int32_t(now - fade.startTick), 0);
    if (elapsed >= fade.durationMs) {
        fade.current = fade.target;
        fade.active = false;
        return true;
    }
    // Linear in time: a fade from 0 to 100 over 1000 ms stands at 25 after 250 ms.
    fade.current = fade.start + (fade.target - fade.start) * elapsed / fade.durationMs;
    return false;
}

uint32_t commandNow() { return g_platform.ticks(); }

// Fades volume2 of channels first..last to target (ducking).
void fadeVolume2(int first, int last, int target, int durationMs, uint32_t now)
{
    for (int i = first; i <= last; ++i) {
        SoundChannel &ch = s_channels[i];
        std::lock_guard guard(ch.lock);
        const double from = currentValue(ch.volume2Fade, ch.volume2);
        if (durationMs < 2)
            ch.volume2Fade.active = false;
        else
            startFade(ch.volume2Fade, from, target, durationMs, now);
        ch.volume2 = target;
        applyLevel(ch);
    }
}

// Voice playing on the reference channel lowers music and effects once; the compare-exchange lets
// only the first of several concurrent callers start the fades for one change.
void duckingCheck(uint32_t now)
{
    const SystemSettings &s = g_settings;
    const bool voice = s_channels[kVoiceReferenceChannel].status.load() == kSoundPlaying;
    bool lowered = s_lowered.load();
    if (!lowered && voice && s_lowered.compare_exchange_strong(lowered, true)) {
        if (s.bgmVolDown)
            fadeVolume2(1, 2, s.bgmMin, s.fadeVolDown, now);
        if (s.seVolDown)
            fadeVolume2(3, 9, s.seMin, s.fadeVolDown, now);
    } else if (lowered && !voice && s_lowered.compare_exchange_strong(lowered, false)) {
        // Raising back ignores the bgmVolDown and seVolDown flags and takes four times the
        // lowering time.
        fadeVolume2(1, 2, s.bgmMax, 4 * s.fadeVolDown, now);
        fadeVolume2(3, 9, s.seMax, 4 * s.fadeVolDown, now);
    }
}

// ---- the output buffer ----

// Both halves empty and the play position at the start (the worker is stopped).
void resetHalves(SoundChannel &ch)
{
    // Also clears ended so an end from before the restart is not settled later.
    std::lock_guard guard(ch.mixLock);
    for (int h = 0; h < 2; ++h) {
        ch.halfReady[h].store(false);
        ch.halfFrames[h] = 0;
        ch.halfEnds[h] = false;
    }
    ch.fillHalf = 0;
    ch.playHalf = 0;
    ch.playCursor = 0;
    ch.resampleFraction = 0;
    ch.previousFrame[0] = ch.previousFrame[1] = 0;
    ch.appliedValid = false;
    ch.streamEnded = false;
    ch.ended.store(false);
}

bool loopActive(const SoundChannel &ch)
{
    // A negative loopsLeft counts as endless; the loop range must be non-empty and lie inside the
    // stream.
    return ch.loopsLeft != 0 && ch.loopPoint < ch.loopEnd && ch.loopEnd <= ch.source.totalFrames;
}

// Decodes into the next half when it is free. Loops at the loop end and at the end of the
// stream while loops are left; a stream that ends marks its last half.
void fillNextHalf(SoundChannel &ch)
{
    const int h = ch.fillHalf;
    // Nothing to do while this half still waits to be played, after the last half was marked, or
    // when the channel is not playing.
    if (ch.streamEnded || ch.halfReady[h].load(std::memory_order_acquire) ||
        ch.status.load() != kSoundPlaying || ch.halfCapacity <= 0)
        return;
    SoundSource &src = ch.source;
    const int channels = src.channels;
    int16_t *out = ch.half[h].data();
    int64_t pos = soundSourceTell(src);
    // Each half records pairs of an offset in the half and the source frame read there, starting
    // with the half's first frame, so soundNowFrame can map the play cursor back to the source;
    // jumps past kJumpsPerHalf are not recorded.
    ch.halfJumpCount[h] = 1;
    ch.halfJumpAt[h][0] = 0;
    ch.halfJumpTo[h][0] = pos;
    auto recordJump = [&](int at, int64_t to) {
        int &n = ch.halfJumpCount[h];
        if (n < SoundChannel::kJumpsPerHalf) {
            ch.halfJumpAt[h][n] = at;
            ch.halfJumpTo[h][n] = to;
            ++n;
        }
    };
    ch.halfEnds[h] = false;
    int filled = 0;
    int emptyReads = 0; // end of stream right after a restart: nothing left to play
    while (filled < ch.halfCapacity) {
        int want = ch.halfCapacity - filled;
        // A read stops exactly at loopEnd so the seek below happens there: with 4096 frames
        // wanted, pos 1000 and loopEnd 3000, only 2000 are read.
        if (loopActive(ch) && pos < ch.loopEnd)
            want = int(std::min<int64_t>(want, ch.loopEnd - pos));
        const int got = soundSourceRead(src, out + size_t(filled) * channels, want);
        if (got < 0) {
            ch.halfEnds[h] = true; // a decoder error stops the channel
            break;
        }
        if (got == 0) {
            // With no loops left, or a second empty read in a row (the restart point itself yields
            // nothing), the half ends the stream; endless loops never count down.
            if (ch.loopsLeft == 0 || ++emptyReads > 1) {
                ch.halfEnds[h] = true;
                break;
            }
            if (ch.loopsLeft > 0)
                --ch.loopsLeft;
            (void)soundSourceSeek(src, ch.startPoint);
            pos = soundSourceTell(src);
            recordJump(filled, pos);
            continue;
        }
        emptyReads = 0;
        filled += got;
        pos += got;
        if (loopActive(ch) && pos >= ch.loopEnd) {
            if (ch.loopsLeft > 0)
                --ch.loopsLeft;
            (void)soundSourceSeek(src, ch.loopPoint);
            pos = soundSourceTell(src);
            recordJump(filled, pos);
        }
    }
    ch.halfFrames[h] = filled;
    ch.streamEnded = ch.halfEnds[h];
    ch.fillHalf = h ^ 1;
    // The release store publishes the samples before the mixer can see the half as ready.
    ch.halfReady[h].store(true, std::memory_order_release);
}

// The current frame of the playing half, moving to the next half at the end of one. False when
// nothing is ready (an underrun) or the stream has played out.
bool currentFrame(SoundChannel &ch, int16_t frame[2])
{
    for (;;) {
        const int h = ch.playHalf;
        if (!ch.halfReady[h].load(std::memory_order_acquire))
            return false;
        if (ch.playCursor < ch.halfFrames[h]) {
            // A mono source is given to both sides.
            const int16_t *p = ch.half[h].data() + size_t(ch.playCursor) * ch.source.channels;
            frame[0] = p[0];
            frame[1] = ch.source.channels > 1 ? p[1] : p[0];
            return true;
        }
        const bool last = ch.halfEnds[h];
        ch.playCursor = 0;
        // The last half played out: the channel stops here on the mixing side, and the script
        // thread later forgets the file through settleEnded.
        if (last) {
            ch.status.store(kSoundStopped);
            ch.ended.store(true);
            return false;
        }
        // The drained half goes back to the filler, and the other half is tried.
        ch.halfReady[h].store(false, std::memory_order_release);
        ch.playHalf = h ^ 1;
    }
}

void mixChannel(SoundChannel &ch, float *acc, int frames)
{
    std::lock_guard guard(ch.mixLock);
    if (ch.status.load() != kSoundPlaying || !loaded(ch) || ch.halfCapacity <= 0)
        return;
    const float targetLeft = ch.gainLeft.load(), targetRight = ch.gainRight.load();
    if (!ch.appliedValid) {
        ch.appliedLeft = targetLeft, ch.appliedRight = targetRight;
        ch.appliedValid = true;
    }
    // The level moves to its new value across this pull, without a step.
    const float stepLeft = (targetLeft - ch.appliedLeft) / float(frames);
    const float stepRight = (targetRight - ch.appliedRight) / float(frames);
    float left = ch.appliedLeft, right = ch.appliedRight;
    const bool sameRate = ch.source.rate == kAudioRate;
    const double step = double(ch.source.rate) / kAudioRate;
    int16_t frame[2];
    int i = 0;
    // At the output's rate, whole runs of the ready half are mixed in one tight loop.
    while (sameRate && i < frames && currentFrame(ch, frame)) {
        const int h = ch.playHalf;
        const int run = std::min(frames - i, ch.halfFrames[h] - ch.playCursor);
        const int16_t *p = ch.half[h].data() + size_t(ch.playCursor) * ch.source.channels;
        const int pitch = ch.source.channels, second = ch.source.channels > 1 ? 1 : 0;
        for (int k = 0; k < run; ++k, ++i) {
            left += stepLeft, right += stepRight;
            acc[2 * i] += float(p[k * pitch]) * left;
            acc[2 * i + 1] += float(p[k * pitch + second]) * right;
        }
        ch.playCursor += run;
    }
    // Another rate: linear interpolation between the frame last passed and the current one.
    for (; !sameRate && i < frames; ++i) {
        left += stepLeft, right += stepRight;
        if (!currentFrame(ch, frame))
            break;
        const auto f = float(ch.resampleFraction);
        const float l = ch.previousFrame[0] + (frame[0] - ch.previousFrame[0]) * f;
        const float r = ch.previousFrame[1] + (frame[1] - ch.previousFrame[1]) * f;
        // step is the source rate over the output rate: with a source at half the output's rate
        // each source frame spans two output frames, and more stops advancing when the next half
        // is not ready.
        ch.resampleFraction += step;
        bool more = true;
        while (ch.resampleFraction >= 1.0 && more) {
            ch.resampleFraction -= 1.0;
            ch.previousFrame[0] = frame[0], ch.previousFrame[1] = frame[1];
            ++ch.playCursor;
            more = ch.resampleFraction < 1.0 || currentFrame(ch, frame);
        }
        acc[2 * i] += l * left;
        acc[2 * i + 1] += r * right;
    }
    // The next pull starts from the target even when this one ended early.
    ch.appliedLeft = targetLeft, ch.appliedRight = targetRight;
}

// ---- workers ----

void workerLoop(int number)
{
    SoundChannel &ch = s_channels[number];
    // run stays 1 while the worker should go on; setting -1 on the way out is what stopWorker
    // waits for.
    while (ch.run.load() == 1) {
        soundService(number, workerNow());
        std::this_thread::sleep_for(std::chrono::milliseconds(kServiceMs));
    }
    ch.run.store(-1);
}

void startWorker(int number)
{
    SoundChannel &ch = s_channels[number];
    // Without a device there are no workers: mixChunk services the channels itself.
    if (!s_deviceOpen || ch.worker.joinable())
        return;
    ch.run.store(1);
    ch.worker = std::thread(workerLoop, number);
}

// The stop handshake: asks the worker to end and waits up to 1000 ms for it.
void stopWorker(SoundChannel &ch)
{
    if (!ch.worker.joinable())
        return;
    int expected = 1;
    // Only a 1 becomes 0, so a worker that already asked itself to leave or has left keeps its
    // state.
    ch.run.compare_exchange_strong(expected, 0);
    for (int waited = 0; ch.run.load() != -1 && waited < 1000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ch.run.load() == -1) {
        ch.worker.join();
    } else {
        ReportError(msg::kSoundThreadStuck);
        // A worker that did not answer in time is detached so the channel can start a new thread
        // later.
        ch.worker.detach();
    }
}

// A channel whose last half played out: its file is forgotten (script thread).
void settleEnded(SoundChannel &ch)
{
    // The exchange takes each end once, and the file is cleared on the script thread rather than
    // by the mixer.
    if (ch.ended.exchange(false))
        ch.file[0] = 0;
}

// Stops at once and releases the sound: worker, buffer, decoder, bytes, preload entry.
void release(int number)
{
    SoundChannel &ch = s_channels[number];
    // The worker is stopped first so nothing decodes into the halves while the source is closed.
    stopWorker(ch);
    ch.status.store(kSoundStopped);
    resetHalves(ch);
    {
        std::lock_guard guard(ch.mixLock);
        soundSourceClose(ch.source);
        ch.half[0].clear(), ch.half[1].clear();
        ch.halfCapacity = 0;
    }
    if (ch.fromPreload)
        s_preload.erase(ch.key);
    ch.fromPreload = false;
    ch.pendingPosition = 0;
    std::lock_guard guard(ch.lock);
    ch.volumeFade.active = ch.panFade.active = false;
    ch.stopWhenFaded = false;
    ch.file[0] = 0;
}

// "\" becomes "/", stepping over Shift_JIS double-byte characters.
std::string normalisePath(std::string_view path)
{
    std::string out(path);
    for (size_t i = 0; i < out.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(out[i])))
            ++i;
        else if (out[i] == '\\')
            out[i] = '/';
    }
    return out;
}

void copyPath(char (&field)[256], std::string_view path)
{
    // Longer paths are cut to 255 bytes plus the terminator.
    const size_t n = std::min(path.size(), sizeof field - 1);
    std::memcpy(field, path.data(), n);
    field[n] = 0;
}

// Starts the channel from the decoder's position: the first half is filled before the mixer
// sees the channel, so the sound is heard in the next buffer the output asks for.
void beginStreaming(int number)
{
    SoundChannel &ch = s_channels[number];
    resetHalves(ch);
    // Playing is set before the fills because fillNextHalf does nothing otherwise; the second fill
    // goes to the other half, since each fill flips fillHalf.
    ch.status.store(kSoundPlaying);
    fillNextHalf(ch);
    fillNextHalf(ch);
    startWorker(number);
}

// One clock step: each loaded channel is serviced at the chunk's own time so fades and fills
// happen at the same mixed time in every run.
void mixChunk(int frames, uint32_t now)
{
    bool any = false;
    for (int i = 0; i < kChannelCount; ++i) {
        SoundChannel &ch = s_channels[i];
        if (!loaded(ch))
            continue;
        soundService(i, now);
        any = any || ch.status.load() == kSoundPlaying;
    }
    // With an output file silence is still mixed and written, so the file's length keeps pace with
    // the clock.
    if (!any && !s_output.isOpen())
        return;
    s_chunk.assign(size_t(frames) * 2, 0);
    mixerPull(s_chunk.data(), frames);
    if (s_output.isOpen())
        s_output.append(s_chunk.data(), frames);
    for (SoundChannel &ch : s_channels)
        settleEnded(ch);
}

// Runs on the device's thread; the channels are serviced by their workers.
void deviceCallback(void *, int16_t *out, int frames) { mixerPull(out, frames); }

} // namespace

SoundBytes soundReadFile(const std::string &path)
{
    void *buffer = nullptr;
    uint32_t size = 0, capacity = 0;
    // The buffer loadFile may have allocated is freed on failure as well.
    if (!loadFile(path.c_str(), &buffer, &size, &capacity)) {
        freeMemory(buffer);
        return nullptr;
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<uint8_t *>(buffer),
                                                        static_cast<uint8_t *>(buffer) + size);
    freeMemory(buffer);
    return bytes;
}

// ---- module ----

bool audioInit()
{
    audioReset();
    // A failed output file is reported but does not stop the start-up.
    if (!s_outputPath.empty() && !s_output.open(s_outputPath, kAudioRate, kAudioChannels))
        ReportError("--audio-out: cannot write " + s_outputPath);
    return true;
}

void audioReset()
{
    for (int i = 0; i < kChannelCount; ++i) {
        release(i);
        SoundChannel &ch = s_channels[i];
        ch.volume = ch.volume2 = 100;
        ch.pan = 0;
        // The volume2 fade is cleared here because release leaves it alone.
        ch.volume2Fade = {};
        ch.categoryVolume = 100, ch.categoryOn = 1, ch.categoryGain = 100;
        s_schedule[i] = {};
    }
    s_preload.clear();
    s_lowered.store(false);
    s_clockStarted = false;
}

void audioShutdown()
{
    // Mixing up to now first, then releasing, closing the device and the output, and resetting
    // leaves the next start with fresh channels.
    soundCatchUp(); // the output file ends where the run ended
    for (int i = 0; i < kChannelCount; ++i)
        release(i);
    if (s_deviceOpen && g_platform.audioClose)
        g_platform.audioClose();
    s_deviceOpen = false;
    s_created = false;
    s_output.close();
    audioReset();
}

void audioSetOutputFile(const std::string &path) { s_outputPath = path; }

SoundChannel *soundChannel(int number)
{
    return number >= 0 && number < kChannelCount ? &s_channels[number] : nullptr;
}

void soundCreate()
{
    // Runs once per start-up; headless runs, the stepped clock and a platform without an open hook
    // keep no device and mix on the clock instead.
    if (s_created)
        return;
    s_created = true;
    soundApplySettings(false);
    if (g_platformConfig.headless || g_platformConfig.clockStepMs || !g_platform.audioOpen)
        return;
    std::string error;
    s_deviceOpen = g_platform.audioOpen(deviceCallback, nullptr, error);
    if (!s_deviceOpen && !s_noDeviceReported) {
        // Reported once per run: s_noDeviceReported is not cleared again.
        s_noDeviceReported = true;
        reportLog(std::string(msg::kSoundNoDevice) + " (" + error + ")"); // and plays on silently
    }
}

bool soundOnClock() { return !s_deviceOpen; }

void soundCatchUp()
{
    if (s_deviceOpen)
        return;
    const uint32_t now = g_platform.ticks();
    // The first call only anchors the clock, so time before the first sound is not mixed.
    if (!s_clockStarted) {
        s_clockStarted = true;
        s_mixedUntil = now;
        return;
    }
    constexpr int kChunkFrames = kAudioRate * kServiceMs / 1000;
    // Only whole chunks of kServiceMs are mixed; if now is two and a half periods past, two chunks
    // are mixed and the half period waits for the next call.
    while (int32_t(now - s_mixedUntil) >= kServiceMs) {
        mixChunk(kChunkFrames, s_mixedUntil);
        s_mixedUntil += kServiceMs;
    }
}

// ---- channel operations ----

namespace {

// Opens the bytes read for a channel (null: the read failed and was reported) and sets the
// channel up to play them.
bool openLoaded(int number, const std::string &path, SoundBytes bytes)
{
    SoundChannel &ch = *soundChannel(number);
    std::string error;
    bool ok = false;
    if (bytes) {
        std::lock_guard guard(ch.mixLock);
        ok = soundSourceOpen(ch.source, bytes, error);
    }
    if (!ok) {
        // Null bytes were already reported by the read.
        if (bytes)
            ReportError(path + error);
        release(number);
        return false;
    }
    if (ch.source.loop.badCount)
        ReportError(path + msg::kSoundLoopCount);
    {
        std::lock_guard guard(ch.lock);
        ch.volume = 100;
        ch.volumeFade = {};
        ch.volumeFade.current = 100;
        ch.pan = 0;
        ch.panFade = {};
        ch.stopWhenFaded = false;
        applyLevel(ch);
    }
    ch.pendingPosition = 0;
    ch.sampleRate = ch.source.rate;
    const SoundLoop &loop = ch.source.loop;
    // Without loop marks the loop range is the whole stream.
    ch.startPoint = loop.present ? loop.start : 0;
    ch.loopPoint = loop.present ? loop.loopPoint : 0;
    ch.loopEnd = loop.present ? loop.loopEnd : ch.source.totalFrames;
    const int halfBytes = std::clamp(g_settings.streamBufferSize, 4, 4096) * 1024;
    std::lock_guard guard(ch.mixLock);
    // Two bytes per sample: a 64 KiB half of a stereo source holds 65536 / (2 x 2) = 16384 frames.
    ch.halfCapacity = halfBytes / (2 * ch.source.channels);
    for (auto &h : ch.half)
        h.assign(size_t(ch.halfCapacity) * ch.source.channels, 0);
    return true;
}

} // namespace

bool soundLoad(int number, std::string_view pathSjis)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return false;
    SoundChannel &ch = *chp;
    // Releasing first also drops a preload entry the previous sound used.
    release(number);
    std::string path(pathSjis);
    copyPath(ch.file, path);
    ch.key = nameHash64(path);
    SoundBytes bytes;
    // A preloaded entry is found by the hash of the path as passed here.
    if (auto found = s_preload.find(ch.key); found != s_preload.end()) {
        bytes = found->second;
        ch.fromPreload = true;
    } else {
        bytes = soundReadFile(path); // loadFile reports a missing file
    }
    return openLoaded(number, path, std::move(bytes));
}

bool soundLoadBytes(int number, std::string_view nameSjis, SoundBytes bytes)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return false;
    SoundChannel &ch = *chp;
    release(number);
    std::string name(nameSjis);
    copyPath(ch.file, name);
    ch.key = nameHash64(name);
    return openLoaded(number, name, std::move(bytes));
}

void soundPlay(int number, int fadeMs, int loops, int64_t start)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp))
        return;
    SoundChannel &ch = *chp;
    // The worker owns the decoder while it runs, so it is stopped before the seek.
    stopWorker(ch);
    // loops 0 gives -1 (endless), 1 gives 0 (one pass), 3 gives 2 more passes.
    ch.loopsLeft = loops - 1;
    {
        std::lock_guard guard(ch.lock);
        ch.stopWhenFaded = false;
        if (fadeMs < 2) {
            ch.volumeFade.active = false;
        } else {
            // A fade-in rises from silence to the channel's volume.
            startFade(ch.volumeFade, 0, ch.volume, fadeMs, commandNow());
        }
        applyLevel(ch);
    }
    // A start of 0 means the loop marks' start point.
    const int64_t from = start != 0 ? start : ch.startPoint;
    (void)soundSourceSeek(ch.source, from);
    ch.pendingPosition = 0;
    beginStreaming(number);
}

void soundStop(int number, int fadeMs)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return;
    SoundChannel &ch = *chp;
    // A short fade, an unloaded or a stopped channel is released at once; otherwise soundService
    // stops it when the fade reaches 0.
    if (fadeMs < 2 || !loaded(ch) || ch.status.load() != kSoundPlaying) {
        release(number);
        return;
    }
    // The file is forgotten at once so a fading sound is not saved or restarted.
    ch.file[0] = 0;
    std::lock_guard guard(ch.lock);
    startFade(ch.volumeFade, currentValue(ch.volumeFade, ch.volume), 0, fadeMs, commandNow());
    ch.stopWhenFaded = true;
}

void soundPause(int number, bool pause)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp))
        return;
    SoundChannel &ch = *chp;
    if (pause) {
        // A second pause keeps the first position.
        if (ch.pendingPosition)
            return;
        // The position is read while the halves still show it, before the worker stops.
        const int64_t position = soundNowFrame(number);
        stopWorker(ch);
        ch.status.store(kSoundPaused);
        // At least 1 because 0 means not paused.
        ch.pendingPosition = std::max<int64_t>(position, 1);
        return;
    }
    if (!ch.pendingPosition)
        return;
    (void)soundSourceSeek(ch.source, ch.pendingPosition);
    ch.pendingPosition = 0;
    beginStreaming(number);
}

void soundSeek(int number, int64_t frame)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp))
        return;
    SoundChannel &ch = *chp;
    if (ch.status.load() == kSoundPlaying) {
        stopWorker(ch);
        (void)soundSourceSeek(ch.source, std::max<int64_t>(frame, 0));
        beginStreaming(number);
    } else {
        // A channel that is not playing keeps the frame for the next resume.
        ch.pendingPosition = std::max<int64_t>(frame, 1);
    }
}

void soundSetVolume(int number, int volume, int fadeMs)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp))
        return;
    SoundChannel &ch = *chp;
    std::lock_guard guard(ch.lock);
    // Without playback there is nothing to fade; any new volume also cancels a pending stop at the
    // end of a fade-out.
    if (fadeMs < 2 || ch.status.load() != kSoundPlaying) {
        ch.volume = volume;
        ch.volumeFade.active = false;
        ch.stopWhenFaded = false;
    } else if (volume != ch.volume || ch.volumeFade.active) {
        startFade(ch.volumeFade, currentValue(ch.volumeFade, ch.volume), volume, fadeMs,
                  commandNow());
        ch.stopWhenFaded = false;
    }
    applyLevel(ch);
}

void soundSetVolume2(int number, int volume2, int fadeMs)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return;
    SoundChannel &ch = *chp;
    std::lock_guard guard(ch.lock);
    // An unloaded channel only stores the level, ready for its next sound.
    if (!loaded(ch) || (volume2 == ch.volume2 && !ch.volume2Fade.active)) {
        ch.volume2 = volume2;
        applyLevel(ch);
        return;
    }
    if (fadeMs < 2 || ch.status.load() != kSoundPlaying) {
        ch.volume2 = volume2;
        ch.volume2Fade.active = false;
    } else {
        startFade(ch.volume2Fade, currentValue(ch.volume2Fade, ch.volume2), volume2, fadeMs,
                  commandNow());
        ch.volume2 = volume2;
    }
    applyLevel(ch);
}

void soundSetPan(int number, int pan, int fadeMs)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp))
        return;
    SoundChannel &ch = *chp;
    // Pans outside -100 to 100 are clamped before they are stored or faded.
    pan = std::clamp(pan, -100, 100);
    std::lock_guard guard(ch.lock);
    if (fadeMs < 2 || ch.status.load() != kSoundPlaying) {
        ch.pan = pan;
        ch.panFade.active = false;
    } else if (pan != ch.pan || ch.panFade.active) {
        startFade(ch.panFade, currentValue(ch.panFade, ch.pan), pan, fadeMs, commandNow());
        ch.pan = pan;
    }
    applyLevel(ch);
}

void soundSetLoop(int number, int64_t start, int64_t loopPoint, int64_t loopEnd)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return;
    std::lock_guard guard(chp->lock);
    // Negative points become 0; loopActive decides whether the range is used.
    chp->startPoint = std::max<int64_t>(start, 0);
    chp->loopPoint = std::max<int64_t>(loopPoint, 0);
    chp->loopEnd = std::max<int64_t>(loopEnd, 0);
}

int soundStatus(int number)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return kSoundStopped;
    settleEnded(*chp);
    // A pending play or stop reports playing until it runs.
    if (s_schedule[number].used)
        return kSoundPlaying;
    return loaded(*chp) ? chp->status.load() : kSoundStopped;
}

int64_t soundNowFrame(int number)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp) || s_schedule[number].used)
        return 0;
    SoundChannel &ch = *chp;
    // A paused channel reports where it paused.
    if (ch.status.load() == kSoundPaused && ch.pendingPosition)
        return ch.pendingPosition;
    {
        std::lock_guard guard(ch.mixLock);
        const int h = ch.playHalf;
        if (ch.status.load() == kSoundPlaying && ch.halfReady[h].load()) {
            // The last jump at or before the cursor gives the source frame: jumps (0 to 5000) and
            // (1200 to 800) with the cursor at 1500 give 800 + 300 = 1100.
            int k = ch.halfJumpCount[h] - 1;
            while (k > 0 && ch.halfJumpAt[h][k] > ch.playCursor)
                --k;
            return std::max<int64_t>(0, ch.halfJumpTo[h][k] + ch.playCursor - ch.halfJumpAt[h][k]);
        }
    }
    if (ch.status.load() == kSoundPlaying)
        return 0; // nothing buffered yet: the decoder belongs to the worker
    return soundSourceTell(ch.source);
}

int64_t soundTotalFrames(int number)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp) || s_schedule[number].used)
        return 0;
    return chp->source.totalFrames;
}

int64_t soundFramesToMs(int number, int64_t frames)
{
    SoundChannel *chp = soundChannel(number);
    // For example 22050 frames at 44100 frames per second give 500 ms; without a rate, 0.
    return chp && chp->sampleRate > 0 ? frames * 1000 / chp->sampleRate : 0;
}

// ---- the worker pass ----

void soundService(int number, uint32_t now)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp || !loaded(*chp))
        return;
    SoundChannel &ch = *chp;
    duckingCheck(now);
    bool stopNow = false;
    {
        std::lock_guard guard(ch.lock);
        bool changed = stepFade(ch.panFade, now);
        // An active fade republishes the level every pass, not only when it ends.
        changed = ch.panFade.active || changed;
        const bool volumeEnded = stepFade(ch.volumeFade, now);
        if (volumeEnded)
            ch.volume = int(std::lround(ch.volumeFade.target));
        changed = changed || ch.volumeFade.active || volumeEnded;
        const bool volume2Ended = stepFade(ch.volume2Fade, now);
        changed = changed || ch.volume2Fade.active || volume2Ended;
        if (changed)
            applyLevel(ch);
        if (volumeEnded && ch.stopWhenFaded) {
            ch.stopWhenFaded = false;
            stopNow = true;
        }
    }
    if (stopNow) {
        ch.status.store(kSoundStopped);
        // A worker cannot join itself, so it only asks itself to leave; from the script thread the
        // channel just stops and release ends the worker later.
        if (ch.worker.joinable() && std::this_thread::get_id() == ch.worker.get_id())
            ch.run.store(0); // the worker leaves its loop after this pass
        return;
    }
    // Under the lock: sd_loopSample and the save lines read and write the loop state too.
    std::lock_guard guard(ch.lock);
    fillNextHalf(ch);
}

void mixerPull(int16_t *out, int frames)
{
    // Per thread so the device thread and the clock mixer never share the sum.
    static thread_local std::vector<float> acc;
    acc.assign(size_t(frames) * 2, 0.0f);
    for (SoundChannel &ch : s_channels)
        mixChannel(ch, acc.data(), frames);
    for (size_t i = 0; i < acc.size(); ++i)
        out[i] = int16_t(std::clamp(std::lround(acc[i]), -32768L, 32767L));
}

// ---- schedule ----

void soundSchedulePlay(int number, uint32_t due, std::string_view pathSjis, int fadeMs, int volume,
                       int pan, int loops, int64_t start)
{
    if (!soundChannel(number))
        return;
    s_schedule[number] = {true, due, std::string(pathSjis), fadeMs, volume, pan, loops, start};
}

void soundScheduleStop(int number, uint32_t due, int fadeMs)
{
    if (!soundChannel(number))
        return;
    // An empty path marks the entry as a stop.
    s_schedule[number] = {true, due, std::string(), fadeMs, 100, 0, 1, 0};
}

void soundScheduleCancel(int number)
{
    if (soundChannel(number))
        s_schedule[number] = {};
}

bool soundScheduled(int number) { return soundChannel(number) && s_schedule[number].used; }

bool soundAnyScheduled()
{
    return std::any_of(std::begin(s_schedule), std::end(s_schedule),
                       [](const ScheduledSound &s) { return s.used; });
}

void soundRunSchedule()
{
    soundCatchUp();
    for (SoundChannel &ch : s_channels)
        settleEnded(ch);
    const uint32_t now = g_platform.ticks();
    for (int i = 0; i < kChannelCount; ++i) {
        ScheduledSound &entry = s_schedule[i];
        // The signed tick difference keeps due times correct across the tick counter's wrap.
        if (!entry.used || int32_t(now - entry.due) < 0)
            continue;
        // The entry is copied and cleared before acting, so the calls below see no pending
        // schedule for the channel.
        const ScheduledSound run = entry;
        entry = {};
        if (run.path.empty()) {
            soundStop(i, run.fadeMs);
            s_channels[i].file[0] = 0;
        } else if (soundLoad(i, run.path)) {
            soundSetVolume(i, run.volume, 0);
            soundSetPan(i, run.pan, 0);
            soundPlay(i, run.fadeMs, run.loops, run.start);
        }
        // A file that cannot be loaded is reported once and the entry dropped: retrying it
        // every frame would report it every frame.
    }
}

// ---- sd and sd_stop ----

int soundStart(int number, std::string_view pathSjis, int fadeMs, int delayMs, int volume, int pan,
               int loops, int64_t start, bool normalise)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return -1;
    SoundChannel &ch = *chp;
    // Clock time up to now is mixed with the old state before it changes.
    soundCatchUp();
    const std::string path = normalise ? normalisePath(pathSjis) : std::string(pathSjis);
    soundScheduleCancel(number);
    // While fast-forwarding nothing plays; an endless sound keeps its file, volume and pan with
    // loopsLeft -1, so soundRestartEndless and the save lines can bring it back.
    if (fastForwarding()) {
        release(number);
        if (loops == 0) {
            copyPath(ch.file, path);
            std::lock_guard guard(ch.lock);
            ch.volume = volume;
            ch.volumeFade.active = false;
            ch.pan = std::clamp(pan, -100, 100);
            ch.panFade.active = false;
            ch.loopsLeft = -1;
        }
        return 0;
    }
    if (delayMs != 0) {
        soundSchedulePlay(number, g_platform.ticks() + uint32_t(delayMs), path, fadeMs, volume, pan,
                          loops, start);
        return 0;
    }
    if (!soundLoad(number, path))
        return -1;
    const Category category = categoryOf(number);
    // Music and effects start at their full volume2, undoing any earlier lowering.
    if (category == Category::Bgm || category == Category::Se)
        soundSetVolume2(number, category == Category::Bgm ? g_settings.bgmMax : g_settings.seMax,
                        0);
    soundSetVolume(number, volume, 0);
    soundSetPan(number, pan, 0);
    soundPlay(number, fadeMs, loops, start);
    return 0;
}

void soundStopCommand(int number, int fadeMs, int delayMs)
{
    if (!soundChannel(number))
        return;
    soundCatchUp();
    if (delayMs != 0) {
        // A delayed stop replaces a pending delayed play on the channel.
        soundScheduleStop(number, g_platform.ticks() + uint32_t(delayMs), fadeMs);
        return;
    }
    soundScheduleCancel(number);
    soundStop(number, fastForwarding() ? 0 : fadeMs);
}

// ---- settings, arrival, preload ----

void soundApplySettings(bool loaded)
{
    const SystemSettings &s = g_settings;
    for (int i = 0; i < kChannelCount; ++i) {
        SoundChannel &ch = s_channels[i];
        int volume = 100, on = 1;
        categorySettings(categoryOf(i), volume, on);
        std::lock_guard guard(ch.lock);
        ch.categoryVolume = volume;
        ch.categoryOn = on != 0;
        // The mute fields count as on when nonzero; any zero among them gives 0. With masterVolume
        // 80 and a category volume of 50 the gain is 80 x 50 / 100 = 40.
        ch.categoryGain = ch.categoryOn * (s.masterMute != 0) * s.masterVolume * volume / 100;
        // After settings are loaded, the lowered volume2 of music and effects goes back to the
        // maximum.
        if (loaded && (categoryOf(i) == Category::Bgm || categoryOf(i) == Category::Se)) {
            ch.volume2 = categoryOf(i) == Category::Bgm ? s.bgmMax : s.seMax;
            ch.volume2Fade.active = false;
        }
        applyLevel(ch);
    }
}

double soundChannelGain(int number)
{
    SoundChannel *chp = soundChannel(number);
    if (!chp)
        return 0;
    std::lock_guard guard(chp->lock);
    // The same product as applyLevel, without the pan.
    double g = currentValue(chp->volumeFade, chp->volume) / 100.0 *
               currentValue(chp->volume2Fade, chp->volume2) / 100.0 * chp->categoryGain / 100.0;
    return g < 0.005 ? 0 : g;
}

void soundRestartEndless()
{
    for (int i = 1; i <= 9; ++i) {
        SoundChannel &ch = s_channels[i];
        // Only channels 1 to 9 that fast-forwarding left with an endless file and no sound loaded
        // are restarted.
        if (!ch.file[0] || ch.loopsLeft >= 0 || loaded(ch))
            continue;
        const std::string path = ch.file;
        int volume, pan;
        {
            std::lock_guard guard(ch.lock);
            // A running fade's target stands for the channel's level.
            volume = int(std::lround(ch.volumeFade.active ? ch.volumeFade.target : ch.volume));
            pan = int(std::lround(ch.panFade.active ? ch.panFade.target : ch.pan));
        }
        if (!soundLoad(i, path))
            continue;
        soundSetVolume(i, volume, 0);
        soundSetPan(i, pan, 0);
        // Restarted endless, with a 1000 ms fade-in.
        soundPlay(i, 1000, 0, 0);
    }
}

void soundPreload(const std::string &pathSjis)
{
    const std::string path = normalisePath(pathSjis);
    const uint64_t key = nameHash64(path);
    // Already preloaded paths are not read again; a failed read stores nothing.
    if (s_preload.count(key))
        return;
    if (SoundBytes bytes = soundReadFile(path))
        s_preload.emplace(key, std::move(bytes));
}

// ---- saves ----

void soundSnapshotWrite(std::string &out)
{
    char line[512];
    for (int i = 1; i <= 9; ++i) {
        const ScheduledSound &entry = s_schedule[i];
        SoundChannel &ch = s_channels[i];
        settleEnded(ch);
        // A pending scheduled play is saved in place of what the channel plays now.
        if (entry.used && !entry.path.empty()) {
            std::snprintf(line, sizeof line, "Sound%d=%s,%d,%d,%d,%d\n", i, entry.path.c_str(),
                          entry.loops, entry.volume, entry.pan, int(entry.start));
        } else if (ch.file[0] && ch.loopsLeft != 0) {
            int volume, loopsLeft;
            {
                std::lock_guard guard(ch.lock);
                volume = int(std::lround(ch.volumeFade.active ? ch.volumeFade.target : ch.volume));
                loopsLeft = ch.loopsLeft;
            }
            const long position = ch.status.load() == kSoundPlaying ? long(soundNowFrame(i)) : 0;
            std::snprintf(line, sizeof line, "Sound%d=%s,%d,%d,%d,%ld\n", i, ch.file, loopsLeft + 1,
                          volume, ch.pan, position);
        } else {
            continue;
        }
        out += line;
    }
}

bool soundSnapshotRestore(std::string_view in)
{
    // Pending schedule entries are dropped: only the saved lines are played again.
    for (int i = 0; i < kChannelCount; ++i)
        s_schedule[i] = {};
    bool ok = true;
    size_t pos = 0;
    while (pos < in.size()) {
        size_t end = in.find('\n', pos);
        if (end == std::string_view::npos)
            end = in.size();
        std::string_view line = in.substr(pos, end - pos);
        pos = end + 1;
        if (line.substr(0, 5) != "Sound")
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const int number = std::atoi(std::string(line.substr(5, eq - 5)).c_str());
        std::string_view rest = line.substr(eq + 1);
        // The path may itself hold commas: the four numbers are the last four fields.
        long values[4] = {};
        bool parsed = true;
        // From the right the fields are loops, volume, pan and start, so values[0] is loops and
        // values[3] the start frame.
        for (int k = 3; k >= 0 && parsed; --k) {
            const size_t comma = rest.rfind(',');
            if (comma == std::string_view::npos) {
                parsed = false;
                break;
            }
            values[k] = std::strtol(std::string(rest.substr(comma + 1)).c_str(), nullptr, 10);
            rest = rest.substr(0, comma);
        }
        // A bad line marks the result false but the following lines are still restored.
        if (!parsed || !soundChannel(number) || rest.empty()) {
            ok = false;
            continue;
        }
        if (!soundLoad(number, rest)) {
            ok = false;
            continue;
        }
        soundSetVolume(number, int(values[1]), 0);
        soundSetPan(number, int(values[2]), 0);
        // The saved position is used only with hardwareSound set; otherwise the sound starts from
        // its start point, fading in over 1000 ms.
        soundPlay(number, 1000, int(values[0]), g_settings.hardwareSound ? values[3] : 0);
    }
    return ok;
}

void soundStoreVolume(int number, int volume)
{
    // Unlike soundSetVolume this stores the level on any channel, loaded or not, and ends any
    // fade.
    if (SoundChannel *ch = soundChannel(number)) {
        std::lock_guard guard(ch->lock);
        ch->volume = volume;
        ch->volumeFade.active = false;
        applyLevel(*ch);
    }
}

void soundStorePan(int number, int pan)
{
    if (SoundChannel *ch = soundChannel(number)) {
        std::lock_guard guard(ch->lock);
        ch->pan = std::clamp(pan, -100, 100);
        ch->panFade.active = false;
        applyLevel(*ch);
    }
}
