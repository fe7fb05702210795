/*
 * Produces Ogg Vorbis bytes from float samples, with user comments, all in memory. The three
 * header packets go on their own flushed pages. The audio is then fed in chunks of up to 1024
 * frames, and after each chunk every finished block is analysed and its packets are paged. A
 * zero-length write marks the end, so the encoder's last packets are drained before the final
 * flush.
 */
#pragma once
// Encodes test sounds as Ogg Vorbis in memory (libvorbisenc), with optional comments. The sound
// tests use the mono form; the benchmarks encode stereo music at a chosen quality.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

// Two channels from left and right (of equal length); quality is libvorbisenc's -0.1 ... 1.
inline std::string encodeVorbisStereo(const std::vector<float> &left,
                                      const std::vector<float> &right, int rate,
                                      const std::vector<std::string> &comments, float quality)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Unequal channel lengths or a rejected rate or quality return an empty string.
    if (left.size() != right.size() || vorbis_encode_init_vbr(&vi, 2, rate, quality) != 0)
        return {};
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const std::string &c : comments)
        vorbis_comment_add(&vc, c.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    std::string out;
    auto flushPages = [&](bool force) {
        ogg_page og;
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<char *>(og.header), size_t(og.header_len));
            out.append(reinterpret_cast<char *>(og.body), size_t(og.body_len));
        }
    };
    ogg_packet header, commentPacket, code;
    // Identification, comment and codebook packets must precede the audio; flushing them ends the
    // header pages.
    vorbis_analysis_headerout(&vd, &vc, &header, &commentPacket, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &commentPacket);
    ogg_stream_packetin(&os, &code);
    flushPages(true);
    size_t done = 0;
    for (;;) {
        // For 2500 frames the chunks are 1024, 1024 and 452, and then 0, which triggers the
        // end-of-stream write and the exit after that round's packets are drained.
        const size_t n = std::min<size_t>(1024, left.size() - done);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float **buffer = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i) {
                buffer[0][i] = left[done + i];
                buffer[1][i] = right[done + i];
            }
            vorbis_analysis_wrote(&vd, int(n));
            done += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // Packets are taken from the bitrate manager below, so none is requested here.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                flushPages(false);
            }
        }
        if (n == 0)
            break;
    }
    flushPages(true);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// The same signal on both channels.
inline std::string encodeVorbis(const std::vector<float> &mono, int rate,
                                const std::vector<std::string> &comments)
{
    // Quality 0.4 is used for every mono test sound.
    return encodeVorbisStereo(mono, mono, rate, comments, 0.4f);
}
