// Readback of the stage, the held ScreenShotImage with its fallback, PNG files and the
// area-averaging resize the thumbnails use.

#include "render/gl_backend.h"
#include "render/render.h"
#include "render/render_messages.h"

#include <png.h>

#include <cstring>

namespace {

// Emptied at the start of each capture and by renderShutdown; renderScreenShot returns it as it
// stands.
ScreenShotImage s_shot;
ScreenShotFallback s_fallback = nullptr;

} // namespace

bool getRenderImage(uint8_t *pixels, int width, int height)
{
    if (!renderReady()) {
        renderReport("CreateOffscreenPlainSurface D3DERR_INVALIDDEVICE");
        return false;
    }
    // Only a buffer of exactly the stage size, width * height * 4 bytes, is accepted.
    if (!pixels || width != renderStageWidth() || height != renderStageHeight()) {
        renderReport("CreateOffscreenPlainSurface D3DERR_INVALIDCALL");
        return false;
    }
    if (!glbReadTarget(kTargetStage, 0, 0, width, height, pixels)) {
        renderReport("GetRenderTargetData D3DERR_INVALIDCALL");
        return false;
    }
    // Alpha is set to 255 afterwards, so the picture is opaque whatever alpha the stage held.
    size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i)
        pixels[i * 4 + 3] = 255;
    return true;
}

bool renderReadTarget(TextureId target, std::vector<uint8_t> &bgra, int &width, int &height)
{
    if (!renderReady() || !glbTextureSize(target, width, height))
        return false;
    // The buffer is sized from the target's own size, which is also returned through width and
    // height.
    bgra.resize(static_cast<size_t>(width) * height * 4);
    return glbReadTarget(target, 0, 0, width, height, bgra.data());
}

bool renderReadWindow(std::vector<uint8_t> &bgra, int &width, int &height)
{
    return renderReady() && glbReadWindow(bgra, width, height);
}

bool renderWritePng(const std::string &path, const uint8_t *bgra, int width, int height,
                    int strideBytes, bool alpha, std::string &error)
{
    if (!bgra || width <= 0 || height <= 0) {
        error = "no picture to write";
        return false;
    }
    std::vector<uint8_t> rows;
    // Without alpha, each BGRA pixel gives its first three bytes, B, G and R, which matches
    // PNG_FORMAT_BGR. strideBytes allows padded source rows; the rows written are packed.
    int channels = alpha ? 4 : 3;
    rows.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        const uint8_t *src = bgra + static_cast<size_t>(y) * strideBytes;
        uint8_t *dst = rows.data() + static_cast<size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x) {
            std::memcpy(dst + x * channels, src + x * 4, channels);
        }
    }
    // libpng's simplified write API needs the struct zeroed with its version set, and the struct
    // is freed on failure.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rows.data(), width * channels, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool renderWriteStagePng(const std::string &path, std::string &error)
{
    int w = renderStageWidth(), h = renderStageHeight();
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    if (!getRenderImage(pixels.data(), w, h)) {
        error = "the stage picture cannot be read";
        return false;
    }
    // The stage is always written without alpha.
    return renderWritePng(path, pixels.data(), w, h, w * 4, false, error);
}

void renderSetScreenShotFallback(ScreenShotFallback fallback) { s_fallback = fallback; }

void renderCaptureScreenShot(int width, int height, bool crop, bool fastForward, int logicalWidth,
                             int logicalHeight)
{
    // Cleared first, so a capture that fails leaves no picture.
    s_shot = ScreenShotImage{};
    std::vector<uint8_t> picture;
    int pw = 0, ph = 0;
    bool have = false;
    // Fast-forward, or no device, skips the readback and builds the fallback picture instead.
    if (!fastForward && renderReady()) {
        pw = renderStageWidth();
        ph = renderStageHeight();
        picture.resize(static_cast<size_t>(pw) * ph * 4);
        have = getRenderImage(picture.data(), pw, ph);
        if (have && crop)
            ph = pw * 9 / 16 < ph ? pw * 9 / 16 : ph; // the top of the picture, in 16:9
    }
    if (!have) {
        pw = logicalWidth;
        // The fallback starts as opaque black at the logical size, or 16:9 when cropped: 800 wide
        // gives 800x450.
        ph = crop ? logicalWidth * 9 / 16 : logicalHeight;
        if (pw <= 0 || ph <= 0) {
            renderReport(render_msg::kScreenshotNoMemory);
            return;
        }
        picture.assign(static_cast<size_t>(pw) * ph * 4, 0);
        for (size_t i = 3; i < picture.size(); i += 4)
            picture[i] = 255;
        if (s_fallback)
            s_fallback(pw, ph, picture);
        // Alpha is forced again after the callback, whatever the callback wrote.
        for (size_t i = 3; i < picture.size(); i += 4)
            picture[i] = 255; // a 24-bit picture
    }
    // A non-positive size asks for the picture's own size.
    if (width <= 0 || height <= 0) {
        width = pw;
        height = ph;
    }
    s_shot.width = width;
    s_shot.height = height;
    s_shot.bgra.resize(static_cast<size_t>(width) * height * 4);
    // Equal sizes copy the first width * height pixels, which after a crop are the top rows of the
    // full picture.
    if (width == pw && height == ph)
        std::memcpy(s_shot.bgra.data(), picture.data(), s_shot.bgra.size());
    else
        renderResizeArea(picture.data(), pw, ph, s_shot.bgra.data(), width, height);
}

const ScreenShotImage &renderScreenShot() { return s_shot; }

void renderClearScreenShot() { s_shot = ScreenShotImage{}; }

void renderResizeArea(const uint8_t *src, int srcW, int srcH, uint8_t *dst, int dstW, int dstH)
{
    if (!src || !dst || srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0)
        return;
    // Exact box filtering: destination pixel x covers source [x*srcW/dstW, (x+1)*srcW/dstW);
    // all coordinates are scaled by dstW (or dstH) to stay in integers.
    std::vector<uint64_t> row(static_cast<size_t>(dstW) * 4);
    // row holds the horizontally weighted sums of one source line. acc adds those lines, each
    // times its vertical weight, for one destination row.
    std::vector<uint64_t> acc(static_cast<size_t>(dstW) * 4);
    for (int dy = 0; dy < dstH; ++dy) {
        std::fill(acc.begin(), acc.end(), 0);
        int64_t y0 = static_cast<int64_t>(dy) * srcH, y1 = y0 + srcH; // in 1/dstH units
        // Visits the source rows that overlap [y0, y1) in dstH units, each weighted by the length
        // of its overlap.
        for (int64_t sy = y0 / dstH; sy * dstH < y1 && sy < srcH; ++sy) {
            int64_t top = std::max<int64_t>(y0, sy * dstH);
            int64_t bottom = std::min<int64_t>(y1, (sy + 1) * dstH);
            uint64_t wy = static_cast<uint64_t>(bottom - top);
            const uint8_t *line = src + static_cast<size_t>(sy) * srcW * 4;
            std::fill(row.begin(), row.end(), 0);
            for (int dx = 0; dx < dstW; ++dx) {
                int64_t x0 = static_cast<int64_t>(dx) * srcW, x1 = x0 + srcW;
                // Example, srcW 3 to dstW 2. Destination 0 spans [0, 3), so source 0 gets weight 2
                // from [0, 2) and source 1 weight 1 from [2, 3). Destination 1 gives source 1
                // weight 1 and source 2 weight 2.
                for (int64_t sx = x0 / dstW; sx * dstW < x1 && sx < srcW; ++sx) {
                    int64_t left = std::max<int64_t>(x0, sx * dstW);
                    int64_t right = std::min<int64_t>(x1, (sx + 1) * dstW);
                    uint64_t wx = static_cast<uint64_t>(right - left);
                    for (int c = 0; c < 4; ++c)
                        row[dx * 4 + c] += wx * line[sx * 4 + c];
                }
            }
            for (size_t i = 0; i < acc.size(); ++i)
                acc[i] += row[i] * wy;
        }
        // The weights for one destination pixel add up to srcW horizontally and srcH vertically.
        // Dividing by srcW * srcH therefore averages all four channels, and adding half of it
        // rounds to nearest.
        uint64_t total = static_cast<uint64_t>(srcW) * srcH;
        uint8_t *out = dst + static_cast<size_t>(dy) * dstW * 4;
        for (size_t i = 0; i < acc.size(); ++i)
            out[i] = static_cast<uint8_t>((acc[i] + total / 2) / total);
    }
}
