#pragma once
// The image log of a backlog entry: the sprites on screen when a message was closed, as
// compact 196-byte records (little-endian), from which a thumbnail of the scene is drawn again.

#include <cstdint>

constexpr int kImageLogCount = 16;
constexpr int kImageLogBytes = 196;
using ImageLogRecord = uint8_t[kImageLogBytes];

// Record offsets of the fields the snapshot text and the drawing read.
enum ImageLogOffset : int {
    LogFileName = 0,
    LogMaskName = 64,
    LogX = 128,
    LogY = 130,
    LogScaleX = 132,
    LogScaleY = 134,
    LogRotation = 136,
    LogCut = 138,
    LogMaskOffset = 146,
    LogSizeX = 150,
    LogSizeY = 152,
    LogReserved = 154,
    LogCell = 158,
    LogAlpha = 160,
    LogKindBlend = 161,
    LogEffectBits = 162,
    LogMask = 164,
    LogNumberParent = 168,
    LogColor = 172,
    LogEffects = 176,
};

// Fills records with the sprites now on screen (groups' children first, then the stage's draw
// list); a record whose first byte is 0 ends the list. At most kImageLogCount sprites are
// kept: further ones are left out. camera gets x, y, width and height of the screen camera.
void imageLogRecord(ImageLogRecord *records, int16_t *camera);

// Draws the logged scene into a new image that becomes the staged picture of sprite (kind 8).
// False when the records hold nothing to draw (nothing changes then).
bool imageLogDraw(int sprite, const ImageLogRecord *records);

// Little-endian field access shared with the snapshot text.
uint32_t imageLogGet(const ImageLogRecord &record, int offset, int size);
void imageLogPut(ImageLogRecord &record, int offset, int size, uint32_t value);
