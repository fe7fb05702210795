#pragma once
// The settings the image module reads. The settings module owns their values; these are the
// start-up defaults.

#include <cstdint>

struct ImageSettings {
    uint64_t cacheMaxBytes = 0; // CacheMaxSize in bytes (MiB x 2^20); 0 disables the cache
    bool cacheAutoSize = true;  // CacheAutoSize: limit chosen from free memory at start-up
    bool lookAhead = true;      // LookaHead: lookahead, lookahead2 and the transition hook
    bool thread = true;         // Thread: row workers for the threaded image operations
    // Render size over stage size, fixed when the display size is chosen; above 1 the
    // high-resolution variants of images are used.
    float stageScale = 1.0f;
    // The renderer's largest texture side; 0 while no renderer is up (tests, tools).
    int32_t maxTextureSize = 0;
};
extern ImageSettings g_imageSettings;

// Whether the vectorised pixel routines may be used (the SSE2 setting).
extern bool g_imageUseSimd;
