/*
 * Decodes a Theora stream held in memory with libogg and libtheora. The bytes are copied into the
 * Ogg sync layer 64 KiB at a time, split into pages and then into packets of the first stream that
 * begins, and handed to the decoder. start reads the header packets and keeps the first video
 * packet pending, so movieTheoraNext decodes that one before pulling more; each decoded picture is
 * converted from Y'CbCr into the caller's 32-bit Image. release tears down what start built and
 * resets the feed to byte 0, which is how a rewind works.
 */
#include "audio/movie_theora.h"

#include "image/image.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstring>

struct MovieTheora {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    // Bytes already handed to the sync layer; the next feed starts here.
    size_t fed = 0;
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    bool streamReady = false;
    th_info info{};
    th_comment comment{};
    th_setup_info *setup = nullptr;
    th_dec_ctx *decoder = nullptr;
    ogg_packet pending{};
    bool hasPending = false;
    bool frameDecoded = false; // a picture exists to show again for a duplicate frame
};

namespace {

constexpr size_t kFeedBytes = 64 * 1024;

// The next page of the bytes; false at their end.
bool nextPage(MovieTheora &t, ogg_page &page)
{
    for (;;) {
        const int r = ogg_sync_pageout(&t.sync, &page);
        if (r == 1)
            return true;
        if (r < 0)
            continue; // bytes skipped to the next capture pattern
        if (t.fed >= t.size)
            return false;
        const size_t n = std::min(kFeedBytes, t.size - t.fed);
        char *buffer = ogg_sync_buffer(&t.sync, long(n));
        // A buffer the sync layer cannot give ends the stream as if the bytes had run out.
        if (!buffer)
            return false;
        std::memcpy(buffer, t.bytes + t.fed, n);
        ogg_sync_wrote(&t.sync, long(n));
        t.fed += n;
    }
}

// The next packet of the Theora stream; the first beginning-of-stream page decides the serial
// number followed (pages of other streams are passed over).
bool nextPacket(MovieTheora &t, ogg_packet &packet)
{
    for (;;) {
        if (t.streamReady) {
            const int r = ogg_stream_packetout(&t.stream, &packet);
            if (r == 1)
                return true;
            if (r < 0)
                continue; // a gap in the stream: the next whole packet
        }
        ogg_page page;
        if (!nextPage(t, page))
            return false;
        if (!t.streamReady) {
            // Until a stream is chosen, pages that do not begin a stream are passed over.
            if (!ogg_page_bos(&page))
                continue;
            ogg_stream_init(&t.stream, ogg_page_serialno(&page));
            t.streamReady = true;
        }
        ogg_stream_pagein(&t.stream, &page); // pages of another serial number are refused
    }
}

// The flags guard the parts start may not have reached, and fed and the flags return to their
// start so start can run again on the same record.
void release(MovieTheora &t)
{
    if (t.decoder)
        th_decode_free(t.decoder);
    t.decoder = nullptr;
    if (t.setup)
        th_setup_free(t.setup);
    t.setup = nullptr;
    th_comment_clear(&t.comment);
    th_info_clear(&t.info);
    if (t.streamReady)
        ogg_stream_clear(&t.stream);
    t.streamReady = false;
    ogg_sync_clear(&t.sync);
    t.hasPending = false;
    t.frameDecoded = false;
    t.fed = 0;
}

bool start(MovieTheora &t)
{
    ogg_sync_init(&t.sync);
    th_info_init(&t.info);
    th_comment_init(&t.comment);
    ogg_packet packet;
    int headers = 0;
    for (;;) {
        if (!nextPacket(t, packet))
            return false;
        // Header packets give a positive value, the first video packet 0, a damaged packet a
        // negative one.
        const int r = th_decode_headerin(&t.info, &t.comment, &t.setup, &packet);
        if (r < 0)
            return false;
        if (r == 0)
            break; // the first frame's packet
        ++headers;
    }
    // Three header packets must precede the video, and the visible picture must be non-empty and
    // lie inside the coded frame, which convert relies on when it indexes the planes.
    if (headers < 3 || t.info.pic_width == 0 || t.info.pic_height == 0 ||
        t.info.pic_x + t.info.pic_width > t.info.frame_width ||
        t.info.pic_y + t.info.pic_height > t.info.frame_height)
        return false;
    t.decoder = th_decode_alloc(&t.info, t.setup);
    if (!t.decoder)
        return false;
    // The packet stays valid until the next page is taken from the stream.
    t.pending = packet;
    t.hasPending = true;
    return true;
}

uint8_t clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Studio-range BT.601 Y, Cb, Cr to B, G, R, A (alpha 255).
void convert(const MovieTheora &t, const th_ycbcr_buffer planes, Image *frame)
{
    // Chroma is halved across for every format but 4:4:4 and down only for 4:2:0, so in 4:2:2 two
    // neighbouring columns of a row share one chroma sample.
    const int xdec = t.info.pixel_fmt == TH_PF_444 ? 0 : 1;
    const int ydec = t.info.pixel_fmt == TH_PF_420 ? 1 : 0;
    const int w = int(t.info.pic_width), h = int(t.info.pic_height);
    const int px = int(t.info.pic_x), py = int(t.info.pic_y);
    for (int row = 0; row < h && row < frame->height; ++row) {
        const int fy = py + row;
        const uint8_t *y = planes[0].data + ptrdiff_t(fy) * planes[0].stride;
        const uint8_t *cb = planes[1].data + ptrdiff_t(fy >> ydec) * planes[1].stride;
        const uint8_t *cr = planes[2].data + ptrdiff_t(fy >> ydec) * planes[2].stride;
        uint32_t *out = frame->pixels + size_t(row) * size_t(frame->width);
        for (int col = 0; col < w && col < frame->width; ++col) {
            const int fx = px + col;
            // Fixed point scaled by 256 with 128 for rounding: Y 235 with neutral chroma gives c
            // 65390 and 255 after the shift, Y 16 gives 0.
            const int c = 298 * (int(y[fx]) - 16) + 128;
            const int d = int(cb[fx >> xdec]) - 128, e = int(cr[fx >> xdec]) - 128;
            const uint32_t r = clamp8((c + 409 * e) >> 8);
            const uint32_t g = clamp8((c - 100 * d - 208 * e) >> 8);
            const uint32_t b = clamp8((c + 516 * d) >> 8);
            // Alpha in the top byte, then red, green and blue down to the low byte.
            out[col] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
}

} // namespace

MovieTheora *movieTheoraOpen(const uint8_t *bytes, size_t size)
{
    auto *t = new MovieTheora;
    t->bytes = bytes;
    t->size = size;
    // A failed start still goes through movieTheoraClose, whose release undoes what start set up.
    if (!start(*t)) {
        movieTheoraClose(t);
        return nullptr;
    }
    return t;
}

void movieTheoraClose(MovieTheora *theora)
{
    if (!theora)
        return;
    release(*theora);
    delete theora;
}

void movieTheoraSize(const MovieTheora *theora, int *width, int *height)
{
    *width = int(theora->info.pic_width);
    *height = int(theora->info.pic_height);
}

int movieTheoraNext(MovieTheora *theora, Image *frame)
{
    MovieTheora &t = *theora;
    ogg_packet packet;
    // The first video packet, read by start, is decoded before any new one.
    if (t.hasPending) {
        packet = t.pending;
        t.hasPending = false;
    } else if (!nextPacket(t, packet)) {
        return 0;
    }
    ogg_int64_t granule = 0;
    const int r = th_decode_packetin(t.decoder, &packet, &granule);
    // TH_DUPFRAME marks a frame repeating the previous picture; it still counts as a frame.
    if (r != 0 && r != TH_DUPFRAME)
        return -1;
    if (r == 0)
        t.frameDecoded = true;
    // A duplicate before any real picture writes nothing; without frame the packet is still
    // decoded, which keeps the decoder in step for the frames after it.
    if (frame && t.frameDecoded) {
        th_ycbcr_buffer planes;
        if (th_decode_ycbcr_out(t.decoder, planes) != 0)
            return -1;
        convert(t, planes, frame);
    }
    return 1;
}

bool movieTheoraRewind(MovieTheora *theora)
{
    release(*theora);
    // Starting again from byte 0 parses the headers anew.
    return start(*theora);
}

// A zero version number counts as no decoder.
bool movieTheoraAvailable() { return th_version_number() != 0; }
