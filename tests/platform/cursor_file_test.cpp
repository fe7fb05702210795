// Cursor files: bitmap and PNG entries, the AND mask, hot spots, animated cursors, and files
// that are cut short or lie about their sizes.

#include "platform/cursor_file.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

namespace {

// Writes the low 16 bits of x, low byte first; for example, 22 becomes the bytes 22, 0. Higher
// bits are dropped.
void put16(std::vector<uint8_t> &v, unsigned x)
{
    v.push_back(x & 255);
    v.push_back((x >> 8) & 255);
}

// Writes all four bytes, low byte first; for example, 40 becomes 40, 0, 0, 0.
void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back((x >> (8 * i)) & 255);
}

// A cursor container around one picture.
std::vector<uint8_t> container(const std::vector<uint8_t> &picture, int w, int h, int hotX,
                               int hotY)
{
    // The container is a 6-byte header (0, type 2, one entry) and then one 16-byte entry. The
    // entry holds a width byte, a height byte, two zero bytes, the hot spot, the picture's size
    // and its offset. A width of 256 or more wraps in the byte cast.
    std::vector<uint8_t> f;
    put16(f, 0);
    put16(f, 2);
    put16(f, 1);
    f.push_back(static_cast<uint8_t>(w));
    f.push_back(static_cast<uint8_t>(h));
    f.push_back(0);
    f.push_back(0);
    put16(f, hotX);
    put16(f, hotY);
    put32(f, static_cast<uint32_t>(picture.size()));
    // The offset is 22 because the 6-byte header plus the one 16-byte entry end there, so the
    // picture follows directly.
    put32(f, 22);
    f.insert(f.end(), picture.begin(), picture.end());
    return f;
}

// Builds a 40-byte bitmap info header. The height field is twice the picture's height, covering
// the colour rows and the AND mask rows the tests append. Compression is 0. Bytes 14 and 32 of the
// header hold the bit count and the colour count, which the broken-file cases patch.
std::vector<uint8_t> dibHeader(int w, int h, int bits, int colours)
{
    std::vector<uint8_t> d;
    put32(d, 40);
    put32(d, static_cast<uint32_t>(w));
    put32(d, static_cast<uint32_t>(h * 2));
    put16(d, 1);
    put16(d, bits);
    put32(d, 0);
    put32(d, 0);
    put32(d, 0);
    put32(d, 0);
    put32(d, static_cast<uint32_t>(colours));
    put32(d, 0);
    return d;
}

TEST(CursorFile, ThirtyTwoBitPictureKeepsItsAlpha)
{
    // 2 x 2, rows bottom-up: bottom row blue (alpha 255) / clear, top row red (alpha 128) / green.
    std::vector<uint8_t> d = dibHeader(2, 2, 32, 0);
    // Each row is two BGRA pixels, 8 bytes, with no padding. The bottom row comes first: opaque
    // blue, then all-zero clear. The top row is red with alpha 128, then opaque green.
    const uint8_t rows[16] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 128, 0, 255, 0, 255};
    d.insert(d.end(), rows, rows + 16);
    // Each 1-bit mask row of 2 pixels is padded to 4 bytes, so two rows take 8 zero bytes.
    for (int i = 0; i < 2; ++i)
        put32(d, 0); // AND mask rows (ignored: the picture has alpha)
    std::vector<uint8_t> file = container(d, 2, 2, 1, 0);
    CursorPicture c;
    std::string error;
    ASSERT_TRUE(platformDecodeCursor(file.data(), file.size(), c, error)) << error;
    EXPECT_EQ(c.width, 2);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.hotX, 1);
    EXPECT_EQ(c.hotY, 0);
    // The decoded pixels are top-down BGRA. Byte 2 is top-left red and byte 3 its alpha. Byte 8
    // starts row 1 (2 pixels × 4 bytes), the bottom-left pixel, and byte 15 is bottom-right alpha.
    EXPECT_EQ(c.bgra[2], 255) << "top-left is red";
    EXPECT_EQ(c.bgra[3], 128);
    EXPECT_EQ(c.bgra[8], 255) << "bottom-left is blue";
    EXPECT_EQ(c.bgra[15], 0) << "bottom-right is clear";
}

TEST(CursorFile, MonochromePictureTakesItsTransparencyFromTheMask)
{
    // 3 x 2, one bit per pixel, palette black and white; the mask clears the middle column.
    std::vector<uint8_t> d = dibHeader(3, 2, 1, 2);
    // Palette entries are 4 bytes each, read as blue, green, red and a zero byte. Index 0 is black
    // and index 1 is white.
    put32(d, 0x000000);
    put32(d, 0xFFFFFF);
    // 1-bit rows are padded to 4 bytes. 0xA0 is 1010 0000, whose first three bits give 101; 0xE0
    // gives 111.
    d.insert(d.end(), {0xA0, 0, 0, 0, 0xE0, 0, 0, 0}); // rows: 101 (bottom), 111 (top)
    d.insert(d.end(), {0x40, 0, 0, 0, 0x40, 0, 0, 0}); // mask: 010 in both rows
    std::vector<uint8_t> file = container(d, 3, 2, 0, 0);
    CursorPicture c;
    std::string error;
    ASSERT_TRUE(platformDecodeCursor(file.data(), file.size(), c, error)) << error;
    // The top row comes first in the output and is 111, all white, so byte 0 (blue) and byte 3
    // (alpha) are 255. Byte 7 is the middle pixel's alpha, cleared by the mask bit 010.
    EXPECT_EQ(c.bgra[0], 255);
    EXPECT_EQ(c.bgra[3], 255);
    EXPECT_EQ(c.bgra[7], 0) << "masked";
    // Index (3 + 1) * 4 is pixel 4: row 1, column 1, the bottom middle. That pixel is palette
    // index 0, so its blue is 0.
    EXPECT_EQ(c.bgra[(3 + 1) * 4], 0) << "bottom row, middle: black";
    // Bottom-right is pixel 5. Its mask bit is 0, so its alpha stays 255.
    EXPECT_EQ(c.bgra[(3 + 2) * 4 + 3], 255);
}

TEST(CursorFile, PngEntriesAndAnimatedCursors)
{
    // Four BGRA pixels; the second has alpha 0 but non-zero colour bytes.
    const uint8_t px[4 * 4] = {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255, 10, 11, 12, 255};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With a null buffer, libpng's simplified writer only reports the needed size. The second call
    // then writes into a buffer of that size.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, px, 0, nullptr));
    std::vector<uint8_t> png(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, px, 0, nullptr));
    std::vector<uint8_t> cur = container(png, 2, 2, 1, 1);
    CursorPicture c;
    std::string error;
    ASSERT_TRUE(platformDecodeCursor(cur.data(), cur.size(), c, error)) << error;
    // Every byte must come back, including the colour of the fully transparent pixel.
    EXPECT_EQ(std::vector<uint8_t>(px, px + 16), c.bgra);
    EXPECT_EQ(c.hotX, 1);

    // RIFF ACON, LIST fram, icon: the first frame.
    std::vector<uint8_t> icon = {'i', 'c', 'o', 'n'};
    // A RIFF chunk is a 4-byte id, a 4-byte little-endian size, then the payload.
    put32(icon, static_cast<uint32_t>(cur.size()));
    icon.insert(icon.end(), cur.begin(), cur.end());
    std::vector<uint8_t> list = {'L', 'I', 'S', 'T'};
    // The LIST size counts its 'fram' type word as well as the icon chunk, hence + 4. RIFF below
    // counts 'ACON' the same way.
    put32(list, static_cast<uint32_t>(icon.size() + 4));
    list.insert(list.end(), {'f', 'r', 'a', 'm'});
    list.insert(list.end(), icon.begin(), icon.end());
    std::vector<uint8_t> ani = {'R', 'I', 'F', 'F'};
    put32(ani, static_cast<uint32_t>(list.size() + 4));
    ani.insert(ani.end(), {'A', 'C', 'O', 'N'});
    ani.insert(ani.end(), list.begin(), list.end());
    // The decoder takes the first icon frame; c is refilled from it.
    ASSERT_TRUE(platformDecodeCursor(ani.data(), ani.size(), c, error)) << error;
    EXPECT_EQ(c.width, 2);
}

TEST(CursorFile, BrokenFilesAreRefused)
{
    // A valid 2 × 2 32-bit picture: 16 zero pixel bytes plus 8 zero mask bytes.
    std::vector<uint8_t> d = dibHeader(2, 2, 32, 0);
    d.resize(d.size() + 16 + 8);
    std::vector<uint8_t> good = container(d, 2, 2, 0, 0);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", {0, 0, 2, 0}},
        {"no entries", {0, 0, 2, 0, 0, 0}},
        {"cut picture", std::vector<uint8_t>(good.begin(), good.end() - 5)},
        {"offset past the end",
         [&] {
             auto v = good;
             // Bytes 18 to 21 of the file hold the entry's offset (6 + 12). Setting the low byte
             // turns 22 into 255, past the file's 86 bytes (22 + 40 + 24).
             v[18] = 0xFF;
             return v;
         }()},
        {"length past the end",
         [&] {
             auto v = good;
             // Byte 17 is the top byte of the size field (bytes 14 to 17), so the size grows by
             // 0x7F000000.
             v[17] = 0x7F;
             return v;
         }()},
        {"24-bit container type",
         [&] {
             auto v = good;
             // Byte 2 is the container type's low byte, changed from 2 to 3.
             v[2] = 3;
             return v;
         }()},
        {"bitmap 2 bits",
         [&] {
             auto v = good;
             // Offset 22 + 14 is the bit count in the bitmap header.
             v[22 + 14] = 2;
             return v;
         }()},
        {"negative width",
         [&] {
             auto v = good;
             // Offset 22 + 7 is the top byte of the width, so 0x80 makes it negative.
             v[22 + 7] = 0x80;
             return v;
         }()},
        {"odd doubled height",
         [&] {
             auto v = good;
             // Offset 22 + 8 is the height's low byte: the doubled height 4 becomes 3.
             v[22 + 8] = 3;
             return v;
         }()},
        {"RIFF without ACON", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"ACON without frames", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'}},
    };
    // Every case must be refused and must also leave a message in error.
    for (const Case &c : cases) {
        CursorPicture pic;
        std::string error;
        EXPECT_FALSE(platformDecodeCursor(c.bytes.data(), c.bytes.size(), pic, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // The unmodified file decodes, so each refusal comes from that case's single change.
    CursorPicture pic;
    std::string error;
    EXPECT_TRUE(platformDecodeCursor(good.data(), good.size(), pic, error)) << error;
}

} // namespace
