#pragma once
// Cursor files: ".cur" (the icon container with a hot spot; entries stored as bitmaps with an
// AND mask, or as PNG) and ".ani" (a RIFF "ACON" animation, of which the first frame is used).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CursorPicture {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;
    std::vector<uint8_t> bgra; // rows top to bottom, alpha 0 where the cursor is transparent
};

// Decodes the largest picture of a cursor file. False with `error` set for anything that is not
// a complete, well-formed cursor (sizes and offsets are all checked against the data).
bool platformDecodeCursor(const uint8_t *data, size_t size, CursorPicture &out, std::string &error);
