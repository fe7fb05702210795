// saveImage: picks the encoder, applies the layer-info rules and writes the file in one piece.

#include <cstdio>
#include <cstring>

#include "image/image_codecs.h"
#include "image/image_internal.h"
#include "platform/files.h"

bool saveImage(const char *path, Image *image, int32_t format, int32_t depth, int32_t quality,
               int32_t option)
{
    // With no codec, no encoder or no path the call fails without a console message; the later
    // failures print the codec's name and the path.
    const ImageCodec *codec = imageCodecForFormat(format);
    if (!codec || !codec->encode || !path)
        return false;
    const char *tag = codec->name;
    if (!image || !image->pixels) {
        imageConsole("%s: \"%s\" %s\n", tag, path, imagemsg::kDataEmpty);
        return false;
    }
    // A depth of 0 means the image's own bpp; after that only 8, 24 and 32 are accepted.
    if (depth == 0)
        depth = image->bpp;
    if (depth != 8 && depth != 24 && depth != 32)
        return false;

    // The encoder is asked for layer info for any format but kImageBmp, and only when the image
    // has a name or a non-zero mode.
    const bool withLayer = format != kImageBmp && (image->name[0] != 0 || image->mode != 0);
    if (withLayer) {
        size_t len = std::strlen(image->name);
        // A name ending in a dot and three characters gets the codec's extension in place of those
        // three, in the caller's image itself: with "face.bmp" (length 8) the dot is at index 4
        // and bytes 5 to 7 are replaced.
        if (len >= 4 && image->name[len - 4] == '.')
            std::memcpy(image->name + len - 3, codec->extension, 3);
    }

    ByteBuffer out;
    if (!codec->encode(image, depth, quality, option, withLayer, out))
        return false;
    if (!writeFileAtomic(path,
                         std::string_view(reinterpret_cast<const char *>(out.data), out.size))) {
        imageConsole("%s: \"%s\" %s\n", tag, path, imagemsg::kNotSaved);
        return false;
    }
    return true;
}

// Out-of-range values are reported and reset, so depth becomes 0 and the PNG defaults become 9 and
// 0, the JPEG ones 100 and 1; other formats keep their quality and option as given.
void imageValidateSaveRequest(ImageSaveRequest &r)
{
    if (r.depth != 0 && r.depth != 8 && r.depth != 24 && r.depth != 32) {
        imageReport(imagemsg::kBadDepth);
        r.depth = 0;
    }
    if (r.format == kImagePng) {
        if (r.quality < 0 || r.quality > 9) {
            imageReport(imagemsg::kBadCompression);
            r.quality = 9;
        }
        if (r.option < 0 || r.option > 1) {
            imageReport(imagemsg::kBadPngOption);
            r.option = 0;
        }
    } else if (r.format == kImageJpeg) {
        if (r.quality < 0 || r.quality > 100) {
            imageReport(imagemsg::kBadQuality);
            r.quality = 100;
        }
        if (r.option < 0 || r.option > 2) {
            imageReport(imagemsg::kBadJpegOption);
            r.option = 1;
        }
    }
}
