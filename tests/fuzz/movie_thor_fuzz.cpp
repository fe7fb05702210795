// Feeds arbitrary bytes as a movie of the THOR container to the movie readers.
#include "movie_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzMovie(data, size, MovieFormat::Thor);
    return 0;
}
