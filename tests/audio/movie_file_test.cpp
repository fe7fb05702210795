/*
 * Tests the movie container reader and the Theora wrapper. It covers header parsing for the own
 * container and AVI with the faults each reports, the due-frame formula, the walk over frame
 * chunks, frame kinds read from leading bytes, and decoding, rewinding and refusing Theora
 * streams. The byte helpers write little-endian fields at fixed offsets, so each case sets exactly
 * the values the reader checks and leaves the rest zero. The Theora cases encode a small stream in
 * memory and compare decoded pixel colours within a tolerance.
 */
#include "audio/movie_file.h"
#include "audio/movie_theora.h"
#include "base/messages.h"
#include "image/image.h"
#include "theora_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v little-endian at offset at, growing the buffer first when it is too short, so a field
// may be placed at or past the current end; appendChunk relies on this to append a length.
void put32(Bytes &b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    // Low byte first: v = 0x01020304 yields the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void append(Bytes &b, const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }

// One chunk: the tag "00dc", with extra four zero bytes, then a 32-bit length and the data, with
// no padding after odd lengths.
void appendChunk(Bytes &b, const std::string &data, bool extra = false)
{
    append(b, "00dc");
    if (extra)
        append(b, std::string(4, '\0'));
    // at is the current size, so put32 appends the length field rather than overwriting anything.
    const size_t at = b.size();
    put32(b, at, uint32_t(data.size()));
    append(b, data);
}

// The own container's header: mark, then values [1..10].
Bytes ownHeader(const char *mark, uint32_t duration, uint32_t count, uint32_t w, uint32_t h,
                uint32_t soundLength)
{
    // Zeroed to the full header size, so fields the test does not set, such as the one at offset
    // 36, read as 0; put32 at 40 needs at least 44 bytes.
    Bytes b(kOwnHeaderSize, 0);
    std::memcpy(b.data(), mark, 4);
    put32(b, 20, duration);
    put32(b, 24, count);
    put32(b, 28, w);
    put32(b, 32, h);
    put32(b, 40, soundLength);
    return b;
}

Bytes aviHeader(uint32_t count, uint32_t w, uint32_t h, uint32_t rate, const char *codec)
{
    // Zeroed up to the data offset. The mark, frame count (48), width and height (64, 68), rate
    // (132) and codec tag (196) sit at the fixed offsets the reader takes them from.
    Bytes b(kAviDataOffset, 0);
    std::memcpy(b.data(), "RIFF", 4);
    put32(b, 48, count);
    put32(b, 64, w);
    put32(b, 68, h);
    put32(b, 132, rate);
    std::memcpy(b.data() + 196, codec, 4);
    return b;
}

// The leading bytes that movieFrameKind needs for a JPEG frame (it checks the first three),
// followed by one more marker byte.
const std::string kJpegStart = std::string("\xFF\xD8\xFF\xE0", 4);

TEST(MovieFile, HeadersOfTheThreeContainersAndTheirFaults)
{
    struct Case {
        const char *what;
        Bytes bytes;
        int fps;
        bool ok;
        std::string error; // expected text after the sprite number
        int frames;
        uint32_t duration;
        size_t dataOffset;
    };
    // A sound length of 6 with six bytes behind the header puts the frame data at kOwnHeaderSize +
    // 6. soundPastEnd claims 7 with the same six bytes, one past the end.
    Bytes withSound = ownHeader("MJPG", 1500, 30, 64, 48, 6);
    append(withSound, "sound!");
    Bytes soundPastEnd = ownHeader("MJPG", 1500, 30, 64, 48, 7);
    append(soundPastEnd, "sound!");
    Bytes truncatedOwn = ownHeader("THOR", 1000, 10, 64, 48, 0);
    // Cut to 40 bytes, below the 44 that the sound-length field at offset 40 already needs.
    truncatedOwn.resize(40);
    Bytes zeroWidth = ownHeader("MJPG", 1000, 10, 0, 48, 0);
    Bytes noFrames = aviHeader(0, 64, 48, 25, "MJPG");
    // A RIFF mark but only 100 bytes, too short to reach the codec tag at offset 196.
    Bytes shortRiff(100, 0);
    std::memcpy(shortRiff.data(), "RIFF", 4);
    // Durations follow count * 1000 / fps. 100 frames at 25 fps give 4000 ms, and at the command's
    // 50 fps 2000 ms. The own Theora file's 10 frames at 20 fps give 500 ms, so its header
    // duration 9999 is not used when the command gives a rate. With fps 0 the own MJPG file keeps
    // its header's 1500.
    const std::vector<Case> cases = {
        {"AVI at 25 fps", aviHeader(100, 320, 240, 25, "MJPG"), 0, true, "", 100, 4000,
         kAviDataOffset},
        {"AVI, the command's rate wins", aviHeader(100, 320, 240, 25, "MJPG"), 50, true, "", 100,
         2000, kAviDataOffset},
        {"own Motion-JPEG with sound", withSound, 0, true, "", 30, 1500, kOwnHeaderSize + 6},
        {"own Theora, rate from the command", ownHeader("THOR", 9999, 10, 64, 48, 0), 20, true, "",
         10, 500, kOwnHeaderSize},
        {"AVI of another codec", aviHeader(10, 64, 48, 25, "XVID"), 0, false,
         std::string(msg::kMovieBadAvi) + "44495658", 0, 0, 0},
        {"AVI too short for its codec", shortRiff, 0, false, std::string(msg::kMovieBadAvi) + "0",
         0, 0, 0},
        {"unknown mark", ownHeader("OggS", 1000, 10, 64, 48, 0), 0, false,
         std::string(msg::kMovieBadFormat) + "5367674F", 0, 0, 0},
        {"sound block past the end", soundPastEnd, 0, false,
         std::string(msg::kMovieBadFormat) + "47504A4D", 0, 0, 0},
        {"truncated own header", truncatedOwn, 0, false,
         std::string(msg::kMovieBadFormat) + "524F4854", 0, 0, 0},
        {"zero width", zeroWidth, 0, false, std::string(msg::kMovieBadFormat) + "47504A4D", 0, 0,
         0},
        {"no frames", noFrames, 0, false, std::string(msg::kMovieBadFormat) + "46464952", 0, 0, 0},
        {"empty file", Bytes{}, 0, false, std::string(msg::kMovieBadFormat) + "0", 0, 0, 0},
    };
    for (const Case &c : cases) {
        MovieHeader header;
        std::string error;
        // fps 0 stands for no rate given by the command, so the header's own rate or duration is
        // used.
        const bool ok = movieReadHeader(c.bytes.data(), c.bytes.size(), c.fps, header, error);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(error, c.error) << c.what;
            // Failed cases compare only the message; the header is not inspected.
            continue;
        }
        EXPECT_EQ(header.frameCount, c.frames) << c.what;
        EXPECT_EQ(header.durationMs, c.duration) << c.what;
        EXPECT_EQ(header.dataOffset, c.dataOffset) << c.what;
    }
}

// movieDueIndex(elapsed, count, duration) is elapsed * count / duration, truncated: 1999 * 100 /
// 4000 = 49.975 gives 49.
TEST(MovieFile, FramesFallDueByElapsedTimeTimesCountOverDuration)
{
    EXPECT_EQ(movieDueIndex(2000, 100, 4000), 50); // 25 fps: frame 50 at 2 s
    EXPECT_EQ(movieDueIndex(1999, 100, 4000), 49);
    EXPECT_EQ(movieDueIndex(0, 100, 4000), 0);
    // Truncation toward zero would give 0 here; any negative elapsed time must yield -1 so no
    // frame is due before the start.
    EXPECT_EQ(movieDueIndex(-1, 100, 4000), -1);    // before the start
    EXPECT_EQ(movieDueIndex(9000, 100, 4000), 100); // never past the count
    // With a zero duration there is no division; the whole count is returned.
    EXPECT_EQ(movieDueIndex(5, 7, 0), 7);           // no duration: everything is due
}

TEST(MovieFile, ChunkWalkFramesRepeatsEndsAndDamage)
{
    // Plain chunks: two frames, a zero-length repeat, the end mark.
    Bytes plain;
    appendChunk(plain, kJpegStart + "one");
    // A zero-length chunk still comes back as a Frame, with length 0: the previous picture is
    // repeated.
    appendChunk(plain, "");
    appendChunk(plain, kJpegStart + "three");
    // The "idx1" tag ends the walk with End.
    append(plain, "idx1");
    // Four extra bytes before every length, decided by the first chunk.
    Bytes extra;
    // Only the first chunk decides whether four extra bytes precede each length; the walk keeps
    // that layout for every later chunk.
    appendChunk(extra, kJpegStart + "a", true);
    appendChunk(extra, kJpegStart + "bb", true);
    // A chunk of another tag after one frame; a chunk whose length runs past the end.
    Bytes badTag;
    appendChunk(badTag, kJpegStart + "x");
    // A chunk of another tag is Bad. The error ends with the tag as hex and 13, its offset from
    // the data start: 4 tag bytes + 4 length bytes + 5 data bytes of the first chunk.
    append(badTag, "01wb");
    append(badTag, std::string(8, '\0'));
    Bytes truncated;
    appendChunk(truncated, kJpegStart + "whole frame");
    // Dropping three bytes makes the declared length run past the file; the error names the first
    // chunk, at offset 0, and no frame is returned.
    truncated.resize(truncated.size() - 3);

    struct Case {
        const char *what;
        // A reference into the local buffers above, which live until the end of the test.
        const Bytes &bytes;
        std::vector<std::string> frames; // what each Frame chunk holds
        MovieChunk last;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"plain", plain, {kJpegStart + "one", "", kJpegStart + "three"}, MovieChunk::End, ""},
        {"four extra bytes", extra, {kJpegStart + "a", kJpegStart + "bb"}, MovieChunk::End, ""},
        {"another tag",
         badTag,
         {kJpegStart + "x"},
         MovieChunk::Bad,
         std::string(msg::kMovieChunkError) + "62773130 13"},
        {"chunk past the end",
         truncated,
         {},
         MovieChunk::Bad,
         std::string(msg::kMovieChunkError) + "63643030 0"},
    };
    for (const Case &c : cases) {
        // The data begins after a 10-byte prefix: offsets are counted from there.
        Bytes file(10, 'P');
        file.insert(file.end(), c.bytes.begin(), c.bytes.end());
        MovieChunkWalk walk;
        movieWalkStart(walk, file.data(), file.size(), 10);
        std::vector<std::string> got;
        std::string error;
        MovieChunk r;
        const uint8_t *data = nullptr;
        size_t length = 0;
        // Collects each Frame chunk until the walk yields End or Bad.
        while ((r = movieWalkNext(walk, &data, &length, error)) == MovieChunk::Frame)
            got.emplace_back(reinterpret_cast<const char *>(data), length);
        EXPECT_EQ(got, c.frames) << c.what;
        EXPECT_EQ(r, c.last) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // After the end the walk stays there; a rewind starts again with the first frame.
        EXPECT_NE(movieWalkNext(walk, &data, &length, error), MovieChunk::Frame) << c.what;
        // Rewinding returns to the first chunk, so the first expected frame comes back.
        movieWalkRewind(walk);
        if (!c.frames.empty()) {
            ASSERT_EQ(movieWalkNext(walk, &data, &length, error), MovieChunk::Frame) << c.what;
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), length), c.frames[0]);
        }
    }
}

TEST(MovieFile, FrameKindsByTheirFirstBytes)
{
    // JPEG needs its three leading bytes and PNG its four; anything else, such as these two bytes,
    // is Other.
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF};
    const uint8_t png[] = {0x89, 0x50, 0x4E, 0x47};
    const uint8_t other[] = {0x42, 0x4D};
    EXPECT_EQ(movieFrameKind(jpeg, sizeof jpeg), MovieFrameKind::Jpeg);
    EXPECT_EQ(movieFrameKind(png, sizeof png), MovieFrameKind::Png);
    EXPECT_EQ(movieFrameKind(other, sizeof other), MovieFrameKind::Other);
    // The same JPEG bytes with a length of 1 are too short to match and count as Other.
    EXPECT_EQ(movieFrameKind(jpeg, 1), MovieFrameKind::Other);
}

// Channel values of a B,G,R,A pixel.
int red(uint32_t p) { return int(p >> 16 & 255); }
int green(uint32_t p) { return int(p >> 8 & 255); }
int blue(uint32_t p) { return int(p & 255); }

TEST(MovieTheora, DecodesFramesTheRightWayUpRewindsAndEnds)
{
    // Three frames whose top and bottom halves take colours from the two lists; the wants below
    // give the RGB expected after decoding.
    const TheoraTestColour kRed{81, 90, 240}, kBlue{41, 240, 110}, kGreen{145, 54, 34};
    const std::string stream = encodeTheora(40, 30, {kRed, kGreen, kRed}, {kBlue, kBlue, kGreen});
    ASSERT_FALSE(stream.empty());
    const auto *bytes = reinterpret_cast<const uint8_t *>(stream.data());
    MovieTheora *t = movieTheoraOpen(bytes, stream.size());
    ASSERT_NE(t, nullptr);
    int w = 0, h = 0;
    movieTheoraSize(t, &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    // The target is larger than the 40 x 30 picture, so pixel() uses a stride of 64.
    Image *frame = createImage(64, 32, 24); // the sides rounded up to 32, as the player does
    ASSERT_NE(frame, nullptr);
    auto pixel = [&](int x, int y) { return frame->pixels[size_t(y) * 64 + size_t(x)]; };
    struct Want {
        int topR, topG, topB, bottomR, bottomG, bottomB;
    };
    // The top sample at y = 3 must carry the first list's colour and the bottom one at y = 26 the
    // second's, which shows the picture is not flipped.
    const Want wants[] = {{255, 0, 0, 0, 0, 255}, {0, 255, 0, 0, 0, 255}, {255, 0, 0, 0, 255, 0}};
    for (int pass = 0; pass < 2; ++pass) {
        for (const Want &want : wants) {
            // Next returns 1 for each decoded frame and 0 once the stream is exhausted.
            ASSERT_EQ(movieTheoraNext(t, frame), 1);
            // A tolerance of 12 per channel allows for lossy coding.
            EXPECT_NEAR(red(pixel(20, 3)), want.topR, 12);
            EXPECT_NEAR(green(pixel(20, 3)), want.topG, 12);
            EXPECT_NEAR(blue(pixel(20, 3)), want.topB, 12);
            EXPECT_NEAR(red(pixel(20, 26)), want.bottomR, 12);
            EXPECT_NEAR(green(pixel(20, 26)), want.bottomG, 12);
            EXPECT_NEAR(blue(pixel(20, 26)), want.bottomB, 12);
            // Decoded pixels get full alpha.
            EXPECT_EQ(pixel(20, 26) >> 24, 255u);
        }
        EXPECT_EQ(movieTheoraNext(t, frame), 0);
        // After the rewind the second pass must decode the same three frames again.
        ASSERT_TRUE(movieTheoraRewind(t));
    }
    // A frame decoded without a picture (an overdue one) still moves the stream on.
    ASSERT_EQ(movieTheoraNext(t, nullptr), 1);
    ASSERT_EQ(movieTheoraNext(t, frame), 1);
    EXPECT_NEAR(green(pixel(20, 3)), 255, 12);
    freeImage(&frame);
    movieTheoraClose(t);
}

TEST(MovieTheora, StreamsWithoutTheoraHeadersAreRefused)
{
    const std::string stream = encodeTheora(16, 16, {{81, 90, 240}});
    ASSERT_FALSE(stream.empty());
    const auto *bytes = reinterpret_cast<const uint8_t *>(stream.data());
    // Cut inside the headers; garbage; nothing.
    EXPECT_EQ(movieTheoraOpen(bytes, 60), nullptr);
    const std::string garbage(500, 'x');
    EXPECT_EQ(movieTheoraOpen(reinterpret_cast<const uint8_t *>(garbage.data()), garbage.size()),
              nullptr);
    EXPECT_EQ(movieTheoraOpen(bytes, 0), nullptr);
}

} // namespace
