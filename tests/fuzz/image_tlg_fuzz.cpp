// TLG decoders: the first input byte picks a bare TLG5 or TLG6 stream or the container, the
// rest follows the 11-byte mark (so mutations never waste time on the mark).

#include <cstring>
#include <vector>

#include "image/tlg_codec.h"
#include "image_fuzz_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const marks[3] = {kTlg5Mark, kTlg6Mark, kTlg0Mark};
    std::vector<uint8_t> block(marks[data[0] % 3], marks[data[0] % 3] + kTlgMarkSize);
    block.insert(block.end(), data + 1, data + size);
    int32_t width = 0, height = 0, bits = 0;
    loadHeader(block.data(), block.size(), &width, &height, &bits);
    if (fuzzImageTooLarge(width, height))
        return 0;
    fuzzImageDone(decodeTlg(block.data(), block.size()));
    return 0;
}
