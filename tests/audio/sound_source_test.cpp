/*
 * Checks that a sound source opens WAV, Vorbis and Opus bytes, reads interleaved 16-bit frames,
 * seeks, and parses loop comments. Each opened source is read or seeked and then closed, and a
 * refused one is expected to stay closed and read nothing. The WAV cases come from makeWav, and
 * the Vorbis and Opus cases come from the encoders included further down. Damaged inputs are built
 * by overwriting single header bytes or by hand-assembling one Ogg page. Each damaged input has to
 * be refused with the exact message constant listed for it.
 */
#include "audio/sound_source.h"
#include "audio_fixture.h"
#include "base/messages.h"

#include <gtest/gtest.h>

namespace {

// Copies the string's bytes into a freshly made shared vector, so every test can pass literal or
// built text as sound bytes.
SoundBytes bytesOf(const std::string &s)
{
    return std::make_shared<std::vector<uint8_t>>(s.begin(), s.end());
}

TEST(SoundSource, WavStereoReadsBackItsSamplesAndSeeks)
{
    // Channel 0 holds 3·f and channel 1 holds −f, so frame 7 reads back as 21 and −7, and frame 90
    // reads back as 270.
    std::string wav = makeWav(22050, 2, 100, [](int f, int c) { return int16_t(c ? -f : f * 3); });
    SoundSource s;
    std::string error;
    ASSERT_TRUE(soundSourceOpen(s, bytesOf(wav), error));
    EXPECT_EQ(s.kind, SoundKind::Wav);
    EXPECT_EQ(s.rate, 22050);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.totalFrames, 100);
    int16_t out[2 * 128];
    // Counts are in frames, and the buffer holds 128 stereo frames: asking for 128 of the 100
    // available returns 100.
    ASSERT_EQ(soundSourceRead(s, out, 128), 100);
    EXPECT_EQ(out[2 * 7], 21);
    EXPECT_EQ(out[2 * 7 + 1], -7);
    EXPECT_EQ(soundSourceRead(s, out, 128), 0); // the end
    ASSERT_TRUE(soundSourceSeek(s, 90));
    EXPECT_EQ(soundSourceTell(s), 90);
    ASSERT_EQ(soundSourceRead(s, out, 128), 10);
    EXPECT_EQ(out[0], 270);
    // Seeking past the end still succeeds, and the position stops at the last frame count, 100.
    ASSERT_TRUE(soundSourceSeek(s, 1000)); // clamped to the end
    EXPECT_EQ(soundSourceTell(s), 100);
    soundSourceClose(s);
    EXPECT_FALSE(soundSourceIsOpen(s));
}

TEST(SoundSource, DamagedFilesAreRefusedWithTheirMessage)
{
    const std::string good = makeWav(44100, 1, 50, [](int f, int) { return int16_t(f); });
    // Dropping the last 20 bytes leaves the data chunk's declared size larger than the bytes that
    // remain.
    std::string truncated = good.substr(0, good.size() - 20); // data size past the end
    std::string noChannels = good;
    // In the canonical WAV header, offset 22 is the channel count, 24–27 the sample rate, 32 the
    // block align and 16–18 the low bytes of the fmt chunk size.
    noChannels[22] = 0;
    std::string noRate = good;
    noRate[24] = noRate[25] = noRate[26] = noRate[27] = 0;
    std::string badBlock = good;
    badBlock[32] = 7;
    std::string hugeChunk = good;
    hugeChunk[16] = char(0xFF), hugeChunk[17] = char(0xFF), hugeChunk[18] = char(0xFF);
    // Format tag 3 is IEEE float, which must be refused as unsupported rather than as damaged.
    const std::string floatWav = makeWav(
        44100, 1, 50, [](int, int) { return int16_t(0); }, 3);
    // Four magic bytes and 22 zeros fill the fixed 27-byte Ogg page header up to its segment count
    // of 1 and one lacing value of 0x30. The packet starts with a recognised header id and then
    // holds filler, so detection succeeds but decoding cannot.
    std::string oggGarbage =
        "OggS" + std::string(22, '\0') + "\x01\x30" + "\x01vorbis" + std::string(40, '\x55');
    std::string opusGarbage =
        "OggS" + std::string(22, '\0') + "\x01\x30" + "OpusHead" + std::string(40, '\x55');
    struct Case {
        const char *name;
        std::string bytes;
        const char *message;
    };
    const Case cases[] = {
        {"truncated", truncated, msg::kSoundNoInformation},
        {"zero channels", noChannels, msg::kSoundNoInformation},
        {"zero rate", noRate, msg::kSoundNoInformation},
        {"block size", badBlock, msg::kSoundNoInformation},
        {"chunk past the end", hugeChunk, msg::kSoundNoInformation},
        {"float samples", floatWav, msg::kSoundUnsupported},
        {"garbage Vorbis", oggGarbage, msg::kSoundNoCallbacks},
        {"garbage Opus", opusGarbage, msg::kSoundNoCallbacks},
        {"empty", "", msg::kSoundUnsupported},
        {"header only", "RIFF", msg::kSoundUnsupported},
        {"text", "hello, this is not a sound file at all", msg::kSoundUnsupported},
    };
    // Every refused open must also leave the source closed, with reads returning zero frames.
    for (const Case &c : cases) {
        SoundSource s;
        std::string error;
        EXPECT_FALSE(soundSourceOpen(s, bytesOf(c.bytes), error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        EXPECT_FALSE(soundSourceIsOpen(s)) << c.name;
        int16_t out[8];
        EXPECT_EQ(soundSourceRead(s, out, 4), 0) << c.name;
    }
}

TEST(SoundSource, DetectsKindsByTheirFirstPacket)
{
    auto page = [](const std::string &packet) {
        return "OggS" + std::string(22, '\0') + "\x01\x30" + packet;
    };
    const auto detect = [](const std::string &s) {
        return soundDetect(reinterpret_cast<const uint8_t *>(s.data()), s.size());
    };
    // Only the first packet of the first page decides the kind: a Theora header in the same place
    // is unsupported, and a bare "OggS" with no page body is unsupported too.
    EXPECT_EQ(detect(page("\x01vorbis")), SoundKind::Vorbis);
    EXPECT_EQ(detect(page("OpusHead")), SoundKind::Opus);
    EXPECT_EQ(detect(page("\x80theora")), SoundKind::Unsupported);
    EXPECT_EQ(detect(makeWav(8000, 1, 1, [](int, int) { return int16_t(0); })), SoundKind::Wav);
    EXPECT_EQ(detect("OggS"), SoundKind::Unsupported);
}

TEST(SoundSource, LoopComments)
{
    struct Case {
        const char *text;
        bool present, badCount;
        int64_t start, loopPoint, loopEnd;
    };
    // setSample numbers are frames, while setTime numbers are milliseconds at the given rate: 1000
    // ms at 44100 is 44100 frames. Spaces around the keyword and commas are allowed. Anything
    // other than exactly three non-negative integers sets badCount without present, and an unknown
    // keyword or empty text sets neither flag.
    const Case cases[] = {
        {"setSample 10,20,30", true, false, 10, 20, 30},
        {"  setSample1,2,3", true, false, 1, 2, 3},
        {"setTime 1000, 500 ,2000", true, false, 44100, 22050, 88200},
        {"setSample 10,20", false, true, 0, 0, 0},
        {"setSample 10,20,30,40", false, true, 0, 0, 0},
        {"setSample 10,x,30", false, true, 0, 0, 0},
        {"setSample 10,-1,30", false, true, 0, 0, 0},
        {"other 1,2,3", false, false, 0, 0, 0},
        {"", false, false, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SoundLoop loop = soundParseLoopComment(c.text, 44100);
        EXPECT_EQ(loop.present, c.present) << c.text;
        EXPECT_EQ(loop.badCount, c.badCount) << c.text;
        if (c.present) {
            EXPECT_EQ(loop.start, c.start) << c.text;
            EXPECT_EQ(loop.loopPoint, c.loopPoint) << c.text;
            EXPECT_EQ(loop.loopEnd, c.loopEnd) << c.text;
        }
    }
}

} // namespace

#include "vorbis_encode.h"

#include <cmath>

namespace {

TEST(SoundSource, VorbisDecodesWithItsLoopComment)
{
    std::vector<float> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin(float(i) * 0.06f);
    // encodeVorbis writes the mono tone to both channels, which is why two channels are expected;
    // 22050 frames is half a second at 44100.
    const std::string ogg =
        encodeVorbis(tone, 44100, {"TITLE=tone", "COMMENT=setSample 10,441,20000"});
    ASSERT_FALSE(ogg.empty());
    SoundSource s;
    std::string error;
    ASSERT_TRUE(soundSourceOpen(s, bytesOf(ogg), error)) << error;
    EXPECT_EQ(s.kind, SoundKind::Vorbis);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.rate, 44100);
    EXPECT_EQ(s.totalFrames, 22050);
    EXPECT_TRUE(s.loop.present);
    EXPECT_EQ(s.loop.start, 10);
    EXPECT_EQ(s.loop.loopPoint, 441);
    EXPECT_EQ(s.loop.loopEnd, 20000);
    std::vector<int16_t> pcm(2 * 30000);
    int64_t frames = 0;
    // Reads 4096 frames at a time, appending at twice the frame count because samples are
    // interleaved, until a read returns zero.
    for (int n; (n = soundSourceRead(s, pcm.data() + 2 * frames, 4096)) > 0;)
        frames += n;
    EXPECT_EQ(frames, 22050);
    double error2 = 0;
    // Compares the left channel, scaled by 32768, with the source tone over frames 1000–1999. The
    // mean absolute error must stay under 0.02.
    for (int i = 1000; i < 2000; ++i)
        error2 += std::fabs(pcm[2 * size_t(i)] / 32768.0 - tone[size_t(i)]);
    EXPECT_LT(error2 / 1000, 0.02); // lossy, but the same tone
    ASSERT_TRUE(soundSourceSeek(s, 5000));
    EXPECT_EQ(soundSourceTell(s), 5000);
    soundSourceClose(s);

    // A truncated stream still opens or is refused, and never reads past its bytes.
    SoundSource cut;
    // Opening may fail on half a stream, so reads happen only after a successful open, and at most
    // 100 reads are made so a stuck decoder cannot hang the test.
    if (soundSourceOpen(cut, bytesOf(ogg.substr(0, ogg.size() / 2)), error)) {
        int16_t out[2 * 1024];
        for (int k = 0; k < 100 && soundSourceRead(cut, out, 1024) > 0; ++k) {
        }
    }
    soundSourceClose(cut);
}

TEST(SoundSource, VorbisLoopCommentWithTwoNumbersIsFlagged)
{
    std::vector<float> tone(4410, 0.1f);
    SoundSource s;
    std::string error;
    ASSERT_TRUE(
        soundSourceOpen(s, bytesOf(encodeVorbis(tone, 44100, {"COMMENT=setSample 1,2"})), error));
    EXPECT_FALSE(s.loop.present);
    EXPECT_TRUE(s.loop.badCount);
    soundSourceClose(s);
}

} // namespace

#include "opus_encode.h"

namespace {

TEST(SoundSource, OpusPlaysAsAThirdKindWithItsLoopComment)
{
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.4f * std::sin(float(i) * 0.05f);
    // setTime at the Opus rate of 48000 turns 500 ms into 24000 frames and 1000 ms into 48000
    // frames.
    const std::string ogg = encodeOpus(tone, {"COMMENT=setTime 0,500,1000"});
    ASSERT_FALSE(ogg.empty());
    SoundSource s;
    std::string error;
    ASSERT_TRUE(soundSourceOpen(s, bytesOf(ogg), error)) << error;
    EXPECT_EQ(s.kind, SoundKind::Opus);
    EXPECT_EQ(s.rate, 48000);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.totalFrames, 48000);
    EXPECT_TRUE(s.loop.present);
    EXPECT_EQ(s.loop.loopPoint, 24000);
    EXPECT_EQ(s.loop.loopEnd, 48000);
    std::vector<int16_t> pcm(2 * 50000);
    int64_t frames = 0;
    for (int n; (n = soundSourceRead(s, pcm.data() + 2 * frames, 4096)) > 0;)
        frames += n;
    EXPECT_EQ(frames, 48000);
    double difference = 0;
    // Opus gets a looser bound than Vorbis, 0.05, over frames 10000–10999 of the left channel.
    for (int i = 10000; i < 11000; ++i)
        difference += std::fabs(pcm[2 * size_t(i)] / 32768.0 - tone[size_t(i)]);
    EXPECT_LT(difference / 1000, 0.05);
    soundSourceClose(s);
}

} // namespace
