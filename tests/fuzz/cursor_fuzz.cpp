// Fuzz target: cursor files (".cur", ".ani") as setCursor reads them from game folders.

#include "platform/cursor_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CursorPicture picture;
    std::string error;
    if (platformDecodeCursor(data, size, picture, error) &&
        picture.bgra.size() != static_cast<size_t>(picture.width) * picture.height * 4)
        __builtin_trap();
    return 0;
}
