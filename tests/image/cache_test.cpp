// The image cache, high-resolution variants, differential images, look-ahead scans and the
// commands, in a temporary game folder of loose files (and one archive).

#include <filesystem>

#include "base/command_decls.h"
#include "image/image_cache.h"
#include "image/image_internal.h"
#include "image_fixtures.h"
#include "resource/archive.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"
#include "support/test_game.h"

using namespace imgtest;

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

std::string pngBytes(const Image *img)
{
    ByteBuffer out;
    EXPECT_TRUE(encodePng(img, img->bpp, 1, false, img->name[0] != 0 || img->mode != 0, out));
    return std::string(reinterpret_cast<char *>(out.data), out.size);
}

// A w x h picture of one colour.
ImagePtr solid(int w, int h, uint32_t colour, int bpp = 24)
{
    ImagePtr img(createImage(w, h, bpp));
    std::fill(img->pixels, img->pixels + img->pixelCount, colour);
    return img;
}

class ImageCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = g_imageSettings;
        g_imageSettings.cacheMaxBytes = 64 * kMiB;
        g_imageSettings.stageScale = 1.0f;
        cacheClear();
        imageCacheReset();
        g_control = ControlState{};
        g_interp = InterpreterState{};
    }
    void TearDown() override
    {
        imageCacheShutdown();
        imageSetWorkerCount(0);
        g_imageSettings = saved_;
        archiveIndexClear();
        g_slots[0].file.clear();
    }
    void put(const std::string &path, const Image *img) { dir_.write(path, pngBytes(img)); }
    void remove(const std::string &path) { std::filesystem::remove(dir_.path() + "/" + path); }
    ImagePtr cached(const std::string &path, bool useCache = true, int *resolution = nullptr)
    {
        return ImagePtr(loadImageCached(path, useCache, true, resolution));
    }

    TempGameDir dir_;
    ImageSettings saved_;
};

ScriptFile scriptOf(const std::string &text)
{
    ScriptFile file;
    tokeniseText(text, file);
    return file;
}

} // namespace

TEST_F(ImageCache, SecondLoadComesFromTheCacheAsAnIndependent32BitCopy)
{
    put("bg/a.png", solid(8, 4, 0xFF112233u).get());
    ImagePtr first = cached("bg/a.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bpp, 24);
    EXPECT_TRUE(imageCacheHas("bg/a.png"));
    EXPECT_EQ(imageCacheBytes(), 8u * 4 * 4);
    remove("bg/a.png"); // the second load must not read the file
    first->pixels[0] = 0;
    ImagePtr second = cached("bg/a.png");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->bpp, 32);
    EXPECT_EQ(second.at(0, 0), 0xFF112233u);
    EXPECT_NE(second.get(), first.get());
    // Bypassing the cache reads the file, which is gone now.
    EXPECT_FALSE(cached("bg/a.png", false));
    // cacheClear forgets it.
    cacheClear();
    EXPECT_EQ(imageCacheCount(), 0u);
    EXPECT_FALSE(cached("bg/a.png"));
}

TEST_F(ImageCache, DisabledCacheDecodesEveryTime)
{
    g_imageSettings.cacheMaxBytes = 0;
    put("a.png", solid(2, 2, 0xFF000000u).get());
    ASSERT_TRUE(cached("a.png"));
    EXPECT_EQ(imageCacheCount(), 0u);
    remove("a.png");
    EXPECT_FALSE(cached("a.png"));
}

TEST_F(ImageCache, LeastRecentlyUsedEntriesAreEvicted)
{
    // 64 x 64 pictures are 16 KiB each; the limit holds three.
    g_imageSettings.cacheMaxBytes = 3 * 16384;
    for (const char *name : {"a.png", "b.png", "c.png", "d.png"})
        put(name, solid(64, 64, 0xFF000000u).get());
    put("big.png", solid(128, 128, 0xFF000000u).get());
    ASSERT_TRUE(cached("a.png") && cached("b.png") && cached("c.png"));
    ASSERT_TRUE(cached("a.png")); // a becomes the most recently used
    ASSERT_TRUE(cached("d.png"));
    EXPECT_TRUE(imageCacheHas("a.png"));
    EXPECT_FALSE(imageCacheHas("b.png"));
    EXPECT_TRUE(imageCacheHas("c.png"));
    EXPECT_TRUE(imageCacheHas("d.png"));
    EXPECT_EQ(imageCacheBytes(), 3u * 16384);
    // One image larger than the limit: everything else goes, and it is still stored.
    ASSERT_TRUE(cached("big.png"));
    EXPECT_EQ(imageCacheCount(), 1u);
    EXPECT_TRUE(imageCacheHas("big.png"));
}

// A file that cannot be decoded (here a truncated JPEG) is reported by path and the game goes
// on; a missing file is left to the resource layer's report.
TEST_F(ImageCache, UndecodableFilesAreReportedByPath)
{
    Bytes jpeg;
    {
        ScratchDir scratch;
        writeFile(scratch.file("in.ppm"),
                  toPnm(makePicture(32, 32, Pattern::Noise, false).get(), false));
        ASSERT_TRUE(
            run("cjpeg -outfile '" + scratch.file("t.jpg") + "' '" + scratch.file("in.ppm") + "'"));
        jpeg = readFile(scratch.file("t.jpg"));
    }
    jpeg.resize(jpeg.size() / 2);
    dir_.write("broken.jpg", std::string(jpeg.begin(), jpeg.end()));
    ::testing::internal::CaptureStderr();
    ImagePtr img = cached("broken.jpg");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(img);
    EXPECT_NE(err.find("broken.jpg を読み込めませんでした"), std::string::npos) << err;
    EXPECT_EQ(imageCacheCount(), 0u);
}

TEST_F(ImageCache, HighResolutionVariant)
{
    put("bg/a.png", solid(4, 4, 0xFF000001u).get());
    put("z/bg/a.png", solid(8, 8, 0xFF000002u).get());
    put("bg/b.png", solid(4, 4, 0xFF000003u).get());
    int resolution = 0;
    ImagePtr normal = cached("bg/a.png", true, &resolution);
    ASSERT_TRUE(normal);
    EXPECT_EQ(resolution, 1);
    EXPECT_EQ(normal->width, 4);
    g_imageSettings.stageScale = 2.0f;
    ImagePtr high = cached("bg/a.png", true, &resolution);
    ASSERT_TRUE(high);
    EXPECT_EQ(resolution, 2);
    EXPECT_EQ(high->width, 8);
    EXPECT_TRUE(imageCacheHas("z/bg/a.png"));
    ImagePtr noVariant = cached("bg/b.png", true, &resolution);
    ASSERT_TRUE(noVariant);
    EXPECT_EQ(resolution, 1);
    // Not allowed by the caller: the plain image.
    ImagePtr plain(loadImageCached("bg/a.png", true, false, &resolution));
    EXPECT_EQ(resolution, 1);
    // With archives in use, only the archive index decides.
    writeArchive(dir_, 0, {{"bg/c.png", pngBytes(solid(4, 4, 0xFF000004u).get())}},
                 PackMode::Plain);
    put("z/bg/c.png", solid(8, 8, 0xFF000005u).get());
    ASSERT_TRUE(loadArchiveIndex());
    ImagePtr archived = cached("bg/c.png", true, &resolution);
    ASSERT_TRUE(archived);
    EXPECT_EQ(resolution, 1);
    EXPECT_EQ(archived.at(0, 0), 0xFF000004u);
}

TEST_F(ImageCache, DifferentialImages)
{
    ImagePtr base = solid(6, 6, 0xFF000000u);
    put("ev/base.png", base.get());
    put("ev/other.png", solid(6, 6, 0xFF0000FFu).get());
    ImagePtr layer = solid(2, 2, 0xFFFFFFFFu, 32);
    std::strcpy(layer->name, "base.png");
    layer->left = 3;
    layer->top = 0x10001; // only the low 16 bits count
    layer->mode = 0;
    put("ev/face.png", layer.get());
    for (auto [baseName, corner] :
         {std::pair{"", 0xFF000000u}, std::pair{"other.png", 0xFF0000FFu}}) {
        Image *img = loadImageCached("ev/face.png", true, true);
        ASSERT_TRUE(img);
        ASSERT_TRUE(composeDifferential("ev/face.png", baseName, &img, true));
        ImagePtr result(img);
        EXPECT_EQ(result->width, 6);
        EXPECT_EQ(result.at(0, 0), corner);
        EXPECT_EQ(result.at(3, 1), 0xFFFFFFFFu);
        EXPECT_EQ(result.at(4, 2), 0xFFFFFFFFu);
        EXPECT_EQ(result.at(5, 3), corner);
    }
    // A plain image is its own result; a missing base fails the load.
    Image *plain = loadImageCached("ev/base.png", true, true);
    ASSERT_TRUE(composeDifferential("ev/base.png", "", &plain, true));
    freeImage(&plain);
    Image *orphan = loadImageCached("ev/face.png", true, true);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(composeDifferential("ev/face.png", "missing.png", &orphan, true));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(orphan, nullptr);
}

TEST_F(ImageCache, AutoSizeRule)
{
    const uint64_t configured = 300 * kMiB;
    EXPECT_EQ(imageCacheAutoLimit(2048 * kMiB, configured), 512 * kMiB);
    EXPECT_EQ(imageCacheAutoLimit(1024 * kMiB + 1, configured), 512 * kMiB);
    EXPECT_EQ(imageCacheAutoLimit(1024 * kMiB, configured), 256 * kMiB);
    EXPECT_EQ(imageCacheAutoLimit(512 * kMiB, configured), 108 * kMiB);
    EXPECT_EQ(imageCacheAutoLimit(256 * kMiB, 100 * kMiB), 0u);
    EXPECT_EQ(imageCacheAutoLimit(256 * kMiB - 1, configured), 0u);
}

// Image rules (a substitution, or the argument text when it does not match), a stop path that
// ends the scan but is always loaded, the purge of what is not upcoming, and layer bases.
TEST_F(ImageCache, LookaheadScanLoadsUpcomingImages)
{
    for (const char *p : {"bg/a.png", "bg/b.png", "bg/c.png", "bg/old.png", "bg/stop.png",
                          "bg/after.png", "ev/base.png"})
        put(p, solid(4, 4, 0xFF000000u).get());
    ImagePtr layer = solid(1, 1, 0xFFFFFFFFu, 32);
    std::strcpy(layer->name, "base.png");
    put("ev/face.png", layer.get());
    ASSERT_TRUE(cached("bg/old.png"));
    lookaheadSetRule("bg", "s/^(\\w+)$/bg\\\\$1.png/", 0);
    lookaheadSetRule("ev", "s/^\\d+,//", 0);
    lookaheadStop("bg/stop.png");
    lookaheadStop("bg\\stop.png"); // never matches: the scan compares normalised paths
    const ScriptFile file = scriptOf("bg a\n"
                                     "*label\n"
                                     "\n"
                                     "text line\n"
                                     "ev 3,ev/face.png\n"
                                     "bg bg/b.png\n" // no match: the argument text itself
                                     "print 1\n"
                                     "bg stop\n"
                                     "bg c\n");
    for (int workers : {1, 2}) {
        cacheClear();
        ASSERT_TRUE(cached("bg/old.png"));
        imageSetWorkerCount(workers);
        lookaheadScanLines(file, 0, 0);
        for (const char *p : {"bg/a.png", "bg/b.png", "ev/face.png", "ev/base.png", "bg/stop.png"})
            EXPECT_TRUE(imageCacheHas(p)) << p << " workers " << workers;
        EXPECT_FALSE(imageCacheHas("bg/c.png"));   // after the stop path
        EXPECT_FALSE(imageCacheHas("bg/old.png")); // purged
    }
}

// Standing-image rules remember the path; speaker lines whose voice number modulo 300 is below
// 100 switch its M or L size letter to S; a short argument text forgets it.
TEST_F(ImageCache, StandingImagesAndSpeakerLines)
{
    for (const char *p : {"fg/ab_cM.png", "fg/ab_SS.png", "fg/xy_zL.png", "fg/xy_SS.png"})
        put(p, solid(2, 2, 0xFF000000u).get());
    lookaheadSetRule("st", "s/^\\d+,//", 1);
    struct Case {
        std::string script;
        std::vector<const char *> loaded, notLoaded;
    };
    const std::string speaker012 = "\x81\x79name,v012abc\x81\x7A text\n"; // 【name,v012abc】
    const std::string speaker150 = "\x81\x79name,v150abc\x81\x7A text\n";
    const std::string speaker305 = "\x81\x79name,v305abc,x\x81\x7A text\n";
    const Case cases[] = {
        {"st 1,fg/ab_cM.png\n" + speaker012, {"fg/ab_cM.png", "fg/ab_SS.png"}, {}},
        {"st 1,fg/ab_cM.png\n" + speaker150, {"fg/ab_cM.png"}, {"fg/ab_SS.png"}},
        {"st 1,fg/xy_zL.png\n" + speaker305, {"fg/xy_zL.png", "fg/xy_SS.png"}, {}},
        {"st 1,fg/ab_cM.png\nst 2,x\n" + speaker012, {"fg/ab_cM.png"}, {"fg/ab_SS.png"}},
    };
    for (const Case &c : cases) {
        cacheClear();
        lookaheadScanLines(scriptOf(c.script), 0, 0);
        for (const char *p : c.loaded)
            EXPECT_TRUE(imageCacheHas(p)) << p << " in " << c.script;
        for (const char *p : c.notLoaded)
            EXPECT_FALSE(imageCacheHas(p)) << p << " in " << c.script;
    }
}

TEST_F(ImageCache, NextVoice)
{
    const std::string voiced = "\x81\x79name,k012_0003\x81\x7A text\n";
    struct Case {
        std::string script;
        std::string voice;
    };
    const Case cases[] = {
        {"print 1\n*label\n\n" + voiced, "vo/012/k012_0003.ogg"},
        {"\x82\xA0 narration\n" + voiced, ""}, // stops at the first other text line
        {"\x81\x79name\x81\x7A no voice\n" + voiced, "vo/012/k012_0003.ogg"},
        {"\x81\x79name,k100_0001,extra\x81\x7A\n", "vo/100/k100_0001.ogg"},
        {"print 1\n", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lookaheadNextVoice(scriptOf(c.script), 0), c.voice) << c.script;
}

namespace {

std::string s_preloaded;
void recordPreload(const std::string &path) { s_preloaded = path; }

void runCommand(CommandBody body, const char *args)
{
    runNative(body, args, static_cast<int>(std::strlen(args)));
}

} // namespace

// The commands, through the native front end, against the interpreter's current script, and
// the transition hook with a background scan.
TEST_F(ImageCache, CommandsAndTransitionHook)
{
    switchToNative();
    put("bg/a.png", solid(2, 2, 0xFF000000u).get());
    put("bg/b.png", solid(2, 2, 0xFF000000u).get());
    tokeniseText("lookahead\nbg a\n\x81\x79n,v001x\x81\x7A\nbg b\n", g_slots[0].file);
    g_interp.currentSlot = 0;
    g_interp.currentLine = 0;
    runCommand(cmd_lookahead_set, "\"bg\", \"s#^([a-z]+)$#bg/$1.png#\", 0");
    runCommand(cmd_lookahead, "");
    EXPECT_TRUE(imageCacheHas("bg/a.png"));
    EXPECT_TRUE(imageCacheHas("bg/b.png"));
    runCommand(cmd_cacheClear, "");
    EXPECT_EQ(imageCacheCount(), 0u);
    g_imageHooks.soundPreload = recordPreload;
    runCommand(cmd_lookahead2, "");
    g_imageHooks.soundPreload = nullptr;
    EXPECT_EQ(s_preloaded, "vo/001/v001x.ogg");
    // Jump mode turns lookahead off; lookahead_stop paths are loaded by every scan.
    g_control.fastForwardMode = 4;
    runCommand(cmd_lookahead, "");
    EXPECT_EQ(imageCacheCount(), 0u);
    g_control.fastForwardMode = 0;
    runCommand(cmd_lookahead_stop, "\"bg/b.png\"");
    for (int workers : {1, 2}) {
        cacheClear();
        imageSetWorkerCount(workers);
        startLookAhead(50);
        finishLookAhead();
        EXPECT_TRUE(imageCacheHas("bg/a.png")) << workers;
        EXPECT_TRUE(imageCacheHas("bg/b.png")) << workers;
    }
    // The stop path ends the scan at "bg b": a scan from there on loads only it.
    cacheClear();
    g_interp.currentLine = 2;
    runCommand(cmd_lookahead, "");
    EXPECT_FALSE(imageCacheHas("bg/a.png"));
    EXPECT_TRUE(imageCacheHas("bg/b.png"));
}

// A header stating a picture larger than the largest texture holds is refused before any
// pixel is allocated or decoded, and the report names the file and the stated size.
TEST_F(ImageCache, OversizedPicturesAreRefusedBeforeDecoding)
{
    PngSpec huge;
    huge.width = huge.height = 20000;
    huge.colourType = 6; // a valid header and a tiny IDAT: 1.5 GB of pixels if decoded
    const Bytes png = writePng(huge);
    ASSERT_LT(png.size(), 100u);
    EXPECT_FALSE(load(png));
    dir_.write("huge.png", std::string(png.begin(), png.end()));
    ::testing::internal::CaptureStderr();
    ImagePtr img = cached("huge.png");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(img);
    EXPECT_NE(err.find("huge.png は大きすぎるため読み込めませんでした (20000x20000)"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find(" を読み込めませんでした"), std::string::npos) << err; // one report
}

// Every format goes through the same check, tied to the renderer's largest texture: 80 x 60
// pixels pass with the default limit and are refused when textures hold only 64 x 64.
TEST_F(ImageCache, TheSizeLimitFollowsTheLargestTextureForEveryFormat)
{
    ImagePtr src = makePicture(80, 60, Pattern::Gradient, false);
    auto encoded = [&](int format) {
        ByteBuffer out;
        bool ok = false;
        switch (format) {
        case 0:
            ok = encodePng(src.get(), 24, 1, false, false, out);
            break;
        case 1:
            ok = encodeJpeg(src.get(), 24, 90, 0, false, out);
            break;
        case 2:
            ok = encodeBmp(src.get(), 24, out);
            break;
        case 3:
            ok = encodeTlg(src.get(), 24, false, false, out);
            break;
        case 4:
            ok = encodeTlg(src.get(), 24, true, false, out);
            break;
        default: { // TGA, uncompressed 24-bit, bottom-up
            const uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 80, 0, 60, 0, 24, 0};
            ok = out.append(head, sizeof head);
            for (int i = 0; ok && i < src->pixelCount; ++i)
                ok = out.append(&src->pixels[i], 3);
        }
        }
        EXPECT_TRUE(ok) << format;
        return std::string(reinterpret_cast<char *>(out.data), out.size);
    };
    const char *const names[] = {"p.png", "p.jpg", "p.bmp", "p5.tlg", "p6.tlg", "p.tga"};
    for (int format = 0; format < 6; ++format) {
        const std::string bytes = encoded(format);
        dir_.write(names[format], bytes);
        g_imageSettings.maxTextureSize = 0;
        ImagePtr fits(imageLoadUncached(names[format], true));
        EXPECT_TRUE(fits) << names[format];
        g_imageSettings.maxTextureSize = 64;
        EXPECT_FALSE(ImagePtr(loadImage(bytes.data(), bytes.size()))) << names[format];
        if (format == 1) { // the JPEG entry point plug-ins call directly keeps the limit too
            EXPECT_FALSE(ImagePtr(loadJpegImage(bytes.data(), bytes.size())));
            std::string noStart = bytes;
            noStart[1] = '\x32';
            g_imageSettings.maxTextureSize = 0;
            EXPECT_FALSE(ImagePtr(loadJpegImage(noStart.data(), noStart.size())));
            g_imageSettings.maxTextureSize = 64;
        }
        ::testing::internal::CaptureStderr();
        ImagePtr refused(imageLoadUncached(names[format], true));
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(refused) << names[format];
        EXPECT_NE(
            err.find(std::string(names[format]) + " は大きすぎるため読み込めませんでした (80x60)"),
            std::string::npos)
            << err;
    }
}
