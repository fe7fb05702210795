// Glyph layers drawn by the renderer on a headless GL context: a page of every edge mode, both
// rasterisers and the gradient compared with a golden picture, the frame's message-layer pass,
// and the batching that keeps a full page to one draw call per layer.

#include "base/report.h"
#include "image/image.h"
#include "message/glyph_layer.h"
#include "render/render_fixture.h"
#include "support/golden.h"
#include "support/test_game.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr char kGothic[] = "\x82l\x82r \x83S\x83V\x83"
                           "b\x83N"; // ＭＳ ゴシック
// 永あ漢字Ag。
constexpr char kSample[] = "\x89i\x82\xA0\x8A\xBF\x8E\x9A"
                           "Ag\x81\x42";

// Lays out Shift_JIS text on a layer from (x, y), full-width characters `size` apart.
void layOut(CString &s, const char *text, int x, int y, int size)
{
    auto t = reinterpret_cast<const unsigned char *>(text);
    for (int i = 0; t[i];) {
        bool wide = t[i] >= 0x81 && t[i + 1];
        s.SetChar(x, y, wide ? t[i] : 0, wide ? t[i + 1] : t[i]);
        x += wide ? size : size / 2;
        i += wide ? 2 : 1;
    }
}

void revealAll(CString &s) { s.revealedCount = s.fadeIndex = s.count; }

class GlyphRender : public RenderTest {
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "0", 1); // deterministic software rasteriser pictures
        start(320, 256, 320, 256);
        reportSetLogFolder(dir.path() + "/");
        reportSetShowBoxes(false);
        reportSetEcho(false);
        glyphInit();
    }
    void TearDown() override
    {
        glyphShutdown();
        reportSetEcho(true);
        RenderTest::TearDown();
    }

    // Compares the stage with tests/message/golden/<name>.png (TSZ_UPDATE_GOLDEN=1 rewrites).
    void matchGolden(const std::string &name)
    {
        expectMatchesGolden(std::string(TSZ_SOURCE_DIR) + "/tests/message/golden/" + name + ".png",
                            readStage(), stageW, stageH, name);
    }
    TempGameDir dir;
};

TEST_F(GlyphRender, EveryEdgeModeBothRasterisersAndTheGradientMatchTheGolden)
{
    fillStage({90, 110, 120, 255});
    // Left column monochrome, right column anti-aliased; rows edge modes 0-3; then the
    // gradient with and without an edge, bold, and a small size.
    struct Row {
        int style, x, y, size;
        uint32_t c1, c2, c3;
    } rows[] = {
        {0, 4, 4, 24, 0xFFFFFF, 0xFFFFFF, 0},    {16, 164, 4, 24, 0xFFFFFF, 0xFFFFFF, 0},
        {2, 4, 36, 24, 0xFFFFFF, 0xFFFFFF, 0},   {18, 164, 36, 24, 0xFFFFFF, 0xFFFFFF, 0},
        {4, 4, 68, 24, 0xFFFFFF, 0xFFFFFF, 0},   {20, 164, 68, 24, 0xFFFFFF, 0xFFFFFF, 0},
        {6, 4, 100, 24, 0xFFFFFF, 0xFFFFFF, 0},  {22, 164, 100, 24, 0xFFFFFF, 0xFFFFFF, 0},
        {8, 4, 136, 28, 0xFFFF00, 0xFF2000, 0},  {30, 164, 136, 28, 0xFFFF00, 0xFF2000, 0x2020A0},
        {7, 4, 176, 24, 0x80FFFF, 0x80FFFF, 0},  {31, 164, 176, 24, 0xFFFFFF, 0x60A0FF, 0x400000},
        {22, 4, 212, 12, 0xFFFFFF, 0xFFFFFF, 0}, {14, 164, 212, 12, 0xFFE0E0, 0xFF4040, 0x000040},
    };
    std::vector<CString> layers(std::size(rows));
    DrawList list;
    list.reset(kTargetStage, false);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row &r = rows[i];
        CString &s = layers[i];
        ASSERT_TRUE(s.Create(kGothic, r.size, r.style, 16, false));
        s.SetColor(r.c1, r.c2, r.c3);
        layOut(s, kSample, r.x, r.y, r.size);
        revealAll(s);
        s.Draw(list);
    }
    ASSERT_TRUE(renderSubmit(list));
    matchGolden("edge_modes");
    for (CString &s : layers)
        s.Release();
}

// A stage builder that only asks for the message layers.
void messageOnly(StageFrame &frame, bool) { frame.messageLayers = true; }

TEST_F(GlyphRender, AFullPageWithEdgesAndRubyCostsTheFrameAtMostTwoDrawCalls)
{
    ASSERT_TRUE(glyphLayersCreate(400, 200, kGothic, 12, 30, false));
    CString &text = glyphTextLayer(), &ruby = glyphRubyLayer();
    // 400 distinct characters (20 rows of 20) and 200 ruby characters over them.
    int code = 0x889F;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 20; ++col, ++code) {
            if ((code & 0xFF) > 0xFC)
                code = (code & 0xFF00) + 0x140;
            ASSERT_TRUE(text.SetChar(col * 13 + 4, row * 12 + 8, code >> 8, code & 0xFF));
        }
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(ruby.SetChar((i % 40) * 7 + 4, (i / 40) * 24 + 2, 0x82, 0x9F + i % 80));
        ruby.rubyBase.push_back(i * 2);
    }
    revealAll(text);
    revealAll(ruby);
    ASSERT_EQ(text.count, 400);
    renderSetStageBuilder(messageOnly);
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    ASSERT_TRUE(renderFrame(0, 0, 0, 0));
    const RenderStats &stats = renderLastStats();
    EXPECT_GE(stats.quads, 600u);
    EXPECT_LE(stats.drawCalls, 2u) << "the layers are batched, not drawn glyph by glyph";
    // The glyphs are on the stage: some pixel is white, some black.
    std::vector<uint8_t> px = readStage();
    int white = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        white += px[i] == 255 && px[i + 1] == 255 && px[i + 2] == 255;
    EXPECT_GT(white, 1000);
}

TEST_F(GlyphRender, TheRevealAlphaAndTheShakeOffsetReachTheStage)
{
    fillStage({0, 0, 0, 255});
    ASSERT_TRUE(glyphLayersCreate(8, 4, kGothic, 24, 16, false)); // anti-aliased, no edge
    CString &text = glyphTextLayer();
    ASSERT_TRUE(text.SetChar(10, 10, 0x81, 0xA1)); // ■
    ASSERT_TRUE(text.SetChar(40, 10, 0x81, 0xA1));
    text.revealedCount = 2;
    text.SetDiffuse(1, 0x80FFFFFF); // half faded in
    DrawList list;
    list.reset(kTargetStage, false);
    glyphBuildMessageLayers(list, 0, 0);
    ASSERT_TRUE(renderSubmit(list));
    std::vector<uint8_t> px = readStage();
    EXPECT_TRUE(near(at(px, stageW, 22, 22), {255, 255, 255, 255}, 2));
    EXPECT_TRUE(near(at(px, stageW, 52, 22), {128, 128, 128, 255}, 3));
    // Only revealed characters are drawn; a shake offset moves the whole layer.
    fillStage({0, 0, 0, 255});
    text.revealedCount = 1;
    list.reset(kTargetStage, false);
    glyphBuildMessageLayers(list, 100, 50);
    ASSERT_TRUE(renderSubmit(list));
    px = readStage();
    EXPECT_TRUE(near(at(px, stageW, 22, 22), {0, 0, 0, 255}, 2));
    EXPECT_TRUE(near(at(px, stageW, 122, 72), {255, 255, 255, 255}, 2));
    EXPECT_TRUE(near(at(px, stageW, 152, 72), {0, 0, 0, 255}, 2));
}

} // namespace
