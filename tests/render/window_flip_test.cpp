// A real window's framebuffer has its first row at the bottom: presenting into it must put the
// stage's top row at the top. The headless window's own 16 x 16 surface stands in for it.

#include "render_fixture.h"

#include "render/gl_backend.h"

#include <epoxy/gl.h>

namespace {

struct WindowFlip : RenderTest {
    void SetUp() override { start(8, 4, 16, 16); }
};

TEST_F(WindowFlip, StageTopRowLandsAtTheWindowTop)
{
    // Top half of the stage red, bottom half blue.
    std::vector<uint8_t> px(8 * 4 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t *p = &px[(y * 8 + x) * 4];
            p[0] = y < 2 ? 0 : 255;
            p[2] = y < 2 ? 255 : 0;
            p[3] = 255;
        }
    TextureId t = renderCreateTexture(8, 4, false);
    ASSERT_TRUE(writeTexture2(t, px.data(), 32, 0, 8, 4, 8, 4));
    DrawList list;
    list.reset(kTargetStage, false);
    pixelQuad(list, t, 0, 0, 8, 4, 8, 4).blendMode = 0;
    ASSERT_TRUE(renderSubmit(list));

    for (int filter : {2, 6}) { // a blit at 1:1 and a shader presenter at 2x
        GlbPresent p;
        p.windowWidth = 16;
        p.windowHeight = 16;
        p.offscreen = false;
        p.plan.presenter = filter == 6 ? Presenter::Shader : Presenter::Plain;
        p.plan.filter = filter;
        p.plan.picture = filter == 6 ? RenderRect{0, 0, 16, 8} : RenderRect{4, 2, 8, 4};
        p.quadWidth = p.plan.picture.w;
        RenderStats stats;
        ASSERT_TRUE(glbPresent(p, nullptr, stats));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        uint8_t top[4] = {}, bottom[4] = {}, outside[4] = {};
        int yTop = p.plan.picture.y, yBottom = p.plan.picture.y + p.plan.picture.h - 1;
        int x = p.plan.picture.x + 1;
        // GL rows count from the bottom of the window.
        glReadPixels(x, 15 - yTop, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, top);
        glReadPixels(x, 15 - yBottom, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, bottom);
        glReadPixels(x, 15 - (yBottom + 2), 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, outside);
        EXPECT_EQ(top[2], 255) << "filter " << filter << ": red at the top";
        EXPECT_EQ(bottom[0], 255) << "filter " << filter << ": blue at the bottom";
        EXPECT_EQ(outside[0] + outside[1] + outside[2], 0) << "filter " << filter;
    }
    renderFreeTexture(t);
}

} // namespace
