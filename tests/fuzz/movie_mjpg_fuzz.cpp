// Feeds arbitrary bytes as a movie of the MJPG container to the movie readers.
#include "movie_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzMovie(data, size, MovieFormat::Mjpg);
    return 0;
}
