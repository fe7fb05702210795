#pragma once
// The sprite side of movies bound to sprites (sp_ani): one binding per sprite number and its
// share of the per-frame tick. Decoding and the worker threads belong to the movie player,
// which installs its hooks here.

#include <cstdint>

struct SpriteMovie {
    int bound;      // 0 none
    int plays;      // remaining plays, 0 endless
    int loaderType; // 0-2
    int param;      // decoder parameter
    uint32_t start; // clock ms of the current play's start
    uint32_t totalDuration;
    int frameCount;
    int nextFrame;
};

struct SpriteMovieHooks {
    // Stops the decoding thread of n (waits for it) and frees its frames.
    void (*stop)(int n);
    // Every tick of a bound movie: writes the frame that is due (loader type 0: from the
    // decoded frame list; others: the one their worker produced) into the sprite's texture.
    void (*writeFrames)(int n, SpriteMovie &movie, uint32_t now);
};

extern SpriteMovieHooks g_spriteMovieHooks;

// The binding of n, or nullptr when none.
SpriteMovie *movieOf(int n);
// Binds a movie to n (replacing any binding); false outside 0..999.
bool movieBind(int n, const SpriteMovie &movie);
// Stops and removes the binding of n, if any.
void movieUnbind(int n);
void moviesReset();
bool moviesAnimating();
// Per frame: plays counted, finished movies delete their sprite, due frames written.
void moviesTick(uint32_t now);
