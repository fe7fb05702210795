#pragma once
// Shared by the movie container fuzz targets: the input becomes a movie file of the target's
// container (its marks written over the first bytes), and is read as the player reads it:
// header, then every frame chunk decoded (Motion-JPEG) or every Theora frame converted.

#include "audio/movie_file.h"
#include "audio/movie_theora.h"
#include "image/image.h"
#include "image_fuzz_guard.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline void fuzzMovie(const uint8_t *data, size_t size, MovieFormat format)
{
    std::vector<uint8_t> file(data, data + size);
    const size_t markAt = format == MovieFormat::Avi ? 196 : 0;
    if (format == MovieFormat::Avi && file.size() >= 4)
        std::memcpy(file.data(), "RIFF", 4);
    if (file.size() >= markAt + 4)
        std::memcpy(file.data() + markAt, format == MovieFormat::Thor ? "THOR" : "MJPG", 4);
    MovieHeader header;
    std::string error;
    if (!movieReadHeader(file.data(), file.size(), 0, header, error))
        return;
    if (header.dataOffset > file.size() || fuzzImageTooLarge(header.width, header.height))
        return;
    if (format == MovieFormat::Thor) {
        MovieTheora *t =
            movieTheoraOpen(file.data() + header.dataOffset, file.size() - header.dataOffset);
        if (!t)
            return;
        int w = 0, h = 0;
        movieTheoraSize(t, &w, &h);
        Image *frame =
            fuzzImageTooLarge(w, h) ? nullptr : createImage((w + 31) & ~31, (h + 31) & ~31, 24);
        // Bounded: every call takes at least one packet, but keep a slow input short.
        for (int i = 0; i < 64 && movieTheoraNext(t, i % 2 ? nullptr : frame) != 0; ++i) {
        }
        if (movieTheoraRewind(t))
            (void)movieTheoraNext(t, frame);
        freeImage(&frame);
        movieTheoraClose(t);
        return;
    }
    MovieChunkWalk walk;
    movieWalkStart(walk, file.data(), file.size(), header.dataOffset);
    const uint8_t *frameData = nullptr;
    size_t length = 0;
    for (int i = 0; i < 16; ++i) {
        if (movieWalkNext(walk, &frameData, &length, error) != MovieChunk::Frame)
            break;
        if (length == 0)
            continue;
        int32_t w = 0, h = 0, bits = 0;
        loadHeader(frameData, length, &w, &h, &bits);
        if (fuzzImageTooLarge(w, h))
            continue;
        const MovieFrameKind kind = movieFrameKind(frameData, length);
        if (kind == MovieFrameKind::Jpeg)
            fuzzImageDone(loadJpegImage(frameData, length));
        else if (kind == MovieFrameKind::Png)
            fuzzImageDone(loadImage(frameData, length));
    }
}
