#pragma once
// The decoded picture every part of the engine passes around, and its codecs.
//
// Pixels are 32-bit B,G,R,A bytes (0xAARRGGBB little-endian), straight alpha, rows top to
// bottom, stride = width * 4. bpp 24 promises every alpha byte is 255; 32 means alpha matters;
// TLG images carry 8 * their colour count. Decoders work on bytes in memory only, keep no
// shared state and may run on any thread. Encoders write the file and run on the main thread.

#include <cstddef>
#include <cstdint>

struct Image {
    char name[256]; // layer name, NUL-terminated ("" when the file carries none)
    int32_t left;   // layer offset in pixels
    int32_t top;
    int32_t mode; // composition mode of the layer, 0 when absent
    // Everything above is the layer info: copied as one block (offsetof(Image, width) bytes).
    int32_t width;  // > 0
    int32_t height; // > 0
    int32_t bpp;
    int32_t pixelCount; // width * height
    uint32_t *pixels;   // owned; 16-byte aligned, followed by one zeroed spare row
};

// Save format index of saveImage.
enum ImageFormat : int32_t { kImageBmp = 0, kImagePng = 1, kImageJpeg = 2, kImageTlg = 3 };

extern "C" {
// A new zero-filled record with an uninitialised pixel area. Null when a size is <= 0, when
// width * height * 4 does not fit in an int32, or when memory runs out.
Image *createImage(int32_t width, int32_t height, int32_t bpp);
// Frees *holder (if any) and sets it to null.
void freeImage(Image **holder);
// Copies source's pixels into *holder, reusing it when the size matches, else replacing it by
// a new image of source's size and bpp. Layer info is not copied. False on a null source or
// when memory runs out (the holder is then unchanged).
bool copyImage(Image **holder, const Image *source);

// Detects TLG, BMP, PNG, JPEG or TGA by the first bytes and decodes. Null on any failure,
// without printing anything: the caller reports. A picture whose header states a size that
// imageSizeAllowed refuses is not decoded at all.
Image *loadImage(const void *bytes, size_t size);
// Whether a decoded picture of width x height may be made: at most as many pixels as the
// largest texture holds (the renderer's, or 16384 x 16384 while none is up), and at most
// half the physical memory available now. Sizes of 0 or less are left to the decoders.
bool imageSizeAllowed(int64_t width, int64_t height);
// The size stated by the header of an image file block when imageSizeAllowed refuses it:
// true and the size in width and height; false for allowed sizes and unknown formats.
bool imageHeaderTooLarge(const void *bytes, size_t size, int32_t *width, int32_t *height);
// The JPEG branch of loadImage (also used for movie frames).
Image *loadJpegImage(const void *bytes, size_t size);

// Encodes image in format and writes path. depth 0 is the image's own bpp, else 8, 24 or 32.
// quality: PNG zlib level 0-9, JPEG 0-100, TLG 0 = TLG5 / non-zero = TLG6. option: PNG
// interlacing 0/1, JPEG 0 plain, 1 optimised tables, 2 progressive. PNG, JPEG and TLG output
// replaces a three-letter extension at the end of image->name by the format's own. Failures
// print a diagnostic on the console and return false; no file is left behind.
bool saveImage(const char *path, Image *image, int32_t format, int32_t depth, int32_t quality,
               int32_t option);

// Size and bits per pixel from the header alone. Outputs untouched for unknown formats.
void loadHeader(const void *bytes, size_t size, int32_t *width, int32_t *height, int32_t *bits);
// Decodes a BMP, PNG, JPEG or TGA block into image, whose width and height must already be
// the block's. Sets bpp (and the layer info the file carries). False otherwise (TLG included).
bool loadImageData(Image *image, const void *bytes, size_t size);
}

// Checks a screenshot save request before saveImage: each bad value is reported and replaced
// by its default, and saving goes on with the corrected request.
struct ImageSaveRequest {
    int32_t format;
    int32_t depth;
    int32_t quality;
    int32_t option;
};
void imageValidateSaveRequest(ImageSaveRequest &request);

// The grey level that 8-bit saves and grey-scale effects use for one pixel.
uint8_t imageGreyLevel(uint32_t pixel);

// Builds the start-up tables (grey levels, TLG, composition). Safe to call from any thread and
// more than once; every function that needs them calls it too.
void imageInit();
