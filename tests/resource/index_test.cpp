#include "resource/index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The scramble XORs whole little-endian words with the key and leaves a partial last word
// alone; checked against that definition for every length around the eight-byte steps.
TEST(Index, XorWordsTouchesWholeLittleEndianWordsOnly)
{
    const uint32_t key = 0xA1B2C3D4u;
    for (size_t size = 0; size <= 21; ++size) {
        std::vector<uint8_t> data(size), expected(size);
        for (size_t i = 0; i < size; ++i)
            data[i] = expected[i] = uint8_t(i * 37 + 11);
        for (size_t i = 0; i + 4 <= size; i += 4)
            for (size_t b = 0; b < 4; ++b)
                expected[i + b] ^= uint8_t(key >> (8 * b));
        indexXorWords(data.data(), size, key);
        EXPECT_EQ(data, expected) << "size " << size;
    }
}
