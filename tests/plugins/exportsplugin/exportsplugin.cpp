// A plug-in that reaches every function and variable the executable exports for plug-ins. It
// refers to all of them, so it does not load at all when one is missing (the loader resolves
// every symbol at load time), and it gives the scripts functions that use each family:
//   Lua:      pluginHashes, pluginNumbers, pluginEncodings, pluginMath, pluginFile,
//             pluginImages(path), pluginStage, pluginSound(path), pluginDraw(sprite),
//             pluginDeviceLog
//   Squirrel: sqPluginAdd(a, b), class PluginCounter { twice(n) }, const PLUGIN_CONST
// Lua and Squirrel functions are registered when the plug-in is loaded, so the script creates
// both states first.

#include "audio/sound_exports.h"
#include "base/codepage.h"
#include "base/command_context.h"
#include "base/fastmath.h"
#include "base/hash.h"
#include "base/numtext.h"
#include "base/report.h"
#include "bridge/lua_host.h"
#include "bridge/squirrel_host.h"
#include "image/image.h"
#include "image/image_ops.h"
#include "render/draw_list.h"
#include "resource/archive.h"
#include "shell/plugin_exports.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Built up by DeviceLost and DeviceReset and returned to Lua by pluginDeviceLog. Nothing here ever
// clears it.
std::string s_deviceLog;

std::string hex(const void *data, size_t size)
{
    // Two upper-case digits per byte, high nibble first; the bytes 0x8A, 0x61 give "8A61".
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[p[i] >> 4];
        out += kDigits[p[i] & 15];
    }
    return out;
}

// A short fingerprint of an image: size, bpp and the CRC-32 of its pixels.
std::string fingerprint(const Image *image)
{
    if (!image)
        return "null";
    char line[64];
    // The CRC covers pixelCount * 4 bytes of pixels, whatever bpp says.
    std::snprintf(line, sizeof line, "%dx%d/%d:%08X", image->width, image->height, image->bpp,
                  crc32_hash2(image->pixels, static_cast<uint32_t>(image->pixelCount * 4)));
    return line;
}

int pluginHashes(lua_State *L)
{
    char a[40], b[40];
    // The buffers are reused safely because each result is appended to out before the next call
    // writes into them.
    std::string out = itoa16(crc32_hash("if"), a);
    out += " ";
    // Only the first 2 bytes, "if", are hashed: the same text as the call above. Likewise, 12
    // bytes of "script/0.txtx" are "script/0.txt".
    out += itoa16(crc32_hash2("ifx", 2), b);
    out += " ";
    out += ulltoa16(crc64_hash("script/0.txt"), a);
    out += " ";
    out += ulltoa16(crc64_hash2("script/0.txtx", 12), b);
    lua_pushstring(L, out.c_str());
    return 1;
}

int pluginNumbers(lua_State *L)
{
    char buffer[64];
    std::string out;
    // Appends each value followed by a comma. The shared buffer can be reused because out copies
    // the text at once.
    auto add = [&](const char *text) {
        out += text;
        out += ",";
    };
    add(itoa10(-1234, buffer));
    add(itoa16(0xBEEFu, buffer));
    add(itoa32(1024u, buffer));
    add(lltoa10(-9876543210LL, buffer));
    add(ulltoa10(18446744073709551615ULL, buffer));
    add(ulltoa16(0xFEDCBA9876543210ULL, buffer));
    add(ulltoa32(33ULL, buffer));
    add(ultoa10(4000000000u, buffer));
    add(ttoa10(42u, buffer));
    add(ftoa10(1.5f, buffer));
    add(dtoa10(-0.25, buffer));
    // The result has three groups split by '|': numbers written into a caller buffer, numbers
    // returned as strings, and text parsed back into numbers.
    out += "|";
    for (const std::string &s : {itos10(-7), itos16(255u), itos32(32u), lltos10(-5000000000LL),
                                 ulltos10(7ULL), ulltos16(4096ULL), ulltos32(31ULL),
                                 ultos10(3000000000u), ttos10(9u), ftos10(0.5f), dtos10(2.25)})
        add(s.c_str());
    out += "|";
    // The casts make each argument match its %lld or %llu conversion. snprintf cuts anything past
    // the 64 bytes.
    std::snprintf(buffer, sizeof buffer, "%d,%u,%u,%lld,%d,%lld,%llu,%llu,%g,%g,", atoi10(" -12"),
                  atoi16("ff"), atoi32("10"), static_cast<long long>(atoll10("-5000000000")),
                  atoul10("77"), static_cast<long long>(atoull10("123")),
                  static_cast<unsigned long long>(atoull16("100")),
                  static_cast<unsigned long long>(atoull32("V")),
                  static_cast<double>(atof10("1.25")), atod10("-3.5"));
    out += buffer;
    std::snprintf(buffer, sizeof buffer, "%d,%u,%u,%lld,%d,%lld,%llu,%llu,%g,%g", stoi10("-34"),
                  stoi16("1A"), stoi32("11"), static_cast<long long>(stoll10("-6000000000")),
                  stoul10("78"), static_cast<long long>(stoull10("124")),
                  static_cast<unsigned long long>(stoull16("FF")),
                  static_cast<unsigned long long>(stoull32("10")),
                  static_cast<double>(stof10("0.75")), stod10("8.125"));
    out += buffer;
    lua_pushstring(L, out.c_str());
    return 1;
}

// "漢a" through every conversion: the bytes each one gives, in hex.
int pluginEncodings(lua_State *L)
{
    const char sjis[] = "\x8A\xBF\x61";
    std::string out;
    uint32_t n = 3;
    // Each conversion takes the input length in its count and leaves a value that the next line
    // uses as the result's length. For that reason a fresh count is copied from n or m before each
    // call.
    char *utf8 = sjis_to_utf8(sjis, n);
    out += hex(utf8, n) + " ";
    uint32_t m = n;
    uint16_t *utf16 = utf8_to_utf16(utf8, m);
    out += hex(utf16, m) + " ";
    uint32_t k = m;
    char *back = utf16_to_sjis(utf16, k);
    out += hex(back, k) + " ";
    uint32_t j = m;
    char *again = utf16_to_utf8(utf16, j);
    out += hex(again, j) + " ";
    uint32_t i = n;
    char *sjis2 = utf8_to_sjis(utf8, i);
    out += hex(sjis2, i) + " ";
    uint32_t h = 3;
    uint16_t *wide = sjis_to_utf16(sjis, h);
    out += hex(wide, h) + " ";
    // The in-place conversion works inside a 16-byte buffer. Only a return equal to inPlace is
    // printed as hex; anything else prints "null".
    char inPlace[16] = "\x8A\xBF\x61";
    uint32_t g = 3;
    char *done = sjis_to_utf8_s(inPlace, g, sizeof inPlace);
    out += done == inPlace ? hex(inPlace, g) : "null";
    // The six allocated results are freed here; inPlace is a local array and is not freed.
    for (void *block :
         {static_cast<void *>(utf8), static_cast<void *>(utf16), static_cast<void *>(back),
          static_cast<void *>(again), static_cast<void *>(sjis2), static_cast<void *>(wide)})
        freeMemory(block);
    lua_pushstring(L, out.c_str());
    return 1;
}

int pluginMath(lua_State *L)
{
    float angle = 0.5f, x = 16.0f, sine = 0, cosine = 0;
    sincos_simd(&sine, &cosine, &angle);
    char src[8] = "copyme", dst[8] = {};
    // 7 bytes cover "copyme" and its terminator, so dst prints as a string.
    memcpy_simd(dst, src, 7);
    char line[160];
    std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.3f %.3f %.3f %.4f %s",
                  static_cast<double>(sin_simd(&angle)), static_cast<double>(cos_simd(&angle)),
                  static_cast<double>(sine), static_cast<double>(cosine),
                  static_cast<double>(sqrt_simd(&x)), static_cast<double>(rsqrt_simd(&x)),
                  static_cast<double>(atan2_fast(1, 1)), dst);
    lua_pushstring(L, line);
    return 1;
}

// The size of a resource read with the caller's buffer, then with the shared buffer.
int pluginFile(lua_State *L)
{
    const char *path = luaL_checkstring(L, 1);
    void *buffer = nullptr;
    uint32_t size = 0, capacity = 0;
    // With a null buffer and zero capacity, loadFile chooses the buffer, which is freed below.
    bool ok = loadFile(path, &buffer, &size, &capacity);
    void **shared = nullptr;
    uint32_t *sharedCapacity = nullptr;
    // The second read goes into the executable's shared buffer and capacity. It is not freed here,
    // and ok2 is false if either pointer is null.
    getFileMemory(&shared, &sharedCapacity);
    uint32_t sharedSize = 0;
    bool ok2 = shared && sharedCapacity && loadFile(path, shared, &sharedSize, sharedCapacity);
    char line[64];
    std::snprintf(line, sizeof line, "%d:%u %d:%u", ok, size, ok2, sharedSize);
    freeMemory(buffer);
    lua_pushstring(L, line);
    return 1;
}

// Decodes a picture and runs every image operation on copies of it; each result's fingerprint.
int pluginImages(lua_State *L)
{
    const char *path = luaL_checkstring(L, 1);
    // The second argument is where the PNG round trip is saved. A failed read of the first path
    // returns "no file".
    const char *savePath = luaL_checkstring(L, 2);
    void *bytes = nullptr;
    uint32_t size = 0, capacity = 0;
    if (!loadFile(path, &bytes, &size, &capacity)) {
        lua_pushstring(L, "no file");
        return 1;
    }
    std::string out;
    int32_t w = 0, h = 0, bits = 0;
    // Header values go first. The image is then decoded twice: by loadImage, and into an image
    // made from the header's size by loadImageData. The second gets an "=" prefix, or " no data"
    // on failure.
    loadHeader(bytes, size, &w, &h, &bits);
    out += std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits) + " ";
    Image *source = loadImage(bytes, size);
    Image *direct = createImage(w, h, 32);
    bool data = direct && loadImageData(direct, bytes, size);
    out += fingerprint(source) + (data ? " =" + fingerprint(direct) : " no data") + "\n";
    freeMemory(bytes);
    // Each operation works on its own copy of the source, so no result depends on an earlier one.
    auto fresh = [&]() {
        Image *copy = nullptr;
        copyImage(&copy, source);
        return copy;
    };
    auto line = [&](const char *name, int result, Image *image) {
        out += std::string(name) + " " + std::to_string(result) + " " + fingerprint(image) + "\n";
    };
    struct InPlace {
        const char *name;
        int (*run)(Image *);
    };
    const InPlace inPlace[] = {
        {"negaposi", [](Image *i) { return negaposiImage(i); }},
        {"grayscal", [](Image *i) { return grayscalImage(i); }},
        {"bc", [](Image *i) { return bcImage(i, 20, 10); }},
        {"color", [](Image *i) { return colorImage(i, 120, 100, 80); }},
        {"hsl", [](Image *i) { return hslImage(i, 90, 0, 0); }},
        {"col", [](Image *i) { return colImage(i, 0xFF8000u, 0, 255); }},
        {"blur", [](Image *i) { return blurImage(i, 1, 1); }},
        {"mosaic", [](Image *i) { return mosaicImage(i, 4, 4); }},
        {"erase", [](Image *i) { return eraseImage(i, 0, 0, 4, 4); }},
        {"color2color", [](Image *i) { return color2colorImage(i, 0, 0xFF00FF00u, 1); }},
        {"durty", [](Image *i) { return DurtyTransparency(i, 1); }},
    };
    for (const InPlace &op : inPlace) {
        Image *copy = fresh();
        // Prints the operation's return value and the fingerprint of the copy it changed.
        line(op.name, op.run(copy), copy);
        freeImage(&copy);
    }
    struct Holder {
        const char *name;
        int (*run)(Image **, const Image *);
    };
    // These write their result into *o. The "2" variants first copy the source into *o and then
    // work on it; -9 marks a failed copy.
    const Holder holders[] = {
        {"flipH", [](Image **o, const Image *s) { return flipHorizontalImage(o, s); }},
        {"flipV", [](Image **o, const Image *s) { return flipVerticalImage(o, s); }},
        {"flipH2",
         [](Image **o, const Image *s) { return copyImage(o, s) ? flipHorizontalImage2(o) : -9; }},
        {"flipV2",
         [](Image **o, const Image *s) { return copyImage(o, s) ? flipVerticalImage2(o) : -9; }},
        {"rotate", [](Image **o, const Image *s) { return rotateImage(o, s, 90, 1, 0); }},
        {"rotate2",
         [](Image **o, const Image *s) {
             return copyImage(o, s) ? rotateImage2(o, 180, 1, 0) : -9;
         }},
        {"resize", [](Image **o, const Image *s) { return resizeImage(o, s, 50, 50, 0, 0, 0); }},
        {"resize2",
         [](Image **o, const Image *s) {
             return copyImage(o, s) ? resizeImage2(o, 2, 2, 2, 0, 0) : -9;
         }},
        {"clipping", [](Image **o, const Image *s) { return clippingImage(o, s, 2, 2, 8, 6); }},
        {"clipping2",
         [](Image **o, const Image *s) {
             return copyImage(o, s) ? clippingImage2(o, 4, 0, 4, 4) : -9;
         }},
        {"trimming", [](Image **o, const Image *s) { return trimmingImage(o, s, 15, 0, 0); }},
        {"trimming2",
         [](Image **o, const Image *s) {
             return copyImage(o, s) ? trimmingImage2(o, 3, 0, 0) : -9;
         }},
        {"composite",
         [](Image **o, const Image *s) {
             return copyImage(o, s) ? compositeImage(o, s, 0, 4, 4, 1) : -9;
         }},
        {"blend",
         [](Image **o, const Image *s) {
             return copyImage(o, s) ? blendImage(o, s, 0, 2, 0, 128, 0) : -9;
         }},
    };
    for (const Holder &op : holders) {
        Image *result = nullptr;
        line(op.name, op.run(&result, source), result);
        freeImage(&result);
    }
    // The second copy has a 2 × 2 block erased at 3, 3. Its difference from the untouched copy is
    // written into before.
    Image *before = fresh();
    Image *after = fresh();
    eraseImage(after, 3, 3, 2, 2);
    line("difference", differenceImage(&before, after, 0, 1), before);
    freeImage(&before);
    freeImage(&after);
    // Saved and read back: the same pixels.
    bool saved = saveImage(savePath, source, kImagePng, 32, 6, 0);
    void *again = nullptr;
    uint32_t againSize = 0, againCapacity = 0;
    Image *reread = saved && loadFile(savePath, &again, &againSize, &againCapacity)
                        ? loadImage(again, againSize)
                        : nullptr;
    out += std::string("saved ") + (saved ? "1 " : "0 ") + fingerprint(reread);
    freeMemory(again);
    freeImage(&reread);
    freeImage(&direct);
    freeImage(&source);
    lua_pushstring(L, out.c_str());
    return 1;
}

int pluginStage(lua_State *L)
{
    int x = 40, y = 30;
    // The position starts at 40, 30 and is converted in place. getCursorPos then receives the
    // converted values, and both pairs are printed.
    getDisplayPos(&x, &y);
    int bx = x, by = y;
    getCursorPos(&bx, &by);
    char line[96];
    std::snprintf(line, sizeof line, "%dx%d key%d display(40,30)=%d,%d back=%d,%d",
                  getScreenWidth(), getScreenHeight(), getPushKey(16), x, y, bx, by);
    lua_pushstring(L, line);
    return 1;
}

int pluginSound(lua_State *L)
{
    const char *path = luaL_checkstring(L, 1);
    std::string out;
    // The getters are listed in kind order 0 to 7, matching getVolumeMute's kind argument.
    // "(differs)" marks a kind where the two reads disagree; the -1 seeds show values never
    // written.
    void (*const getters[])(int32_t *, int32_t *) = {getSoundFlag, getSoundMaster, getSoundMovie,
                                                     getSoundBgm,  getSoundSe,     getSoundSysSe,
                                                     getSoundVo,   getSoundSysVo};
    for (int kind = 0; kind < 8; ++kind) {
        int32_t volume = -1, on = -1, volume2 = -1, on2 = -1;
        getters[kind](&volume, &on);
        getVolumeMute(kind, &volume2, &on2);
        out += std::to_string(volume) + "/" + std::to_string(on) +
               (volume == volume2 && on == on2 ? " " : "(differs) ");
    }
    out += getDirectSound() ? "device " : "no-device ";
    // Plays path on channel 3, then prints its status and the results of stopping channel 3 and
    // channel 99.
    out += std::to_string(sd(3, path, 0, 0, 100, 0, 0, 0)) + " ";
    out += std::to_string(sd_status(3)) + " ";
    out += std::to_string(sd_stop(3, 0, 0)) + " " + std::to_string(sd_stop(99, 0, 0));
    lua_pushstring(L, out.c_str());
    return 1;
}

// Paints sprite n's first tile. Mode 2 (writeTexture2): a blue picture with a yellow square in
// the middle. Mode 3 (writeTexture3): only the yellow square's rectangle of that picture, as
// one tile, so the rest of the texture becomes transparent.
int pluginDraw(lua_State *L)
{
    int sprite = static_cast<int>(luaL_checkinteger(L, 1));
    int mode = static_cast<int>(luaL_checkinteger(L, 2));
    void *api = nullptr, *deviceRecord = nullptr;
    getDirect3D9(&api, &deviceRecord);
    auto *device = static_cast<PluginRenderDevice *>(deviceRecord);
    uint32_t texture = 0;
    int tw = 0, th = 0, iw = 0, ih = 0;
    // The record's size must cover PluginRenderDevice before any of its function pointers are
    // called.
    if (!api || !device || device->size < sizeof(PluginRenderDevice) ||
        !device->spriteTexture(sprite, 0, &texture, &tw, &th, &iw, &ih)) {
        lua_pushstring(L, "no texture");
        return 1;
    }
    std::string pixels(static_cast<size_t>(iw) * ih * 4, '\0');
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) {
            // The yellow square covers the middle half on each axis; with iw = 8 that is x from 2
            // to 5.
            bool square = x >= iw / 4 && x < iw * 3 / 4 && y >= ih / 4 && y < ih * 3 / 4;
            unsigned char *p = reinterpret_cast<unsigned char *>(&pixels[(y * iw + x) * 4]);
            p[0] = square ? 0 : 200;  // B
            p[1] = square ? 220 : 40; // G
            p[2] = square ? 240 : 30; // R
            p[3] = 255;
        }
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(pixels.data());
    // Mode 3 writes the rectangle that starts at iw/4, ih/4 and is iw/2 × ih/2, exactly the
    // square, with a row pitch of iw * 4. Any other mode writes the whole picture.
    bool ok = mode == 3
                  ? writeTexture3(texture, bytes, iw * 4, iw / 4, ih / 4, iw / 2, ih / 2, tw, th)
                  : writeTexture2(texture, bytes, iw * 4, 0, iw, ih, tw, th);
    // A redraw is requested even when the write failed. The line reports ok and whether
    // glGetString resolves.
    device->requestRedraw();
    char line[96];
    std::snprintf(line, sizeof line, "drew %dx%d in %dx%d: %d gl%d", iw, ih, tw, th, ok,
                  device->glProcAddress("glGetString") != nullptr);
    lua_pushstring(L, line);
    return 1;
}

int pluginDeviceLog(lua_State *L)
{
    lua_pushstring(L, s_deviceLog.c_str());
    return 1;
}

SQInteger sqPluginAdd(HSQUIRRELVM v)
{
    // Stack slot 1 is the call's environment, so the two arguments are slots 2 and 3. A failed
    // read leaves 0.
    SQInteger a = 0, b = 0;
    sq_getinteger(v, 2, &a);
    sq_getinteger(v, 3, &b);
    sq_pushinteger(v, a + b);
    return 1;
}

SQInteger sqCounterTwice(HSQUIRRELVM v)
{
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    sq_pushinteger(v, n * 2);
    return 1;
}

// nparams 2 with mask ".i" means any self plus one integer. The all-null entry ends the table.
const SQRegFunction kCounterMembers[] = {{"twice", sqCounterTwice, 2, ".i"},
                                         {nullptr, nullptr, 0, nullptr}};

const char *languageName()
{
    // Any language not listed is reported as "plain".
    switch (g_ctx.language) {
    case ContextLanguage::Lua:
        return "lua";
    case ContextLanguage::Squirrel:
        return "squirrel";
    case ContextLanguage::Script:
        return "script";
    default:
        return "plain";
    }
}

// Runs when the library is loaded. It registers only into the Lua and Squirrel states that already
// exist then; one that is missing is skipped.
__attribute__((constructor)) void registerFunctions()
{
    lua_State *L = nullptr;
    getVMLua(&L);
    if (L) {
        lua_register(L, "pluginHashes", pluginHashes);
        lua_register(L, "pluginNumbers", pluginNumbers);
        lua_register(L, "pluginEncodings", pluginEncodings);
        lua_register(L, "pluginMath", pluginMath);
        lua_register(L, "pluginFile", pluginFile);
        lua_register(L, "pluginImages", pluginImages);
        lua_register(L, "pluginStage", pluginStage);
        lua_register(L, "pluginSound", pluginSound);
        lua_register(L, "pluginDraw", pluginDraw);
        lua_register(L, "pluginDeviceLog", pluginDeviceLog);
    }
    HSQUIRRELVM vm = nullptr;
    getVMSquirrel(&vm);
    if (vm) {
        sq_register_func(vm, "sqPluginAdd", sqPluginAdd);
        sq_register_class(vm, "PluginCounter", kCounterMembers);
        sq_const_int(vm, "PLUGIN_CONST", 1234);
    }
}

} // namespace

// C linkage and default visibility keep these two names exported unmangled.
extern "C" __attribute__((visibility("default"))) void DeviceLost();
extern "C" __attribute__((visibility("default"))) void DeviceReset();

// Each call is logged with the language whose context is current. At the end of the run no
// script can ask any more, so the last one goes to standard output directly.
void DeviceLost()
{
    // Also printed and flushed at once, so the line reaches standard output even if the process
    // ends straight after.
    s_deviceLog += std::string("lost(") + languageName() + ") ";
    std::printf("exportsplugin: DeviceLost (%s)\n", languageName());
    std::fflush(stdout);
}

// Only logged, with the language of the current context.
void DeviceReset() { s_deviceLog += std::string("reset(") + languageName() + ") "; }
