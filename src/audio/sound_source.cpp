/*
 * Opens sound files held in memory and decodes them into interleaved 16-bit frames of at most two
 * channels, for WAV with 8 or 16-bit PCM parsed here, Ogg Vorbis through vorbisfile over in-memory
 * callbacks, and Ogg Opus through opusfile. soundSourceOpen detects the kind from the leading
 * bytes, runs the matching open, which fills rate, channel counts, total frames and loop data from
 * a COMMENT tag, and closes the source again on failure with the error text in errorSuffix. Read,
 * seek and tell then dispatch on the kind: WAV keeps its position as a byte offset in readPos, the
 * Ogg decoders keep theirs in their own state.
 */
#include "audio/sound_source.h"

#include "base/messages.h"

#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace {

uint16_t read16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t *p)
{
    // The top byte is shifted as unsigned, because shifting a byte of 0x80 or more into bit 31 of
    // a signed int would overflow.
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
}

// ---- WAV ----

// Walks the RIFF chunks for "fmt " and "data". False when the header cannot be trusted: a
// chunk past the end of the file, no data, zero channels or rate, a block size that does not
// match the sample size.
bool wavOpen(SoundSource &s, std::string &error)
{
    const uint8_t *b = s.bytes->data();
    const size_t size = s.bytes->size();
    // The default error; only an unsupported format tag or sample size switches it to
    // kSoundUnsupported.
    error = msg::kSoundNoInformation;
    if (size < 12 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    size_t pos = 12;
    while (pos + 8 <= size) {
        const uint32_t length = read32(b + pos + 4);
        const size_t body = pos + 8;
        // Written as length > size - body so that a huge length cannot wrap pos + 8 + length
        // around.
        if (length > size - body)
            return false; // a chunk that claims more than the file holds
        if (std::memcmp(b + pos, "fmt ", 4) == 0 && length >= 16) {
            if (read16(b + body) != 1) {
                error = msg::kSoundUnsupported;
                return false;
            }
            s.fileChannels = read16(b + body + 2);
            // Capped at 2^30 before the int conversion so a huge field cannot turn negative; the
            // range check below then rejects it.
            s.rate = static_cast<int>(std::min<uint32_t>(read32(b + body + 4), 1u << 30));
            s.blockSize = read16(b + body + 12);
            s.bits = read16(b + body + 14);
            haveFormat = true;
        } else if (std::memcmp(b + pos, "data", 4) == 0) {
            // A data chunk before any fmt chunk is refused.
            if (!haveFormat)
                return false;
            s.dataOffset = body;
            s.dataSize = length;
            break;
        }
        // Chunks are padded to even length: a 5-byte chunk at 12 puts the next one at 12 + 8 + 5 +
        // 1 = 26.
        pos = body + length + (length & 1);
    }
    // dataOffset 0 means no data chunk was found, since a real one starts at offset 20 or later.
    if (!haveFormat || s.dataOffset == 0)
        return false;
    if (s.bits != 8 && s.bits != 16) {
        error = msg::kSoundUnsupported;
        return false;
    }
    if (s.fileChannels < 1 || s.fileChannels > 2 || s.rate < 1000 || s.rate > 384000 ||
        s.blockSize != size_t(s.fileChannels) * size_t(s.bits / 8))
        return false;
    s.channels = s.fileChannels;
    // A trailing partial frame is dropped: 10 data bytes with 4-byte blocks keep 8, so 2 frames.
    s.dataSize -= s.dataSize % s.blockSize;
    s.totalFrames = int64_t(s.dataSize / s.blockSize);
    s.readPos = 0;
    return true;
}

int wavRead(SoundSource &s, int16_t *out, int frames)
{
    // Whole frames left; 0 at the end of the data, so reads then return 0.
    const size_t left = (s.dataSize - s.readPos) / s.blockSize;
    const size_t n = std::min(left, size_t(frames));
    const uint8_t *p = s.bytes->data() + s.dataOffset + s.readPos;
    const size_t values = n * size_t(s.channels);
    if (s.bits == 16) {
        for (size_t i = 0; i < values; ++i)
            out[i] = int16_t(read16(p + 2 * i));
    } else {
        for (size_t i = 0; i < values; ++i)
            out[i] = int16_t((int(p[i]) - 128) << 8);
    }
    s.readPos += n * s.blockSize;
    return int(n);
}

// ---- Ogg over memory ----

size_t memoryRead(void *ptr, size_t elementSize, size_t count, void *user)
{
    auto &s = *static_cast<SoundSource *>(user);
    if (elementSize == 0)
        return 0;
    const size_t size = s.bytes->size();
    // Like fread, only whole elements are copied and counted; a partial element at the end is left
    // out.
    const size_t whole = std::min(count, (size - s.memoryPos) / elementSize);
    std::memcpy(ptr, s.bytes->data() + s.memoryPos, whole * elementSize);
    s.memoryPos += whole * elementSize;
    return whole;
}

int memorySeek(void *user, ogg_int64_t offset, int origin)
{
    auto &s = *static_cast<SoundSource *>(user);
    const auto size = int64_t(s.bytes->size());
    int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? int64_t(s.memoryPos) : size;
    int64_t target = base + offset;
    const int64_t clamped = std::clamp<int64_t>(target, 0, size);
    s.memoryPos = size_t(clamped);
    // An out-of-range target leaves the position clamped to the nearest end and reports -1.
    return clamped == target ? 0 : -1;
}

long memoryTell(void *user) { return long(static_cast<SoundSource *>(user)->memoryPos); }

// The first "COMMENT" entry of a comment list, as loop data.
SoundLoop loopFromComments(char **comments, int count, int rate)
{
    for (int i = 0; i < count; ++i) {
        // The first entry containing "COMMENT" anywhere is used; when it has no '=' the search
        // ends with an empty loop.
        const char *entry = comments[i];
        if (!entry || !std::strstr(entry, "COMMENT"))
            continue;
        const char *eq = std::strchr(entry, '=');
        return eq ? soundParseLoopComment(eq + 1, rate) : SoundLoop{};
    }
    return {};
}

bool vorbisOpen(SoundSource &s, std::string &error)
{
    auto *vf = new OggVorbis_File;
    s.memoryPos = 0;
    // The SoundSource itself is the callbacks' datasource, so it must stay at the same address
    // while the decoder is open.
    const ov_callbacks callbacks = {memoryRead, memorySeek, nullptr, memoryTell};
    if (ov_open_callbacks(&s, vf, nullptr, 0, callbacks) != 0) {
        // The decoder was never stored, so it is freed here; later failures leave it in decoder
        // for soundSourceOpen's close to free.
        delete vf;
        error = msg::kSoundNoCallbacks;
        return false;
    }
    s.decoder = vf;
    vorbis_info *info = ov_info(vf, -1);
    const ogg_int64_t total = ov_pcm_total(vf, -1);
    // A negative total marks a stream whose length is unknown.
    if (!info || info->channels < 1 || info->rate < 1000 || info->rate > 384000 || total < 0) {
        error = msg::kSoundNoInformation;
        return false;
    }
    s.fileChannels = info->channels;
    s.channels = std::min(info->channels, 2);
    s.rate = int(info->rate);
    s.totalFrames = total;
    if (vorbis_comment *vc = ov_comment(vf, -1))
        s.loop = loopFromComments(vc->user_comments, vc->comments, s.rate);
    return true;
}

int vorbisRead(SoundSource &s, int16_t *out, int frames)
{
    auto *vf = static_cast<OggVorbis_File *>(s.decoder);
    const int fileChannels = s.fileChannels;
    int16_t *target = out;
    // Files of more than two channels decode into scratch, and only the first two values of each
    // frame are copied out.
    if (fileChannels > 2) {
        s.scratch.resize(size_t(frames) * size_t(fileChannels));
        target = s.scratch.data();
    }
    int bitstream = 0;
    // The length is in bytes, the frames times two bytes per value; the flags ask for
    // little-endian, 16-bit, signed values.
    long got = ov_read(vf, reinterpret_cast<char *>(target), frames * fileChannels * 2, 0, 2, 1,
                       &bitstream);
    if (got < 0)
        return got == OV_HOLE ? vorbisRead(s, out, frames) : -1;
    vorbis_info *info = ov_info(vf, -1);
    if (!info || info->channels != fileChannels)
        return -1; // a chained stream that changes its layout
    // Bytes become frames: 4096 bytes of stereo give 1024 frames.
    const int n = int(got / (2 * fileChannels));
    if (fileChannels > 2)
        for (int i = 0; i < n; ++i) {
            out[2 * i] = target[i * fileChannels];
            out[2 * i + 1] = target[i * fileChannels + 1];
        }
    return n;
}

bool opusOpen(SoundSource &s, std::string &error)
{
    int err = 0;
    // opusfile decodes straight from the bytes, so they must stay held while the decoder is open.
    OggOpusFile *of = op_open_memory(s.bytes->data(), s.bytes->size(), &err);
    if (!of) {
        error = msg::kSoundNoCallbacks;
        return false;
    }
    s.decoder = of;
    const ogg_int64_t total = op_pcm_total(of, -1);
    if (total < 0) {
        error = msg::kSoundNoInformation;
        return false;
    }
    s.fileChannels = 2; // op_read_stereo downmixes every layout
    s.channels = 2;
    s.rate = 48000; // Opus always decodes at 48 kHz
    s.totalFrames = total;
    if (const OpusTags *tags = op_tags(of, -1))
        s.loop = loopFromComments(tags->user_comments, tags->comments, s.rate);
    return true;
}

} // namespace

SoundKind soundDetect(const uint8_t *b, size_t size)
{
    if (size >= 22 && std::memcmp(b, "RIFF", 4) == 0)
        return SoundKind::Wav; // the format tag is checked when its chunk is read
    if (size >= 27 && std::memcmp(b, "OggS", 4) == 0) {
        // An Ogg page header is 27 bytes plus a segment table of b[26] entries, and the first
        // packet follows it: with one segment it starts at 28.
        const size_t at = 27 + size_t(b[26]);
        if (size >= at + 7 && std::memcmp(b + at, "\x01vorbis", 7) == 0)
            return SoundKind::Vorbis;
        if (size >= at + 8 && std::memcmp(b + at, "OpusHead", 8) == 0)
            return SoundKind::Opus;
    }
    return SoundKind::Unsupported;
}

SoundLoop soundParseLoopComment(const std::string &text, int rate)
{
    SoundLoop loop;
    size_t pos = 0;
    // Blanks, then the letters of the keyword; anything other than setTime or setSample gives an
    // empty loop without badCount.
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    size_t word = pos;
    while (pos < text.size() &&
           ((text[pos] >= 'a' && text[pos] <= 'z') || (text[pos] >= 'A' && text[pos] <= 'Z')))
        ++pos;
    const std::string keyword = text.substr(word, pos - word);
    const bool inTime = keyword == "setTime";
    if (!inTime && keyword != "setSample")
        return loop;
    int64_t values[3] = {};
    int count = 0;
    bool bad = false;
    size_t start = pos;
    // The rest is split at commas, starting right after the keyword, so "setSample 100, 2000,3000"
    // yields three pieces; a trailing comma leaves an empty piece that fails the check.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t a = piece.find_first_not_of(" \t\r\n");
        size_t b = piece.find_last_not_of(" \t\r\n");
        piece = a == std::string::npos ? "" : piece.substr(a, b - a + 1);
        // Each trimmed piece must be 1-15 digits, which keeps std::stoll within range.
        bool digits = !piece.empty() && piece.size() < 16 &&
                      piece.find_first_not_of("0123456789") == std::string::npos;
        if (!digits)
            bad = true;
        else if (count < 3)
            values[count] = std::stoll(piece);
        ++count;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Anything but exactly three valid numbers sets badCount and leaves present false.
    if (bad || count != 3) {
        loop.badCount = true;
        return loop;
    }
    for (int64_t &v : values)
        if (inTime)
            v = v * rate / 1000;
    loop.present = true;
    loop.start = values[0];
    loop.loopPoint = values[1];
    loop.loopEnd = values[2];
    return loop;
}

bool soundSourceOpen(SoundSource &source, SoundBytes bytes, std::string &errorSuffix)
{
    // Whatever the source held is released first, even when bytes is null.
    soundSourceClose(source);
    if (!bytes) {
        errorSuffix = msg::kSoundUnsupported;
        return false;
    }
    source.bytes = std::move(bytes);
    source.kind = soundDetect(source.bytes->data(), source.bytes->size());
    bool ok = false;
    switch (source.kind) {
    case SoundKind::Wav:
        ok = wavOpen(source, errorSuffix);
        break;
    case SoundKind::Vorbis:
        ok = vorbisOpen(source, errorSuffix);
        break;
    case SoundKind::Opus:
        ok = opusOpen(source, errorSuffix);
        break;
    case SoundKind::Unsupported:
        errorSuffix = msg::kSoundUnsupported;
        break;
    }
    // After a failure the source is back to defaults while errorSuffix keeps the reason.
    if (!ok)
        soundSourceClose(source);
    return ok;
}

void soundSourceClose(SoundSource &source)
{
    if (source.decoder) {
        if (source.kind == SoundKind::Vorbis) {
            auto *vf = static_cast<OggVorbis_File *>(source.decoder);
            ov_clear(vf);
            delete vf;
        } else if (source.kind == SoundKind::Opus) {
            op_free(static_cast<OggOpusFile *>(source.decoder));
        }
    }
    // Resetting to a default SoundSource also drops the bytes, the kind and every position.
    source = SoundSource{};
}

bool soundSourceIsOpen(const SoundSource &source)
{
    // WAV has no decoder object, so for it holding bytes is enough to count as open.
    return source.bytes && (source.kind == SoundKind::Wav || source.decoder);
}

int soundSourceRead(SoundSource &source, int16_t *out, int frames)
{
    if (frames <= 0 || !soundSourceIsOpen(source))
        return 0;
    switch (source.kind) {
    case SoundKind::Wav:
        return wavRead(source, out, frames);
    case SoundKind::Vorbis:
        return vorbisRead(source, out, frames);
    case SoundKind::Opus: {
        // The buffer size is given in values, two per frame, and the result is in frames; a hole
        // is skipped by reading again.
        int n = op_read_stereo(static_cast<OggOpusFile *>(source.decoder), out, frames * 2);
        return n == OP_HOLE ? soundSourceRead(source, out, frames) : n < 0 ? -1 : n;
    }
    case SoundKind::Unsupported:
        break;
    }
    return -1;
}

bool soundSourceSeek(SoundSource &source, int64_t frame)
{
    if (!soundSourceIsOpen(source))
        return false;
    // The frame is clamped to 0 ... totalFrames, so seeking to the very end is allowed.
    frame = std::clamp<int64_t>(frame, 0, source.totalFrames);
    switch (source.kind) {
    case SoundKind::Wav:
        source.readPos = size_t(frame) * source.blockSize;
        return true;
    case SoundKind::Vorbis:
        return ov_pcm_seek(static_cast<OggVorbis_File *>(source.decoder), frame) == 0;
    case SoundKind::Opus:
        return op_pcm_seek(static_cast<OggOpusFile *>(source.decoder), frame) == 0;
    case SoundKind::Unsupported:
        break;
    }
    return false;
}

int64_t soundSourceTell(SoundSource &source)
{
    if (!soundSourceIsOpen(source))
        return 0;
    switch (source.kind) {
    case SoundKind::Wav:
        return int64_t(source.readPos / source.blockSize);
    case SoundKind::Vorbis:
        // A negative position from the decoder is reported as 0.
        return std::max<int64_t>(0, ov_pcm_tell(static_cast<OggVorbis_File *>(source.decoder)));
    case SoundKind::Opus:
        return std::max<int64_t>(0, op_pcm_tell(static_cast<OggOpusFile *>(source.decoder)));
    case SoundKind::Unsupported:
        break;
    }
    return 0;
}
