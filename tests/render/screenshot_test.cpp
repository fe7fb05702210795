// Readback and screenshots: getRenderImage, the held ScreenShotImage with crop, resize and
// fallback, PNG files and the area-averaging resize.

#include "render_fixture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Uses libpng's simplified API. The format is set to BGRA after the header is read so that libpng
// converts to the same byte layout as the stage. A row stride of 0 means tightly packed rows.
bool readPng(const std::string &path, std::vector<uint8_t> &bgra, int &w, int &h)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    bgra.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr) != 0;
}

// Left half red, right half blue, and a white top row.
void halves(int w, int h)
{
    // With w = 64, columns 0 to 31 have r = 255 (red) and columns 32 to 63 have b = 255 (blue);
    // row 0 is all 255.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &px[(static_cast<size_t>(y) * w + x) * 4];
            bool white = y == 0;
            p[0] = white || x >= w / 2 ? 255 : 0;
            p[1] = white ? 255 : 0;
            p[2] = white || x < w / 2 ? 255 : 0;
            p[3] = 255;
        }
    TextureId tex = renderCreateTexture(w, h, false);
    ASSERT_TRUE(writeTexture2(tex, px.data(), w * 4, 0, w, h, w, h));
    DrawList list;
    list.reset(kTargetStage, false);
    DrawItem &item = list.add(1);
    renderPixelMatrix(w, h, item.m);
    item.blendMode = 0;
    list.tiles[item.firstTile] = DrawTile{tex, 0, 0, 0, 0, float(w), float(h)};
    ASSERT_TRUE(renderSubmit(list));
    renderFreeTexture(tex);
}

// Counts calls to the screenshot fallback; it is a plain global because the fallback is a
// captureless lambda.
int s_fallbackCalls = 0;

TEST_F(RenderTest, GetRenderImageReadsTheStageAsBgrx)
{
    halves(stageW, stageH);
    // The buffer is filled with 7 first, so any byte the readback does not write makes the checks
    // fail. The alpha checks expect 255.
    std::vector<uint8_t> px(static_cast<size_t>(stageW) * stageH * 4, 7);
    ASSERT_TRUE(getRenderImage(px.data(), stageW, stageH));
    EXPECT_TRUE(near(at(px, stageW, 0, 5), Bgra{0, 0, 255, 255}, 0, true));
    EXPECT_TRUE(near(at(px, stageW, stageW - 1, 5), Bgra{255, 0, 0, 255}, 0, true));
    EXPECT_TRUE(near(at(px, stageW, 3, 0), Bgra{255, 255, 255, 255}, 0, true));
    // A buffer of any other size is refused.
    EXPECT_FALSE(getRenderImage(px.data(), stageW + 1, stageH)) << "only the stage size";
}

TEST_F(RenderTest, ScreenShotsAreResizedCroppedOrRebuilt)
{
    halves(stageW, stageH); // 64 x 36
    // 64 x 36 down to 16 x 9 averages 4 x 4 blocks, so column 0 stays pure red and column 15 pure
    // blue.
    renderCaptureScreenShot(16, 9, false, false, 64, 36);
    const ScreenShotImage &shot = renderScreenShot();
    ASSERT_EQ(shot.width, 16);
    ASSERT_EQ(shot.height, 9);
    EXPECT_TRUE(near(at(shot.bgra, 16, 0, 5), Bgra{0, 0, 255, 255}, 0, true));
    EXPECT_TRUE(near(at(shot.bgra, 16, 15, 5), Bgra{255, 0, 0, 255}, 0, true));
    // The top output row averages one white row with three red ones (36 / 9 = 4 rows).
    EXPECT_TRUE(near(at(shot.bgra, 16, 0, 0), Bgra{64, 64, 255, 255}, 1));

    // Crop: the top 64 x 36 of a stage whose height exceeds 16:9 (here the whole stage).
    renderCaptureScreenShot(64, 36, true, false, 64, 36);
    EXPECT_EQ(renderScreenShot().height, 36);

    s_fallbackCalls = 0;
    // The fallback paints green 128 into whatever buffer it is given; the expected pixel (0, 128,
    // 0) shows that the other channels reach the screenshot unchanged.
    renderSetScreenShotFallback([](int w, int h, std::vector<uint8_t> &bgra) {
        ++s_fallbackCalls;
        EXPECT_EQ(w, 32);
        EXPECT_EQ(h, 18) << "crop: the logical width in 16:9";
        for (size_t i = 0; i < bgra.size(); i += 4)
            bgra[i + 1] = 128;
        return true;
    });
    // Fast-forwarding (the last flag) takes the fallback path. With crop, a logical width of 32
    // becomes 32 * 9 / 16 = 18 rows.
    renderCaptureScreenShot(8, 4, true, true, 32, 24);
    EXPECT_EQ(s_fallbackCalls, 1) << "fast-forwarding rebuilds the picture from the sprites";
    ASSERT_EQ(renderScreenShot().width, 8);
    EXPECT_TRUE(near(at(renderScreenShot().bgra, 8, 3, 2), Bgra{0, 128, 0, 255}, 0, true));
    renderSetScreenShotFallback(nullptr);
    // Clearing leaves an empty image with width 0.
    renderClearScreenShot();
    EXPECT_EQ(renderScreenShot().width, 0);
}

TEST_F(RenderTest, StagePngRoundTrip)
{
    halves(stageW, stageH);
    std::string path = (std::filesystem::temp_directory_path() / "tsz_stage.png").string();
    std::string error;
    ASSERT_TRUE(renderWriteStagePng(path, error)) << error;
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(readPng(path, px, w, h));
    EXPECT_EQ(w, stageW);
    EXPECT_EQ(h, stageH);
    EXPECT_EQ(px, readStage()) << "the file holds the stage exactly";
    std::remove(path.c_str());
    // A path in a directory that does not exist must fail and fill in `error`.
    EXPECT_FALSE(renderWriteStagePng("/nonexistent/dir/x.png", error));
    EXPECT_FALSE(error.empty());
}

TEST(AreaResize, EverySourcePixelCountsByItsCoveredArea)
{
    // 3 -> 2 columns: the middle pixel is split half and half.
    const uint8_t row[12] = {0, 0, 0, 0, 90, 90, 90, 90, 180, 180, 180, 180};
    // Each of the 2 outputs covers 1.5 source pixels.
    uint8_t out[8];
    renderResizeArea(row, 3, 1, out, 2, 1);
    EXPECT_EQ(out[0], 30);  // (0 * 2 + 90 * 1) / 3
    EXPECT_EQ(out[4], 150); // (90 * 1 + 180 * 2) / 3
    // Enlarging repeats pixels; the same size copies.
    uint8_t big[3 * 4];
    renderResizeArea(row, 3, 1, big, 3, 1);
    EXPECT_EQ(std::memcmp(big, row, 12), 0);
    uint8_t two[2 * 2 * 4];
    const uint8_t one[4] = {10, 20, 30, 40};
    // A 1 x 1 source enlarged to 2 x 2 gives each output pixel the same bytes; channel 2 (value
    // 30) is checked in all four.
    renderResizeArea(one, 1, 1, two, 2, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(two[i * 4 + 2], 30);
}

} // namespace
