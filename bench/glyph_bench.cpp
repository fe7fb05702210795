// Glyph rasterisation and the frame cost of a message page.
//
// message/page_cold_400_kanji: lays out a page of 400 distinct kanji at 32 px with the start
// style (edge, anti-aliased) into the text layer with every cached glyph dropped first, so
// each character is rendered by FreeType, edged and composed. Beside it, in the same process,
// freetype/load_char_400_kanji renders the same characters with FreeType alone
// (FT_Load_Char with FT_LOAD_RENDER) from the same font file. message/page_warm_400_kanji lays
// out the same page with every glyph cached.
//
// message/page_frame_400_chars: frames of a fully revealed page of 400 characters with edges
// and 200 ruby characters on the headless renderer; counters give the draw calls of the
// frame with the message layers and of the same frame without them.

#include "base/report.h"
#include "bench_stage.h"
#include "message/glyph_face.h"
#include "message/glyph_layer.h"
#include "platform/platform.h"
#include "render/render.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace {

constexpr char kGothic[] = "\x82l\x82r \x83S\x83V\x83"
                           "b\x83N"; // ＭＳ ゴシック
constexpr int kPageChars = 400;
constexpr int kPixelSize = 32;

// 400 distinct kanji: Shift_JIS codes from the first level of JIS X 0208.
std::vector<int> pageCodes()
{
    std::vector<int> codes;
    for (int code = 0x889F; static_cast<int>(codes.size()) < kPageChars; ++code) {
        int trail = code & 0xFF;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC)
            continue;
        codes.push_back(code);
    }
    return codes;
}

void layOutPage(CString &s, const std::vector<int> &codes)
{
    s.Clear();
    for (size_t i = 0; i < codes.size(); ++i)
        s.SetChar(static_cast<int>(i % 20) * 34, static_cast<int>(i / 20) * 36, codes[i] >> 8,
                  codes[i] & 0xFF);
}

void pageCold(benchmark::State &state)
{
    reportSetEcho(false);
    glyphInit();
    CString &s = glyphTextLayer();
    if (!glyphLayersCreate(kPageChars, 0, kGothic, kPixelSize, 30, false)) {
        state.SkipWithError("no layer");
        return;
    }
    std::vector<int> codes = pageCodes();
    layOutPage(s, codes); // opens the face and sizes it once
    for (auto _ : state) {
        state.PauseTiming();
        s.Clear();
        glyphCacheFlush();
        state.ResumeTiming();
        layOutPage(s, codes);
    }
    state.counters["chars"] = s.count;
    state.counters["cache_misses"] = static_cast<double>(glyphCacheStats().misses);
    glyphShutdown();
}

void pageWarm(benchmark::State &state)
{
    reportSetEcho(false);
    glyphInit();
    CString &s = glyphTextLayer();
    if (!glyphLayersCreate(kPageChars, 0, kGothic, kPixelSize, 30, false)) {
        state.SkipWithError("no layer");
        return;
    }
    std::vector<int> codes = pageCodes();
    layOutPage(s, codes);
    for (auto _ : state)
        layOutPage(s, codes);
    state.counters["chars"] = s.count;
    glyphShutdown();
}

void freetypeAlone(benchmark::State &state)
{
    glyphInit();
    GlyphFace *face = glyphFaceOpen(kGothic);
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    if (!face || FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, face->fileUtf8.c_str(), face->index, &ft) != 0 ||
        FT_Set_Pixel_Sizes(ft, 0, kPixelSize) != 0) {
        state.SkipWithError("no face");
        return;
    }
    std::vector<uint32_t> points;
    for (int code : pageCodes())
        points.push_back(glyphCodePoint(code));
    uint64_t pixels = 0;
    for (auto _ : state)
        for (uint32_t cp : points) {
            FT_Load_Char(ft, cp, FT_LOAD_RENDER);
            pixels += ft->glyph->bitmap.rows;
        }
    benchmark::DoNotOptimize(pixels);
    FT_Done_Face(ft);
    FT_Done_FreeType(library);
    glyphShutdown();
}

constexpr int kStageW = 1280, kStageH = 720;
bool s_layersOn = true;

void messageOnly(StageFrame &frame, bool) { frame.messageLayers = s_layersOn; }

void pageFrame(benchmark::State &state)
{
    reportSetEcho(false);
    if (!benchOpenHeadlessStage(state, kStageW, kStageH))
        return;
    glyphInit();
    glyphLayersCreate(kPageChars, 200, kGothic, 26, 30, false);
    CString &text = glyphTextLayer(), &ruby = glyphRubyLayer();
    std::vector<int> codes = pageCodes();
    for (size_t i = 0; i < codes.size(); ++i)
        text.SetChar(static_cast<int>(i % 40) * 28 + 40, static_cast<int>(i / 40) * 52 + 60,
                     codes[i] >> 8, codes[i] & 0xFF);
    for (int i = 0; i < 200; ++i) {
        ruby.SetChar((i % 80) * 14 + 40, (i / 80) * 52 + 44, 0x82, 0x9F + i % 80);
        ruby.rubyBase.push_back(i * 2);
    }
    text.revealedCount = text.fadeIndex = text.count;
    ruby.revealedCount = ruby.fadeIndex = ruby.count;
    renderSetStageBuilder(messageOnly);
    s_layersOn = false;
    renderFrame(0, 0, 0, 0);
    uint32_t without = renderLastStats().drawCalls;
    s_layersOn = true;
    renderFrame(0, 0, 0, 0); // the first frame with the page uploads its glyphs
    for (auto _ : state) {
        renderFrame(0, 0, 0, 0);
        renderFinish();
    }
    const RenderStats &stats = renderLastStats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["draw_calls_without_page"] = without;
    state.counters["quads"] = stats.quads;
    state.counters["texture_binds"] = stats.textureBinds;
    glyphShutdown();
    renderSetStageBuilder(nullptr);
    renderShutdown();
    platformShutdown();
}

} // namespace

BENCHMARK(freetypeAlone)->Name("freetype/load_char_400_kanji_32px")->Unit(benchmark::kMillisecond);
BENCHMARK(pageCold)->Name("message/page_cold_400_kanji_32px_edge")->Unit(benchmark::kMillisecond);
BENCHMARK(pageWarm)->Name("message/page_warm_400_kanji_32px_edge")->Unit(benchmark::kMillisecond);
BENCHMARK(pageFrame)
    ->Name("message/page_frame_400_chars_edge_ruby")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
