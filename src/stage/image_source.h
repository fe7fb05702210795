#pragma once
// The stage's door to the image module: how sprites obtain decoded pictures and apply their
// load-time effects.

struct Image;

// Loads the picture a sprite command names: "file" or "file?base" (a differential image drawn
// onto its base). The caller owns the result; null after the loader has reported.
Image *imageSourceLoad(const char *file, bool useCache);

// Applies the eight ImageEffects values in their fixed order (negative, grey, flip/rotate,
// brightness/contrast, colour, HSL, blur, mosaic); zero values are skipped. *img may be
// replaced. False when an operation failed (reported by the operation).
bool imageApplyEffects(Image **img, const int effects[8]);

// A new image of img resized to w × h (bilinear); null on failure.
Image *imageResize(const Image *img, int w, int h);
