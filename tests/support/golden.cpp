/*
 * Checks a rendered RGBA buffer against a reference PNG, or rewrites that PNG when
 * TSZ_UPDATE_GOLDEN is set. Both paths force the alpha bytes to 255 first.
 */
#include "support/golden.h"

#include "image/image.h"
#include "render/render.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

void expectMatchesGolden(const std::string &path, std::vector<uint8_t> px, int width, int height,
                         const std::string &name)
{
    // px is taken by value, so forcing opaque alpha leaves the caller's buffer untouched.
    for (size_t i = 3; i < px.size(); i += 4)
        px[i] = 255;
    if (std::getenv("TSZ_UPDATE_GOLDEN")) {
        std::string error;
        ASSERT_TRUE(renderWritePng(path, px.data(), width, height, width * 4, false, error))
            << error;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    Image *ref = loadImage(data.data(), data.size());
    ASSERT_NE(ref, nullptr);
    // Stops on a size mismatch before the pixel loop could index past either image.
    ASSERT_EQ(ref->width, width);
    ASSERT_EQ(ref->height, height);
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t r = ref->pixels[y * width + x];
            const uint8_t *g = &px[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                // The reference pixel packs channel c at bits 8 × c, which is compared with byte c
                // of the R, G, B, A buffer.
                int d = std::abs(int((r >> (8 * c)) & 255) - int(g[c]));
                if (d > worst) {
                    worst = d;
                    wx = x;
                    wy = y;
                }
            }
        }
    }
    freeImage(&ref);
    // Only the single worst channel difference and its first position are reported.
    EXPECT_LE(worst, 8) << name << ": largest difference at (" << wx << ", " << wy << ")";
}
