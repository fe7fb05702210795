// The script face: argument handling of the stage commands, run through the native context.

#include "base/command_decls.h"
#include "base/report.h"
#include "runtime/variables.h"
#include "stage/stage_messages.h"
#include "stage/text_sprite.h"
#include "stage_fixture.h"

#include <cstring>

namespace {

// Reports are raised without boxes, variables are reset, and the fixture switches to the native
// context so that runNative can execute command bodies.
class Commands : public StageTest {
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        reportSetShowBoxes(false);
        variablesReset();
        switchToNative();
    }
    static void run(CommandBody body, const char *args)
    {
        runNative(body, args, static_cast<int>(std::strlen(args)));
    }
    // Reads the integer variable that a "%i" argument writes.
    static int var(int i) { return g_vars.integers[i]; }
};

} // namespace

TEST_F(Commands, AddingCommandsStoreDurationsAndSigns)
{
    shown(1);
    // Expected values: single-track adding commands store the duration with the 2 bit set (1000
    // becomes 1002, 1001 becomes 1003, and 10 stays 10). Alpha and L keep only the low byte (300
    // becomes 44, 258 becomes 2), colour keeps 24 bits, and the rotation's sign is flipped (30
    // becomes -30).
    struct {
        CommandBody body;
        const char *args;
        int prop, to, duration;
    } cases[] = {
        {cmd_sp_ax, "1,500,1000,0,256", PropX, 500, 1002},
        {cmd_sp_ay, "1,7,1001,0,256", PropY, 7, 1003},
        {cmd_sp_aa, "1,300,10,0,256", PropA, 300 & 255, 10 | 2},
        {cmd_sp_arz, "1,30,100,0,256", PropRZ, -30, 102},
        {cmd_sp_ac, "1,33554431,100,0,256", PropC, 0xFFFFFF, 102},
        {cmd_sp_al, "1,258,100,0,256", PropL, 2, 102},
    };
    for (auto &c : cases) {
        run(c.body, c.args);
        Keyframe *k = trackLast(c.prop, 1);
        ASSERT_NE(k, nullptr) << c.args;
        EXPECT_EQ(k->to, c.to) << c.args;
        EXPECT_EQ(k->duration, c.duration) << c.args;
        EXPECT_EQ(k->plays, 1) << c.args;
    }
    // The three-track forms keep their time unchanged.
    run(cmd_sp_axya, "1,10,20,511,1000,0,256");
    EXPECT_EQ(trackLast(PropX, 1)->duration, 1000);
    EXPECT_EQ(trackLast(PropA, 1)->to, 255);
    run(cmd_sp_arxyz, "1,10,20,30,1000,0,256");
    EXPECT_EQ(trackLast(PropRZ, 1)->to, -30);
    EXPECT_EQ(trackLast(PropRZ, 1)->duration, 1000);
    run(cmd_sp_am, "1,1,1025,100,0,256");
    EXPECT_EQ(trackLast(PropM, 1)->to, 1);
    EXPECT_EQ(trackLast(PropM, 1)->extra, 1);
}

TEST_F(Commands, GettersSeeTargetsAndStagedNewSprites)
{
    make(2, 100, 40);
    run(cmd_sp_exist, "2,%0");
    EXPECT_EQ(var(0), 2);
    run(cmd_sp_gsz, "2,%1,%2");
    EXPECT_EQ(var(1), 100);
    EXPECT_EQ(var(2), 40);
    run(cmd_draw, "");
    run(cmd_sp_ax, "2,600,1000,0,256");
    advance(100);
    // x reads back the target of 600, although only 100 ms of the 1000 ms move have passed.
    run(cmd_sp_gxy, "2,1,1,%3,%4");
    EXPECT_EQ(var(3), 600);
    EXPECT_EQ(var(4), 300);
    // Scanning sprites 0 to 999 finds only the x track animating, so the result is the mask 1 <<
    // PropX.
    run(cmd_sp_alv, "0,999,%5");
    EXPECT_EQ(var(5), 1 << PropX);
    run(cmd_sp_exist, "3,%0");
    EXPECT_EQ(var(0), 0);
}

TEST_F(Commands, BadInputIsReportedAndChangesNothing)
{
    shown(1);
    // With an argument missing, x keeps the fixture's 400.
    run(cmd_sp_x, "1"); // one argument short
    EXPECT_FLOAT_EQ(spriteStaged(1)->x, 400);
    run(cmd_sp_x, "1000,5");
    EXPECT_EQ(lastReport(), std::string("1000") + stagemsg::kBadNumber);
    run(cmd_sp_x, "9,5");
    EXPECT_EQ(lastReport(), std::string("9") + stagemsg::kNoImage);
    // An add flag of 1 is rejected, while 256 is accepted in the cases above.
    run(cmd_sp_ax, "1,5,100,0,1");
    EXPECT_EQ(lastReport(), std::string("1") + stagemsg::kBadAddFlag);
    // The next command still runs.
    run(cmd_sp_x, "1,5");
    EXPECT_FLOAT_EQ(spriteStaged(1)->x, 5);
    // Runs under the name sp_hsb. The value packs -30 as the 16 bits 0xFFE2, then 10 in the next
    // byte, then -5 as 0xFB in the low byte.
    run(cmd_sp_hsl, "1,-30,10,-5");
    EXPECT_STREQ(commandName(), "sp_hsb");
    EXPECT_EQ(spriteSlot(1)->imageEffects[EffectHsl],
              static_cast<int>((0xFFE2u << 16) | (10u << 8) | 0xFBu));
}

TEST_F(Commands, CameraShakeAndFrameCommands)
{
    run(cmd_sc_x, "40,0,0,0");
    EXPECT_FLOAT_EQ(cameraStaged(CamX), 40);
    // draw3 makes the staged camera value visible without counting a frame, while draw2 below
    // counts one.
    run(cmd_draw3, "");
    EXPECT_FLOAT_EQ(cameraDisplayed(CamX), 40);
    EXPECT_EQ(frames, 0);
    run(cmd_sc_wh, "200,50,100,0,0");
    EXPECT_TRUE(cameraAnimating());
    run(cmd_sc_qx, "1,10,100,0,0,0,0");
    EXPECT_TRUE(shakeScreenRunning());
    run(cmd_sc_mb, "1,300");
    EXPECT_TRUE(g_motionBlur.on);
    // The strength keeps the low byte of 300, which is 44.
    EXPECT_EQ(g_motionBlur.strength, 300 & 255);
    run(cmd_draw2, "");
    EXPECT_EQ(frames, 1);
    run(cmd_fresh, "");
    run(cmd_sp_qx, "5,10,100,0,0,0,0");
    EXPECT_EQ(lastReport(), std::string("5") + stagemsg::kNoImage);
}

TEST_F(Commands, TextSpritesNeedAFontRendererExceptWhileFastForwarding)
{
    // With no renderer, ssp creates nothing. In fast-forward mode the sprite is still created,
    // keeping its text and the font size set by ssp_set.
    g_textSpriteRenderer = nullptr;
    run(cmd_ssp_set, "\"\",20,0,0,0,0");
    EXPECT_EQ(g_sspFont.size, 20);
    run(cmd_ssp, "3,\"hello\",0");
    EXPECT_EQ(spriteExist(3), 0); // reported: no font renderer
    jump = true;
    run(cmd_ssp, "3,\"hello\",0");
    jump = false;
    EXPECT_EQ(spriteExist(3), 2);
    run(cmd_sp_gn, "3,$0");
    EXPECT_EQ(g_vars.strings[0], "hello");
    EXPECT_EQ(spriteSlot(3)->fontSize, 20);
}

TEST_F(Commands, DeleteRangesAndSingleCommits)
{
    for (int n : {4, 5, 6})
        shown(n);
    // The pending deletion shows as 1 for sprite 5 until sp_ref commits it, after which sprite 5
    // reports 0.
    run(cmd_sp_dx, "5,2000");
    EXPECT_EQ(spriteExist(4), 2);
    EXPECT_EQ(spriteExist(5), 1);
    run(cmd_sp_ref, "5");
    EXPECT_EQ(spriteExist(5), 0);
    EXPECT_EQ(spriteExist(6), 1);
    run(cmd_sp_x, "4,12");
    // Committing sprite 4 alone makes its staged x of 12 displayed, while sprite 6 keeps its
    // state.
    run(cmd_sp_ref, "4");
    EXPECT_FLOAT_EQ(spriteDisplayed(4)->x, 12);
    EXPECT_EQ(spriteExist(6), 1); // only the one sprite was committed
}
