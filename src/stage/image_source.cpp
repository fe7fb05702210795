#include "stage/image_source.h"

#include "image/image.h"
#include "resource/archive.h"
#include "runtime/report.h"

#include <cstdlib>
#include <string>

// Until the image cache and the image operations are part of the image module, pictures are
// read and decoded on every load, and what needs the operations is reported as unavailable
// (the picture is then used as decoded).

namespace {

// " を読み込めませんでした"
constexpr char kCannotRead[] =
    " \x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";

Image *decodeFile(const std::string &path)
{
    void *buffer = nullptr;
    uint32_t size = 0, capacity = 0;
    if (!loadFile(path.c_str(), &buffer, &size, &capacity)) {
        freeMemory(buffer);
        return nullptr;
    }
    Image *img = loadImage(buffer, size);
    freeMemory(buffer);
    if (!img)
        ReportError(path + kCannotRead);
    return img;
}

} // namespace

Image *imageSourceLoad(const char *file, bool useCache)
{
    (void)useCache;
    std::string path = file;
    std::string base;
    // '?' (0x3F) is below every Shift_JIS trail byte, so a plain search is safe.
    size_t mark = path.find('?');
    if (mark != std::string::npos) {
        base = path.substr(mark + 1);
        path.resize(mark);
    }
    Image *img = decodeFile(path);
    if (img && (img->name[0] || !base.empty()))
        ReportError(path + ": differential images need the image operations, which are not "
                           "available yet; the partial image is shown alone");
    return img;
}

bool imageApplyEffects(Image **img, const int effects[8])
{
    (void)img;
    for (int i = 0; i < 8; ++i) {
        if (effects[i]) {
            ReportError("sprite image effects need the image operations, which are not "
                        "available yet; the image is loaded unchanged");
            break;
        }
    }
    return true;
}

Image *imageResize(const Image *img, int w, int h)
{
    (void)w;
    (void)h;
    Image *copy = nullptr;
    if (!copyImage(&copy, img))
        return nullptr;
    ReportError("image resizing needs the image operations, which are not available yet");
    return copy;
}
