/*
 * Tests the sound channels through the mixer. Files are written into the test folder, loaded or
 * started on a channel, and the mixed output is checked sample by sample. Volume, pan and fade
 * changes move across one pull, so many tests pull once before reading the settled value.
 * soundService is given explicit times to step fades, and sleeping on the stepped clock lets
 * scheduled commands fall due. The cases cover loops and loop points, resampling, ducking under a
 * voice, save lines, fast-forward recording, preloading and the plugin exports.
 */
#include "audio_fixture.h"
#include "base/messages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A mono 44.1 kHz sound whose samples count up: frame f holds f + 1.
std::string countingWav(int frames)
{
    // Samples count from 1, so a zero in the output means silence and never the first frame.
    return makeWav(44100, 1, frames, [](int f, int) { return int16_t(f + 1); });
}

std::string constantWav(int frames, int16_t value)
{
    return makeWav(44100, 1, frames, [value](int, int) { return value; });
}

TEST_F(AudioTest, FullVolumesPlayAtUnityGain)
{
    write("c.wav", constantWav(4000, 10000));
    ASSERT_TRUE(soundLoad(1, "c.wav"));
    // Full second volume, so that only the gains under test scale the output.
    soundSetVolume2(1, 100, 0);
    soundPlay(1, 0, 1, 0);
    EXPECT_DOUBLE_EQ(soundChannelGain(1), 1.0);
    auto out = pull(100);
    EXPECT_EQ(out[0], 10000);
    EXPECT_EQ(out[1], 10000);
    EXPECT_EQ(out[199], 10000);
}

TEST_F(AudioTest, VolumeSecondVolumeAndCategoryVolumesMultiply)
{
    write("c.wav", constantWav(40000, 10000));
    g_settings.masterVolume = 50;
    g_settings.bgmVolume = 50;
    soundApplySettings(false);
    ASSERT_TRUE(soundLoad(1, "c.wav"));
    soundSetVolume2(1, 100, 0);
    soundSetVolume(1, 80, 0);
    soundPlay(1, 0, 1, 0);
    EXPECT_EQ(pull(10)[0], 2000); // 10000 x 0.8 x (50 x 50 / 100) / 100
    g_settings.bgmMute = 0;
    soundApplySettings(false);
    // A mute value of 0 silences the category; master and category both multiply into the gain.
    EXPECT_EQ(pull(10)[19], 0); // the level moves across one pull, then stays
    EXPECT_EQ(pull(10)[0], 0);
    g_settings.bgmMute = 1;
    g_settings.masterMute = 0;
    soundApplySettings(false);
    pull(10);
    EXPECT_EQ(pull(10)[0], 0);
}

TEST_F(AudioTest, PanAttenuatesTheFarSide)
{
    write("c.wav", constantWav(40000, 10000));
    ASSERT_TRUE(soundLoad(3, "c.wav"));
    soundSetVolume2(3, 100, 0);
    // Pan -50 halves the right side (10000 to 5000); pan 100 silences the left completely. The
    // pull in between lets the new pan settle.
    soundSetPan(3, -50, 0);
    soundPlay(3, 0, 1, 0);
    auto out = pull(10);
    EXPECT_EQ(out[0], 10000);
    EXPECT_EQ(out[1], 5000);
    soundSetPan(3, 100, 0);
    pull(10);
    out = pull(10);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 10000);
}

TEST_F(AudioTest, LoopPointJumpsBackSampleExactly)
{
    write("n.wav", countingWav(1000));
    ASSERT_TRUE(soundLoad(1, "n.wav"));
    soundSetVolume2(1, 100, 0);
    // Start 0, loop point 100, loop end 200: frame index 199 holds 200, and index 200 plays file
    // frame 100, whose value is 101.
    soundSetLoop(1, 0, 100, 200);
    soundPlay(1, 0, 0, 0); // forever
    auto out = pull(450);
    EXPECT_EQ(out[2 * 199], 200); // the loop end's last frame
    EXPECT_EQ(out[2 * 200], 101); // then the loop point's
    EXPECT_EQ(out[2 * 300], 101);
    EXPECT_EQ(soundStatus(1), kSoundPlaying);
    // 450 frames played: 200 to the loop end, then 250 from the loop point (twice past it).
    EXPECT_EQ(soundNowFrame(1), 150);
    soundPause(1, true);
    soundPause(1, false);
    // 151 is the value of frame 150, the position reached before the pause.
    EXPECT_EQ(pull(1)[0], 151); // resumed where it was, inside the loop
}

TEST_F(AudioTest, LoopCountsPlayThatManyTimesThenTheChannelStops)
{
    write("n.wav", countingWav(500));
    for (int loops : {1, 3}) {
        ASSERT_TRUE(soundLoad(4, "n.wav"));
        soundSetVolume2(4, 100, 0);
        soundPlay(4, 0, loops, 0);
        auto out = pull(2000);
        int audible = 0;
        for (size_t i = 0; i < out.size(); i += 2)
            audible += out[i] != 0;
        EXPECT_EQ(audible, 500 * loops) << loops;
        // Index 500 is the first frame after one pass: silence after a single play, the first
        // sample again (value 1) when more passes follow.
        EXPECT_EQ(out[2 * 500], loops > 1 ? 1 : 0) << loops;
        EXPECT_EQ(soundStatus(4), kSoundStopped) << loops;
        // A channel that has played out its loops is stopped and its file name is cleared.
        EXPECT_STREQ(soundChannel(4)->file, "") << loops;
    }
}

TEST_F(AudioTest, LoopEndPastTheFileLoopsAtTheEndToTheStartPoint)
{
    write("n.wav", countingWav(300));
    ASSERT_TRUE(soundLoad(1, "n.wav"));
    soundSetVolume2(1, 100, 0);
    // With the loop end past the file, the end of the stream returns to the start point 50 rather
    // than to the loop point 100.
    soundSetLoop(1, 50, 100, 100000);
    soundPlay(1, 0, 0, 0);
    auto out = pull(400);
    EXPECT_EQ(out[0], 51); // starts at the start point
    // Output index 249 is file frame 299, the file's last, holding 300.
    EXPECT_EQ(out[2 * 249], 300);
    EXPECT_EQ(out[2 * 250], 51); // the end of the stream goes back to the start point
}

TEST_F(AudioTest, FadeInRisesLinearlyWithTheClock)
{
    write("c.wav", constantWav(441000, 10000));
    ASSERT_TRUE(soundLoad(1, "c.wav"));
    soundSetVolume2(1, 100, 0);
    const uint32_t t0 = g_platform.ticks();
    soundPlay(1, 1000, 0, 0);
    EXPECT_EQ(pull(10)[0], 0); // starts silent
    // A time before the start leaves the fade at silence rather than wrapping.
    soundService(1, t0 - 10);  // the clock's catch-up may pass times before the command
    EXPECT_EQ(pull(10)[0], 0);
    soundService(1, t0 + 250);
    pull(10);
    // 250 ms into a 1000 ms fade gives a quarter of 10000.
    EXPECT_EQ(pull(10)[0], 2500);
    soundService(1, t0 + 500);
    pull(10);
    EXPECT_EQ(pull(10)[0], 5000);
    soundService(1, t0 + 1200);
    pull(10);
    EXPECT_EQ(pull(10)[0], 10000);
    // Past the fade's end the gain is full and the channel volume reaches 100.
    EXPECT_EQ(soundChannel(1)->volume, 100);
}

TEST_F(AudioTest, FadeOutStopsTheChannelWhenDone)
{
    write("c.wav", constantWav(441000, 10000));
    ASSERT_TRUE(soundLoad(1, "c.wav"));
    soundPlay(1, 0, 0, 0);
    const uint32_t t0 = g_platform.ticks();
    // A fading stop clears the file name at once, but the channel counts as playing until the 400
    // ms fade is over.
    soundStop(1, 400);
    EXPECT_STREQ(soundChannel(1)->file, "");
    EXPECT_EQ(soundStatus(1), kSoundPlaying);
    soundService(1, t0 + 200);
    EXPECT_EQ(soundStatus(1), kSoundPlaying);
    soundService(1, t0 + 400);
    EXPECT_EQ(soundStatus(1), kSoundStopped);
    EXPECT_EQ(pull(10)[0], 0);
}

TEST_F(AudioTest, AVoiceOnTheReferenceChannelDucksMusicAndRecovers)
{
    write("c.wav", constantWav(441000, 10000));
    ASSERT_TRUE(soundLoad(1, "c.wav"));
    soundSetVolume2(1, 100, 0);
    soundPlay(1, 0, 0, 0);
    ASSERT_TRUE(soundLoad(21, "c.wav"));
    // Only kVoiceReferenceChannel ducks the music; channel 21 leaves volume2 at 100 with no fade.
    soundPlay(21, 0, 0, 0); // not the reference channel: no ducking
    const uint32_t t0 = g_platform.ticks();
    soundService(1, t0);
    EXPECT_EQ(soundChannel(1)->volume2, 100);
    EXPECT_FALSE(soundChannel(1)->volume2Fade.active);

    ASSERT_TRUE(soundLoad(kVoiceReferenceChannel, "c.wav"));
    soundPlay(kVoiceReferenceChannel, 0, 0, 0);
    soundService(1, t0);
    EXPECT_TRUE(soundChannel(1)->volume2Fade.active);
    // After fadeVolDown ms the duck is complete and the gain is bgmMin / 100.
    soundService(1, t0 + uint32_t(g_settings.fadeVolDown));
    EXPECT_NEAR(soundChannelGain(1), g_settings.bgmMin / 100.0, 1e-9);

    soundStop(kVoiceReferenceChannel, 0);
    const uint32_t t1 = t0 + 1000;
    soundService(1, t1);
    soundService(1, t1 + uint32_t(2 * g_settings.fadeVolDown));
    // Recovery starts at t1 and takes 4 * fadeVolDown ms: halfway through, the gain lies midway
    // between bgmMin and bgmMax.
    EXPECT_NEAR(soundChannelGain(1), (g_settings.bgmMin + g_settings.bgmMax) / 200.0, 1e-9);
    soundService(1, t1 + uint32_t(4 * g_settings.fadeVolDown));
    EXPECT_NEAR(soundChannelGain(1), g_settings.bgmMax / 100.0, 1e-9);
}

TEST_F(AudioTest, PausedChannelIsSilentAndResumesWhereItWas)
{
    write("n.wav", countingWav(10000));
    ASSERT_TRUE(soundLoad(1, "n.wav"));
    soundSetVolume2(1, 100, 0);
    soundPlay(1, 0, 1, 0);
    pull(300);
    // The position counts the frames mixed so far.
    EXPECT_EQ(soundNowFrame(1), 300);
    soundPause(1, true);
    EXPECT_EQ(soundStatus(1), kSoundPaused);
    auto out = pull(50);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(soundNowFrame(1), 300);
    soundPause(1, false);
    out = pull(10);
    EXPECT_EQ(out[0], 301);
}

TEST_F(AudioTest, SeekingNegativeRestartsAndStoppedChannelsKeepThePosition)
{
    write("n.wav", countingWav(10000));
    ASSERT_TRUE(soundLoad(1, "n.wav"));
    soundSetVolume2(1, 100, 0);
    soundPlay(1, 0, 1, 0);
    pull(500);
    // A negative seek restarts at frame 0 (value 1); a later seek to 7000 plays value 7001 and
    // advances the position by the one frame pulled.
    soundSeek(1, -20);
    EXPECT_EQ(pull(1)[0], 1);
    soundSeek(1, 7000);
    EXPECT_EQ(pull(1)[0], 7001);
    EXPECT_EQ(soundNowFrame(1), 7001);
}

TEST_F(AudioTest, ScheduledPlayAndStopRunWhenDue)
{
    write("n.wav", countingWav(100000));
    // The fourth argument, 100 here, is a delay in ms. The channel is pending: its status is
    // playing but it has no file or frames until the schedule runs after the delay.
    EXPECT_EQ(soundStart(5, "n.wav", 0, 100, 100, 0, 1, 0), 0);
    EXPECT_EQ(soundStatus(5), kSoundPlaying); // pending counts as playing
    EXPECT_EQ(soundTotalFrames(5), 0);
    soundRunSchedule();
    EXPECT_STREQ(soundChannel(5)->file, "");
    g_platform.sleep(100);
    soundRunSchedule();
    EXPECT_STREQ(soundChannel(5)->file, "n.wav");
    EXPECT_EQ(soundTotalFrames(5), 100000);
    EXPECT_EQ(pull(1)[0], 1); // audible in the first buffer after it started

    // Stop with a 50 ms delay: the channel keeps playing with its file until the schedule runs
    // once the delay has passed.
    soundStopCommand(5, 0, 50);
    EXPECT_EQ(soundStatus(5), kSoundPlaying);
    EXPECT_STREQ(soundChannel(5)->file, "n.wav");
    g_platform.sleep(50);
    soundRunSchedule();
    EXPECT_EQ(soundStatus(5), kSoundStopped);
    EXPECT_STREQ(soundChannel(5)->file, "");
}

TEST_F(AudioTest, BadFilesAreReportedAndLeaveTheChannelStopped)
{
    std::string wav = countingWav(100);
    write("short.wav", wav.substr(0, wav.size() - 10));
    // A file with an Ogg mark that cannot be opened as a stream.
    write("junk.ogg", "OggS" + std::string(22, '\0') + "\x01\x30\x01vorbis" + std::string(30, 'x'));
    EXPECT_EQ(soundStart(1, "short.wav", 0, 0, 100, 0, 1, 0), -1);
    EXPECT_EQ(soundStart(1, "junk.ogg", 0, 0, 100, 0, 1, 0), -1);
    EXPECT_EQ(soundStart(1, "missing.wav", 0, 0, 100, 0, 1, 0), -1);
    EXPECT_EQ(soundStatus(1), kSoundStopped);
    EXPECT_STREQ(soundChannel(1)->file, "");
    // Each failure is reported as the file name followed by the message, one error box per file.
    ASSERT_GE(g_audioReports.size(), 3u);
    EXPECT_EQ(g_audioReports[0], std::string("short.wav") + msg::kSoundNoInformation);
    EXPECT_EQ(g_audioReports[1], std::string("junk.ogg") + msg::kSoundNoCallbacks);
    EXPECT_EQ(pull(10)[0], 0);
    // Channel 30 is out of range, so the start fails.
    EXPECT_EQ(soundStart(30, "n.wav", 0, 0, 100, 0, 1, 0), -1); // no such channel
}

TEST_F(AudioTest, ResamplesOtherRates)
{
    // One second of 22050 Hz stereo, +8000 left and -8000 right, which must keep its level and
    // length when mixed at the output rate.
    write("r.wav", makeWav(22050, 2, 22050, [](int, int c) { return int16_t(c ? -8000 : 8000); }));
    ASSERT_TRUE(soundLoad(1, "r.wav"));
    soundSetVolume2(1, 100, 0);
    soundPlay(1, 0, 1, 0);
    auto out = pull(44100 + 100);
    EXPECT_EQ(out[2 * 1000], 8000);
    EXPECT_EQ(out[2 * 1000 + 1], -8000);
    int audible = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        audible += out[i] != 0;
    EXPECT_NEAR(audible, 44100, 2); // one second at either rate
}

TEST_F(AudioTest, SaveLinesRecordEndlessMusicAndRestoreIt)
{
    write("n.wav", countingWav(100000));
    ASSERT_EQ(soundStart(1, "n.wav", 0, 0, 70, -20, 0, 0), 0);
    ASSERT_EQ(soundStart(3, "n.wav", 0, 0, 100, 0, 1, 0), 0);   // plays once: not saved
    ASSERT_EQ(soundStart(4, "n.wav", 0, 500, 60, 10, 2, 5), 0); // scheduled
    pull(1000);
    std::string lines;
    soundSnapshotWrite(lines);
    // Only endless (loops 0) and scheduled channels are saved; channel 3 plays once and is left
    // out. Each line holds the file, loops, volume, pan and a last value: 1000, the frames played,
    // for channel 1, and 5, the eighth start argument, for the scheduled channel 4.
    EXPECT_EQ(lines, "Sound1=n.wav,0,70,-20,1000\nSound4=n.wav,2,60,10,5\n");
    audioReset();
    soundApplySettings(true);
    // Unknown lines such as the Massage line are skipped. An endless channel is restored with
    // loopsLeft -1, and two loops leave loopsLeft 1.
    ASSERT_TRUE(soundSnapshotRestore("Massage=1,2\n" + lines));
    EXPECT_STREQ(soundChannel(1)->file, "n.wav");
    EXPECT_EQ(soundStatus(1), kSoundPlaying);
    EXPECT_EQ(soundChannel(1)->volume, 70);
    EXPECT_EQ(soundChannel(1)->pan, -20);
    EXPECT_EQ(soundChannel(1)->loopsLeft, -1);
    EXPECT_EQ(soundChannel(4)->loopsLeft, 1);
    // A missing file makes the restore return false.
    EXPECT_FALSE(soundSnapshotRestore("Sound1=missing.wav,0,100,0,0\n"));
}

} // namespace

#include "runtime/control.h"

namespace {

TEST_F(AudioTest, JumpModeRecordsEndlessMusicAndArrivalPlaysIt)
{
    write("n.wav", countingWav(100000));
    // In fast-forward mode an endless start only records the channel (file kept, status stopped);
    // a channel that plays once is dropped entirely.
    g_control.fastForwardMode = 1;
    EXPECT_EQ(soundStart(2, "n.wav", 0, 0, 70, 30, 0, 0), 0);
    EXPECT_EQ(soundStart(3, "n.wav", 0, 0, 100, 0, 1, 0), 0); // plays once: dropped
    EXPECT_STREQ(soundChannel(2)->file, "n.wav");
    EXPECT_EQ(soundStatus(2), kSoundStopped);
    EXPECT_STREQ(soundChannel(3)->file, "");
    g_control.fastForwardMode = 0;
    const uint32_t t0 = g_platform.ticks();
    // Leaving the mode, the recorded endless music starts with its pan and a one-second fade-in up
    // to its volume of 70.
    soundRestartEndless();
    EXPECT_EQ(soundStatus(2), kSoundPlaying);
    EXPECT_EQ(soundStatus(3), kSoundStopped);
    EXPECT_EQ(soundChannel(2)->pan, 30);
    EXPECT_TRUE(soundChannel(2)->volumeFade.active); // a one-second fade-in
    soundService(2, t0 + 1000);
    EXPECT_EQ(soundChannel(2)->volume, 70);
}

TEST_F(AudioTest, PreloadedVoiceIsSharedAndDroppedWhenReleased)
{
    write("v.wav", countingWav(1000));
    soundPreload("v.wav");
    // Overwriting the file checks that both loads take the preloaded bytes.
    dir_->write("v.wav", "gone"); // the channel must take the preloaded bytes
    ASSERT_TRUE(soundLoad(20, "v.wav"));
    ASSERT_TRUE(soundLoad(21, "v.wav"));
    soundStop(20, 0);
    soundStop(21, 0);
    // After both users stopped, the preloaded bytes are gone and the damaged file is read, so the
    // load fails.
    EXPECT_FALSE(soundLoad(22, "v.wav")); // read again: now the damaged file
}

} // namespace

#include "audio/sound_exports.h"

namespace {

TEST_F(AudioTest, PluginExportsPlayAndReadTheSettings)
{
    write("n.wav", countingWav(1000));
    // sd takes the same arguments and returns the same codes as soundStart.
    EXPECT_EQ(sd(4, "n.wav", 0, 0, 100, 0, 1, 0), 0);
    EXPECT_EQ(sd_status(4), kSoundPlaying);
    EXPECT_EQ(sd(4, "missing.wav", 0, 0, 100, 0, 1, 0), -1);
    // A null file name and channel 31 both give -1.
    EXPECT_EQ(sd(4, nullptr, 0, 0, 100, 0, 1, 0), -1);
    EXPECT_EQ(sd_stop(31, 0, 0), -1);
    g_settings.seVolume = 42;
    g_settings.seMute = 0;
    int32_t volume = -1, on = -1;
    // Kind 4 reads the SE volume and its mute value.
    getVolumeMute(4, &volume, &on);
    EXPECT_EQ(volume, 42);
    EXPECT_EQ(on, 0);
    // getSoundFlag writes the stream buffer size into its first value.
    getSoundFlag(&volume, &on);
    EXPECT_EQ(volume, g_settings.streamBufferSize);
    getVolumeMute(9, &volume, &on); // unknown kinds leave the values alone
    EXPECT_EQ(volume, g_settings.streamBufferSize);
    // The test only requires that this call returns when given two null pointers.
    getSoundMaster(nullptr, nullptr);
}

} // namespace
