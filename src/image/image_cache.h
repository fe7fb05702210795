#pragma once
// How the engine obtains images from paths: the resource is read, decoded, optionally replaced
// by its high-resolution variant, and kept decoded in a least-recently-used cache. Look-ahead
// fills the cache ahead of the script from rules the scenario registers.
//
// The cache is keyed by the NameHash64 of the path as requested (after the high-resolution
// substitution). Callers always get their own copy. The cache and the look-ahead tables have
// one user at a time: the script thread, or the look-ahead scan while a transition runs (the
// script thread does not load images then); a mutex guards the cache all the same.

#include <cstdint>
#include <string>
#include <string_view>

#include "image/image.h"

class ScriptFile;

// The image the caller owns, or null (after the resource layer's or our report). resolution
// is 2 when the high-resolution variant ("z/" + path, used when allowHighRes and the stage
// scale is above 1) was loaded, else 1. useCache false bypasses the cache entirely.
Image *loadImageCached(std::string_view path, bool useCache, bool allowHighRes,
                       int *resolution = nullptr);

// A differential image: when *holder (just loaded from file) names a layer, its base (the
// directory of file + baseName, or + the layer's own name when baseName is empty) is loaded
// and the layer composed onto it; *holder becomes the base. False (holder freed) when the
// base cannot be loaded or composed.
[[nodiscard]] bool composeDifferential(std::string_view file, std::string_view baseName,
                                       Image **holder, bool useCache);

// Reads a resource and decodes it without the cache. report: failures are reported (the path
// and " を読み込めませんでした"); otherwise silent, for workers.
Image *imageLoadUncached(std::string_view path, bool report);

// The cache.
void cacheClear();
uint64_t imageCacheBytes();
size_t imageCacheCount();
bool imageCacheHas(std::string_view path);
// The limit from free memory at start-up (CacheAutoSize), given the configured limit.
uint64_t imageCacheAutoLimit(uint64_t availableBytes, uint64_t configuredBytes);
// The path used for a request: "z/" + path when the high-resolution variant applies.
std::string imageHighResPath(std::string_view path, bool allowHighRes, int *resolution);

// Look-ahead rules (kept until imageCacheReset).
void lookaheadSetRule(std::string_view command, std::string_view substitution, int32_t kind);
void lookaheadStop(std::string_view path);

// One look-ahead scan of file from startLine, loading on worker threads; deadline is a tick
// value (0: none) before which one processor is left free.
void lookaheadScanLines(const ScriptFile &file, size_t startLine, uint32_t deadline);
// The scan from the line after the current one of the outermost script level.
void lookaheadScan(uint32_t deadline);
// The voice path of the next speaker line ("vo/" + ... + ".ogg"), "" when none.
std::string lookaheadNextVoice(const ScriptFile &file, size_t startLine);

// Transition hook: a background scan during a transition of durationMs, and its end.
void startLookAhead(uint32_t durationMs);
void finishLookAhead();

// What the image module needs from modules above it; neutral defaults.
struct ImageHooks {
    // Hands a voice path to the sound preload (lookahead2).
    void (*soundPreload)(const std::string &path);
    // Pumps window messages while finishLookAhead waits; false when the application quits.
    bool (*pumpMessages)();
    // Sets the quit flag.
    void (*requestQuit)();
};
extern ImageHooks g_imageHooks;

// Module state: imageCacheReset clears the look-ahead rules and stop list (the runtime's
// state reset); imageCacheShutdown also empties the cache.
void imageCacheReset();
void imageCacheShutdown();
