/*
 * Builds an Ogg Opus stream in memory from 48 kHz mono samples, for tests of the sound decoder. An
 * identification header and a comment header each go on their own flushed page. The samples,
 * copied to both stereo channels, are then encoded in 20 ms packets. The encoder's lookahead
 * becomes the pre-skip: that much silence is encoded after the samples and the last granule
 * position counts only the real samples plus the pre-skip. An empty string is returned when the
 * encoder cannot be created.
 */
#pragma once
// Encodes test sounds as Ogg Opus in memory (libopus and libogg), with optional comments.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <opus/opus.h>

inline std::string encodeOpus(const std::vector<float> &mono48k,
                              const std::vector<std::string> &comments)
{
    int error = 0;
    OpusEncoder *enc = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
    if (!enc)
        return {};
    opus_int32 preSkip = 0;
    // The lookahead becomes the header's pre-skip count.
    opus_encoder_ctl(enc, OPUS_GET_LOOKAHEAD(&preSkip));
    ogg_stream_state os;
    ogg_stream_init(&os, 99);
    std::string out;
    auto pages = [&](bool force) {
        ogg_page og;
        // force flushes whatever is buffered into a page at once; otherwise only full pages are
        // emitted.
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<char *>(og.header), size_t(og.header_len));
            out.append(reinterpret_cast<char *>(og.body), size_t(og.body_len));
        }
    };
    auto put = [&](std::string bytes, int64_t granule, bool bos, bool eos, int64_t number) {
        ogg_packet p{};
        p.packet = reinterpret_cast<unsigned char *>(bytes.data());
        p.bytes = long(bytes.size());
        p.b_o_s = bos;
        p.e_o_s = eos;
        p.granulepos = granule;
        p.packetno = number;
        ogg_stream_packetin(&os, &p);
    };
    auto le32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    // Version 1, two channels, the 16-bit pre-skip, input rate 48000, then a zero output gain and
    // channel mapping family 0.
    std::string head = "OpusHead";
    head += char(1);
    head += char(2);
    head += char(preSkip & 0xFF);
    head += char(preSkip >> 8);
    head += le32(48000);
    head += std::string(3, '\0');
    put(head, 0, true, false, 0);
    pages(true);
    // The vendor string "test" with its length, then the comment count and each comment prefixed
    // by its length.
    std::string tags = "OpusTags" + le32(4) + "test" + le32(uint32_t(comments.size()));
    for (const std::string &c : comments)
        tags += le32(uint32_t(c.size())) + c;
    put(tags, 0, false, false, 1);
    pages(true);
    const int frame = 960; // 20 ms
    std::vector<float> stereo(size_t(frame) * 2);
    unsigned char packet[4000];
    int64_t granule = 0, number = 2; // samples decoded so far, pre-skip included
    // The encoder delays its output by preSkip samples: encode that much silence more.
    const size_t total = mono48k.size() + size_t(preSkip);
    for (size_t done = 0; done < total; done += frame) {
        for (int i = 0; i < frame; ++i) {
            const float v = done + size_t(i) < mono48k.size() ? mono48k[done + size_t(i)] : 0.0f;
            stereo[2 * size_t(i)] = stereo[2 * size_t(i) + 1] = v;
        }
        const int n = opus_encode_float(enc, stereo.data(), frame, packet, sizeof packet);
        // On an encoder error the data packets end here, without an end-of-stream packet.
        if (n < 0)
            break;
        // The last packet's granule is the real sample count plus the pre-skip, so a decoder drops
        // the padding of the final frame; earlier packets advance by 960.
        const bool last = done + frame >= total;
        granule = last ? int64_t(mono48k.size()) + preSkip : granule + frame;
        put(std::string(reinterpret_cast<char *>(packet), size_t(n)), granule, false, last,
            number++);
        pages(false);
    }
    pages(true);
    ogg_stream_clear(&os);
    opus_encoder_destroy(enc);
    return out;
}
