#pragma once
// Theora video in an Ogg stream held in memory, decoded with libtheora: the THOR container's
// frames. One decoder per playing movie, used by one thread at a time.

#include <cstddef>
#include <cstdint>

struct Image;
struct MovieTheora;

// Reads the stream's Theora headers. Null when the bytes hold no usable Theora stream.
MovieTheora *movieTheoraOpen(const uint8_t *bytes, size_t size);
void movieTheoraClose(MovieTheora *theora);
// The displayed picture's size the stream states.
void movieTheoraSize(const MovieTheora *theora, int *width, int *height);
// Decodes the next frame. With frame, the picture is converted to B,G,R,A into its top-left
// corner (frame must be at least the picture's size); without, the frame is only decoded (a
// frame that is overdue). 1 a frame, 0 the end of the stream, -1 a damaged packet (skipped).
int movieTheoraNext(MovieTheora *theora, Image *frame);
// Back to the first frame.
bool movieTheoraRewind(MovieTheora *theora);
// Whether the library answers (the decoder of theora_create).
bool movieTheoraAvailable();
