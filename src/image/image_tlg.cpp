// TLG files: a bare TLG5/TLG6 stream, or the TLG0.0 container that wraps one and adds chunks,
// of which "tags" carries the layer info.

#include <cstdio>
#include <cstring>

#include "image/tlg_codec.h"

namespace {

// The decoder is chosen by the leading mark; input shorter than a mark, or carrying neither mark,
// yields null.
Image *decodeStream(const uint8_t *p, size_t size)
{
    if (size < kTlgMarkSize)
        return nullptr;
    if (std::memcmp(p, kTlg5Mark, kTlgMarkSize) == 0)
        return tlg5Decode(p, size);
    if (std::memcmp(p, kTlg6Mark, kTlgMarkSize) == 0)
        return tlg6Decode(p, size);
    return nullptr;
}

// Reads a decimal length followed by `stop`; false when the text is not of that form.
bool readLength(const uint8_t *&p, const uint8_t *end, char stop, size_t &value)
{
    // Digits are added only while the value is at most 100000000 before the step, so the result
    // stays below about 10^9. "12:" gives 12 and leaves p after the colon; no digits, or reaching
    // end before the colon, fails.
    value = 0;
    const uint8_t *start = p;
    while (p < end && *p >= '0' && *p <= '9') {
        if (value > 100000000)
            return false;
        value = value * 10 + size_t(*p++ - '0');
    }
    if (p == start || p == end || *p != stop)
        return false;
    ++p;
    return true;
}

// Entries "keylen:key=valuelen:value," (the last comma optional). Parsing stops at the first
// malformed entry; what was read so far is kept.
void parseTags(Image *image, const uint8_t *p, const uint8_t *end)
{
    while (p < end) {
        size_t keyLen, valueLen;
        // Each length is checked against the bytes left before p moves past the key or value, so a
        // short chunk ends parsing instead of reading beyond end.
        if (!readLength(p, end, ':', keyLen) || keyLen > size_t(end - p))
            return;
        const uint8_t *key = p;
        p += keyLen;
        if (p == end || *p++ != '=')
            return;
        if (!readLength(p, end, ':', valueLen) || valueLen > size_t(end - p))
            return;
        const uint8_t *value = p;
        p += valueLen;
        if (p < end && *p == ',')
            ++p;
        // Only the key's first byte selects the field: 0x01 is the name, and 0x02 to 0x04 set
        // left, top and mode from exactly 4 little-endian bytes. Other keys, and numeric values of
        // any other length, are ignored.
        if (keyLen == 0)
            continue;
        switch (key[0]) {
        case 0x01: {
            // The name is cut to keep room for its terminator, so a value as long as the array or
            // longer keeps sizeof name - 1 bytes.
            size_t n = valueLen < sizeof image->name ? valueLen : sizeof image->name - 1;
            std::memcpy(image->name, value, n);
            image->name[n] = 0;
            break;
        }
        case 0x02:
            if (valueLen == 4)
                image->left = int32_t(rdLe32(value));
            break;
        case 0x03:
            if (valueLen == 4)
                image->top = int32_t(rdLe32(value));
            break;
        case 0x04:
            if (valueLen == 4)
                image->mode = int32_t(rdLe32(value));
            break;
        default:
            break;
        }
    }
}

} // namespace

Image *decodeTlg(const uint8_t *p, size_t size)
{
    if (size < 48)
        return nullptr;
    // Input not starting with the TLG0.0 mark is taken as a bare stream. The container has a
    // 32-bit little-endian stream length at offset 11 and the stream from offset 15.
    if (std::memcmp(p, kTlg0Mark, kTlgMarkSize) != 0)
        return decodeStream(p, size);
    size_t streamSize = rdLe32(p + 11);
    if (streamSize > size - 15)
        return nullptr;
    Image *image = decodeStream(p + 15, streamSize);
    if (!image)
        return nullptr;
    // After the stream come chunks, each a 4-byte name, a 4-byte little-endian size and the data.
    // A truncated header or body frees the image and fails, and chunks not named tags are stepped
    // over.
    size_t pos = 15 + streamSize;
    while (pos < size) {
        if (size - pos < 8) {
            freeImage(&image);
            return nullptr;
        }
        const uint8_t *name = p + pos;
        size_t chunkSize = rdLe32(p + pos + 4);
        pos += 8;
        if (chunkSize > size - pos) {
            freeImage(&image);
            return nullptr;
        }
        if (std::memcmp(name, "tags", 4) == 0)
            parseTags(image, p + pos, p + pos + chunkSize);
        pos += chunkSize;
    }
    return image;
}

bool encodeTlg(const Image *image, int32_t depth, bool tlg6, bool withLayer, ByteBuffer &out)
{
    // A depth of 8 gives one colour, 24 gives three, and any other depth gives four.
    const int colours = depth == 8 ? 1 : depth == 24 ? 3 : 4;
    if (!out.reserve(size_t(image->pixelCount) * 4 + 256))
        return false;
    if (!withLayer)
        return tlg6 ? tlg6Encode(*image, colours, out) : tlg5Encode(*image, colours, out);

    // The stream's length is known only after encoding, so a zero is written here and patched once
    // the stream is in out.
    if (!out.append(kTlg0Mark, kTlgMarkSize) || !out.pushLe32(0))
        return false;
    size_t streamStart = out.size;
    if (!(tlg6 ? tlg6Encode(*image, colours, out) : tlg5Encode(*image, colours, out)))
        return false;
    wrLe32(out.data + kTlgMarkSize, uint32_t(out.size - streamStart));

    ByteBuffer tags;
    // Each numeric tag is an 11-byte entry: "1:", the key byte, "=4:", the value in little-endian
    // order and a comma.
    auto number = [&](int32_t key, int32_t value) {
        uint8_t entry[] = {'1', ':', uint8_t(key), '=', '4', ':', 0, 0, 0, 0, ','};
        wrLe32(entry + 6, uint32_t(value));
        return tags.append(entry, sizeof entry);
    };
    char nameHead[32];
    size_t nameLen = std::strlen(image->name);
    // The name entry comes last and has no trailing comma, which parseTags accepts.
    int headLen = std::snprintf(nameHead, sizeof nameHead, "1:\x01=%zu:", nameLen);
    bool ok = number(2, image->left) && number(3, image->top) && number(4, image->mode) &&
              tags.append(nameHead, size_t(headLen)) && tags.append(image->name, nameLen);
    return ok && out.append("tags", 4) && out.pushLe32(uint32_t(tags.size)) &&
           out.append(tags.data, tags.size);
}
