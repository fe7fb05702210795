/*
 * Builds a complete Ogg Theora stream as a string, for tests that need a small movie of
 * solid-colour frames. The header packets are paged out first and flushed. After that, each frame
 * fills full Y, Cb and Cr planes and is fed to the encoder, and the resulting packets are appended
 * as pages complete. An empty string comes back if the encoder cannot be allocated, and a frame
 * the encoder rejects ends the stream early.
 */
#pragma once
// Encodes test movies as Theora in an Ogg stream in memory (libtheoraenc): each frame one solid
// colour given as studio-range Y, Cb, Cr, 4:2:0.

#include <cstdint>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

struct TheoraTestColour {
    uint8_t y, cb, cr;
};

// frames: one colour per frame; the top half of every frame uses it, the bottom half its
// bottomColours entry when given (to tell the picture's orientation).
inline std::string encodeTheora(int width, int height, const std::vector<TheoraTestColour> &frames,
                                const std::vector<TheoraTestColour> &bottomColours = {})
{
    th_info info;
    th_info_init(&info);
    // Theora encodes whole 16×16 macroblocks, so the coded frame is rounded up, for example a
    // width of 100 becomes 112. The picture rectangle keeps the real size at offset 0.
    info.frame_width = uint32_t((width + 15) & ~15);
    info.frame_height = uint32_t((height + 15) & ~15);
    info.pic_width = uint32_t(width);
    info.pic_height = uint32_t(height);
    info.pic_x = 0;
    info.pic_y = 0;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 48;
    info.fps_numerator = 10;
    info.fps_denominator = 1;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    th_enc_ctx *enc = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!enc)
        return {};
    ogg_stream_state os;
    ogg_stream_init(&os, 4321);
    std::string out;
    // A forced flush emits every buffered packet even on a partial page, while pageout emits only
    // pages that are full.
    auto flushPages = [&](bool force) {
        ogg_page og;
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<const char *>(og.header), size_t(og.header_len));
            out.append(reinterpret_cast<const char *>(og.body), size_t(og.body_len));
        }
    };
    th_comment tc;
    th_comment_init(&tc);
    ogg_packet op;
    bool first = true;
    while (th_encode_flushheader(enc, &tc, &op) > 0) {
        ogg_stream_packetin(&os, &op);
        if (first)
            flushPages(true); // the first header packet alone on its page
        first = false;
    }
    // Pushes out the remaining header pages, so the first frame's packets begin on a page of their
    // own.
    flushPages(true);
    th_comment_clear(&tc);
    const int fw = (width + 15) & ~15, fh = (height + 15) & ~15;
    std::vector<uint8_t> y(size_t(fw * fh)), cb(size_t(fw * fh / 4)), cr(size_t(fw * fh / 4));
    for (size_t f = 0; f < frames.size(); ++f) {
        const TheoraTestColour top = frames[f];
        const TheoraTestColour bottom = f < bottomColours.size() ? bottomColours[f] : top;
        for (int row = 0; row < fh; ++row) {
            // Rows above half the picture height take the top colour, and the rest take the bottom
            // colour, including the padding rows. For example, with a height of 30, rows 0–14 are
            // top and rows 15–31 are bottom.
            const TheoraTestColour &c = row < height / 2 ? top : bottom;
            for (int col = 0; col < fw; ++col) {
                y[size_t(row * fw + col)] = c.y;
                // With 4:2:0 subsampling each chroma sample covers a 2×2 luma block, so the same
                // entry is written four times with the same value.
                cb[size_t((row / 2) * (fw / 2) + col / 2)] = c.cb;
                cr[size_t((row / 2) * (fw / 2) + col / 2)] = c.cr;
            }
        }
        th_ycbcr_buffer planes;
        planes[0] = {fw, fh, fw, y.data()};
        planes[1] = {fw / 2, fh / 2, fw / 2, cb.data()};
        planes[2] = {fw / 2, fh / 2, fw / 2, cr.data()};
        if (th_encode_ycbcr_in(enc, planes) != 0)
            break;
        const bool last = f + 1 == frames.size();
        // Passing 1 on the last frame tells the encoder that the stream ends there, so its final
        // packet is marked end of stream.
        while (th_encode_packetout(enc, last ? 1 : 0, &op) > 0) {
            ogg_stream_packetin(&os, &op);
            flushPages(false);
        }
    }
    // Writes the last partial page, which pageout would otherwise keep buffered.
    flushPages(true);
    ogg_stream_clear(&os);
    th_encode_free(enc);
    return out;
}
