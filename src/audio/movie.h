#pragma once
// Movies playing in sprites (sp_ani): opening a movie file into a sprite of its frame size, the
// embedded sound on channel 0, and the workers that produce the frames on time.
//
// One record per sprite number. A worker never touches the stage: it leaves each frame that
// is due in the record's frame slot, and the stage's per-frame tick (the writeFrames hook)
// uploads it into the sprite's texture on the script thread. Loader type 0 decodes every frame
// ahead into a list the tick shows from; types 1 and 2 (and Theora) decode frame by frame on
// time, skipping frames they are late for.
//
// Two ways to run, as for the sound: on the real clock each worker is a thread; on the stepped
// test clock there are no threads and the tick runs the worker's steps itself, so a frame at a
// given time is the same in every run.

#include <cstdint>
#include <string_view>

// Installs the stage hooks (stop, writeFrames). Called by the audio module's start-up.
void movieInit();
// Stops every movie (the stage unbinds them one by one as well).
void movieStopAll();

// sp_ani: number, file, sprite flags, plays (0 endless), loader type (0-2), frames per second
// (0: the file decides), start delay in ms. False when the movie could not be started (reported;
// the sprite is then marked for deletion).
bool movieSpriteStart(int n, std::string_view fileSjis, int flags, int plays, int loaderType,
                      int framesPerSecond, int delayMs);

// theora_create: whether the Theora decoder is there (reports when not).
bool movieTheoraCreate();

// Whether sprite n has a movie record, and the index after the frame it shows (-1 without).
bool movieRunning(int n);
int movieFrameIndex(int n);
// How many frames the worker of n passed over undecoded because it was late for them (-1
// without a record).
int movieSkippedFrames(int n);
