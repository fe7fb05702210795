// saveImage: picks the encoder, applies the layer-info rules and writes the file in one piece.

#include <cstdio>
#include <cstring>

#include "image/image_internal.h"

namespace {

// "PNG: \"%s\" 画像データが空です\n" and "... 画像を保存出来ませんでした\n" per format.
#define IMAGE_EMPTY                                                                                \
    "\"%s\" \x89\xE6\x91\x9C\x83"                                                                  \
    "f\x81[\x83^\x82\xAA\x8B\xF3\x82\xC5\x82\xB7\n"
#define IMAGE_NOT_SAVED                                                                            \
    "\"%s\" \x89\xE6\x91\x9C\x82\xF0\x95\xDB\x91\xB6\x8Fo\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5" \
    "\x82\xB5\x82\xBD\n"

const char *const kFormatNames[4] = {"BMP", "PNG", "JPEG", "TLG"};
const char *const kExtensions[4] = {"bmp", "png", "jpg", "tlg"};

bool writeWholeFile(const char *path, const ByteBuffer &data)
{
    std::FILE *f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data.data, 1, data.size, f) == data.size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(path);
    return ok;
}

} // namespace

bool saveImage(const char *path, Image *image, int32_t format, int32_t depth, int32_t quality,
               int32_t option)
{
    if (format < kImageBmp || format > kImageTlg || !path)
        return false;
    const char *tag = kFormatNames[format];
    if (!image || !image->pixels) {
        imageConsole("%s: " IMAGE_EMPTY, tag, path);
        return false;
    }
    if (depth == 0)
        depth = image->bpp;
    if (depth != 8 && depth != 24 && depth != 32)
        return false;

    const bool withLayer = format != kImageBmp && (image->name[0] != 0 || image->mode != 0);
    if (withLayer) {
        size_t len = std::strlen(image->name);
        if (len >= 4 && image->name[len - 4] == '.')
            std::memcpy(image->name + len - 3, kExtensions[format], 3);
    }

    ByteBuffer out;
    bool ok;
    switch (format) {
    case kImageBmp:
        ok = encodeBmp(image, depth, out);
        break;
    case kImagePng:
        ok = encodePng(image, depth, quality, option != 0, withLayer, out);
        break;
    case kImageJpeg:
        ok = encodeJpeg(image, depth, quality, option, withLayer, out);
        break;
    default:
        ok = encodeTlg(image, depth, quality != 0, withLayer, out);
        if (!ok && quality == 0)
            imageConsole("SaveTLG6: Insufficient memory\n");
        break;
    }
    if (!ok)
        return false;
    if (!writeWholeFile(path, out)) {
        imageConsole("%s: " IMAGE_NOT_SAVED, tag, path);
        return false;
    }
    return true;
}

void imageValidateSaveRequest(ImageSaveRequest &r)
{
    if (r.depth != 0 && r.depth != 8 && r.depth != 24 && r.depth != 32) {
        imageReport("\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x90[\x93x\x82\xC5\x82"
                    "\xB7"); // 対応していない深度です
        r.depth = 0;
    }
    if (r.format == kImagePng) {
        if (r.quality < 0 || r.quality > 9) {
            imageReport("\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x88\xB3\x8Fk\x92"
                        "l\x82\xC5\x82\xB7"); // 対応していない圧縮値です
            r.quality = 9;
        }
        if (r.option < 0 || r.option > 1) {
            imageReport("\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2PNG-OP\x82\xC5\x82"
                        "\xB7"); // 対応していないPNG-OPです
            r.option = 0;
        }
    } else if (r.format == kImageJpeg) {
        if (r.quality < 0 || r.quality > 100) {
            imageReport("\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x95i\x8E\xBF\x92"
                        "l\x82\xC5\x82\xB7"); // 対応していない品質値です
            r.quality = 100;
        }
        if (r.option < 0 || r.option > 2) {
            imageReport("-FMT: \x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2JPEG-OP\x82"
                        "\xC5\x82\xB7"); // -FMT: 対応していないJPEG-OPです
            r.option = 1;
        }
    }
}
