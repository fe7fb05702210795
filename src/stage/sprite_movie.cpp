/*
 * Keeps one movie binding per sprite number in a fixed table, plus a count of bindings so that the
 * per-frame tick returns at once when nothing is bound. movieBind replaces any earlier binding.
 * movieUnbind calls the player's stop hook before clearing the entry. moviesTick counts finished
 * plays and hands each running movie to the optional writeFrames hook.
 */
#include "stage/sprite_movie.h"

#include "stage/sprite.h"
#include "stage/stage_env.h"
#include "stage/stage_messages.h"

#include <cstring>

SpriteMovieHooks g_spriteMovieHooks;

namespace {

// Indexed by sprite number; an entry counts only while its bound field is nonzero.
SpriteMovie s_movies[kSpriteCount];
// Number of entries with bound set; movieBind and movieUnbind keep it in step with the table.
int s_boundCount;

} // namespace

SpriteMovie *movieOf(int n)
{
    if (n < 0 || n >= kSpriteCount || !s_movies[n].bound)
        return nullptr;
    return &s_movies[n];
}

bool movieBind(int n, const SpriteMovie &movie)
{
    if (n < 0 || n >= kSpriteCount)
        return false;
    // Unbinding first stops any old decoder of this number and keeps the count from being raised
    // twice for one number.
    movieUnbind(n);
    s_movies[n] = movie;
    s_movies[n].bound = 1;
    ++s_boundCount;
    return true;
}

void movieUnbind(int n)
{
    if (!movieOf(n))
        return;
    if (g_spriteMovieHooks.stop)
        g_spriteMovieHooks.stop(n);
    std::memset(&s_movies[n], 0, sizeof s_movies[n]);
    --s_boundCount;
}

void moviesReset()
{
    for (int n = 0; n < kSpriteCount; ++n)
        movieUnbind(n);
    s_boundCount = 0;
}

bool moviesAnimating() { return s_boundCount > 0; }

void moviesTick(uint32_t now)
{
    if (s_boundCount == 0)
        return;
    for (int n = 0; n < kSpriteCount; ++n) {
        SpriteMovie &m = s_movies[n];
        if (!m.bound)
            continue;
        SpriteSlot *slot = spriteSlot(n);
        if (!spriteDisplayed(n) || !slot->fileName[0]) {
            if (slot->pending & PendingDelete)
                continue; // reported already; the next commit ends the binding
            stageReportSprite(n, stagemsg::kNoImageMovie);
            spriteMarkDelete(n);
            continue;
        }
        // Unsigned subtraction and then a signed cast keeps the elapsed time right across a clock
        // wrap; a start later than now gives a negative value, which never ends a play.
        int32_t played = static_cast<int32_t>(now - m.start);
        if (m.totalDuration && played >= 0 && static_cast<uint32_t>(played) >= m.totalDuration) {
            // Post-decrement: with plays 3, the third finished play sees 1 and deletes the sprite;
            // with plays 0 the value goes negative and never matches, so the movie loops without
            // end.
            if (m.plays-- == 1) {
                spriteMarkDelete(n);
                if (g_spriteMovieHooks.stop)
                    g_spriteMovieHooks.stop(n);
                continue;
            }
            m.start = now;
            m.nextFrame = 0;
        }
        if (g_spriteMovieHooks.writeFrames)
            g_spriteMovieHooks.writeFrames(n, m, now);
    }
}
