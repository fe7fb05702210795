#pragma once
// Pixel operations on Images: colour effects, blur and mosaic, flips, rotation, resizing,
// clipping and trimming, composition with 27 modes, and a few utilities.
//
// Every operation returns 1 on success and 0 on failure. A failure prints one console line,
// the operation's code and ": " before the message ("-ROT: 画像データを読み込めませんでした"),
// and leaves the images unchanged. Operations that take a holder write their result into
// *holder: an image of the right size there is reused, otherwise it is replaced by a new one
// (the "2" variants always compute into a fresh image). A holder may hold the source itself.
// Operations run on the calling thread; resizing, rotation, blur and composition split their
// rows among the image worker threads and join them before returning.

#include <cstdint>

#include "image/image.h"

extern "C" {
int negaposiImage(Image *image);                                 // -REV: colour negative
int grayscalImage(Image *image);                                 // -GRY: grey levels
int bcImage(Image *image, int32_t brightness, int32_t contrast); // -BC
int colorImage(Image *image, int32_t r, int32_t g, int32_t b);   // -RGB: gamma per channel
int hslImage(Image *image, int32_t hue, int32_t saturation, int32_t lightness); // -HLB
// Recolours B, G and R towards colour (0xRRGGBB; alpha kept). mode 0 multiplies each channel by
// the colour's (evening and night tints), 1 gives the pixel's grey level times the colour
// (sepia and other one-colour tones), 2 gives the colour itself (a flash or a fade to a colour).
// amount blends the result over the original: 255 or more the result alone, 0 or less no
// change. Products and blends round to nearest. An unknown mode fails.
int colImage(Image *image, uint32_t colour, int32_t mode, int32_t amount); // -COL
int blurImage(Image *image, int32_t radiusX, int32_t radiusY);             // -BLR: box blur
int mosaicImage(Image *image, int32_t cellWidth, int32_t cellHeight);      // -BLR
int flipHorizontalImage(Image **holder, const Image *source);              // -ROT
int flipVerticalImage(Image **holder, const Image *source);                // -ROT
int flipHorizontalImage2(Image **holder);
int flipVerticalImage2(Image **holder);
// Clockwise by angle degrees (as seen on screen), then scaled by scale (0 or 1: unscaled).
// interpolation 0 nearest neighbour, 1 bilinear.
int rotateImage(Image **holder, const Image *source, double angle, double scale,
                int32_t interpolation); // -ROT
int rotateImage2(Image **holder, double angle, double scale, int32_t interpolation);
// kind 0: a, b per cent; 1: pixels; 2: factors (a 0 keeps the aspect). Filters: shrinking
// 0 nearest, 1 bilinear, 2 area average; enlarging 0 nearest, 1 bilinear, 2 nearest.
int resizeImage(Image **holder, const Image *source, double a, double b, int32_t kind,
                int32_t shrinkFilter, int32_t enlargeFilter); // -RES
int resizeImage2(Image **holder, double a, double b, int32_t kind, int32_t shrinkFilter,
                 int32_t enlargeFilter);
// w or h <= 0: the source's. The result records left = x, top = y; outside is transparent.
int clippingImage(Image **holder, const Image *source, int32_t x, int32_t y, int32_t w,
                  int32_t h); // -CUT
int clippingImage2(Image **holder, int32_t x, int32_t y, int32_t w, int32_t h);
// sides: 1 top, 2 bottom, 4 left, 8 right. symmetry: 1 top/bottom, 2 left/right trim the
// smaller margin on both sides. alignment: 1 even, 2 (or more) multiples of four.
int trimmingImage(Image **holder, const Image *source, int32_t sides, int32_t symmetry,
                  int32_t alignment); // -TRM
int trimmingImage2(Image **holder, int32_t sides, int32_t symmetry, int32_t alignment);
int eraseImage(Image *image, int32_t x, int32_t y, int32_t w, int32_t h); // -ERS
// kind 1: from = the top-left pixel, 2: the top-right pixel, else from as given.
int color2colorImage(Image *image, uint32_t from, uint32_t to, int32_t kind); // -C2C
// Composites overlay onto *base at (x, y) with mode (0-28 except 3). With enlarge, a base that
// cannot hold the overlay is first replaced by a transparent image holding both.
int compositeImage(Image **base, const Image *overlay, int32_t mode, int32_t x, int32_t y,
                   int32_t enlarge); // -CMP, -BLD, -M2A
// As compositeImage with mode + 5 and an opacity (255 or more: full).
int blendImage(Image **base, const Image *overlay, int32_t mode, int32_t x, int32_t y,
               int32_t opacity, int32_t enlarge); // -BLD
// Compares *holder (before) with image (after) of the same size and replaces *holder by the
// smallest rectangle of image that holds every changed pixel, as a layer: left/top = its
// position, mode = the given mode, and its origin and size rounded out to multiples of
// `alignment` when above 1. Prints "<changed pixels>, d<pixels before>, s<pixels kept>".
int differenceImage(Image **holder, const Image *image, int32_t mode, int32_t alignment); // -DIF
// An opaque 32-bit image becomes 24-bit; otherwise invisible pixels are cleared to 0 and, for
// rounds != 0, visible colours spread into invisible neighbours |rounds| times (alpha kept).
int DurtyTransparency(Image *image, int32_t rounds); // -DTP
}

// The composition a differential image is applied with (low 16 bits of its position).
[[nodiscard]] bool imageComposeLayer(Image **base, const Image *layer);

// A sprite's effect values applied in their fixed order: negative, grey, flip (1 left-right,
// 2 top-bottom, 3 half turn), brightness/contrast (high byte, low byte, signed), colour (three
// low bytes r, g, b, signed), HSL (hue high 16 bits, saturation and lightness the next two
// bytes, signed), blur (x radius high 16 bits, y low), mosaic (width high 16 bits, height low).
struct SpriteEffects {
    bool negative;
    bool grey;
    int32_t flip;
    int32_t brightnessContrast;
    int32_t colour;
    int32_t hsl;
    int32_t blur;
    int32_t mosaic;
};
[[nodiscard]] bool imageApplySpriteEffects(Image **holder, const SpriteEffects &effects);

// Row workers: one per processor the process may run on when the Thread setting is on, else 1.
// The count is taken at start-up; tests and benchmarks may set it.
void imageSetWorkerCount(int32_t count);
int32_t imageWorkerCount();
int32_t imageProcessorCount();
