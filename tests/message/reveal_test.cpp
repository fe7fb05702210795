#include "message_fixture.h"

namespace {

class Reveal : public MessageTest {
protected:
    void SetUp() override
    {
        MessageTest::SetUp();
        g_settings.textSpeed.cur = 20;
        g_settings.messageFade = 0;
    }
    // Steps the reveal every `step` ms from `start` until it reports the page shown; returns
    // the time at which character `index` first became visible (-1 if never).
    static int timeShown(uint32_t start, int index, uint32_t step = 20)
    {
        messageRevealStart(start);
        for (uint32_t t = start; t < start + 5000; t += step) {
            int more = messageRevealStep(t);
            if (glyphTextLayer().revealedCount > index)
                return static_cast<int>(t - start);
            if (!more)
                break;
        }
        return -1;
    }
    static uint32_t alpha(int i)
    {
        return glyphTextLayer().pVertex[static_cast<size_t>(i)][0].diffuse >> 24;
    }
};

TEST_F(Reveal, SpeedZeroShowsThePageAtOnce)
{
    g_settings.textSpeed.cur = 0;
    ASSERT_EQ(lay(repeat(SJ_A, 5)), 1);
    messageRevealStart(1000);
    EXPECT_EQ(messageRevealStep(1000), 0);
    EXPECT_EQ(text().revealedCount, 5);
}

TEST_F(Reveal, OneCharacterPerCharacterTime)
{
    for (int speed : {10, 20, 50}) {
        SCOPED_TRACE(speed);
        createLayers(400, 200);
        g_lineCursor = LineCursor{};
        g_settings.textSpeed.cur = speed;
        ASSERT_EQ(lay(repeat(SJ_A, 4)), 1);
        EXPECT_EQ(timeShown(1000, 0, 1), speed);
        EXPECT_EQ(timeShown(1000, 3, 1), 4 * speed);
    }
}

TEST_F(Reveal, PausePointsDelayTheRestByPointWaitCharacterTimes)
{
    // あ、い: "、" adds four pause points before い.
    g_settings.pointWait = 4;
    ASSERT_EQ(lay(SJ_A SJ_COMMA SJ_I), 1);
    EXPECT_EQ(timeShown(1000, 1), 40);
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    ASSERT_EQ(lay(SJ_A SJ_COMMA SJ_I), 1);
    EXPECT_EQ(timeShown(1000, 2), 60 + 4 * 20);
    // Without pause points it comes one character time after "、".
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    g_settings.pointWait = 0;
    ASSERT_EQ(lay(SJ_A SJ_COMMA SJ_I), 1);
    EXPECT_EQ(timeShown(1000, 2), 60);
    // "。" pauses as well.
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    g_settings.pointWait = 2;
    ASSERT_EQ(lay(SJ_A SJ_STOP SJ_I), 1);
    EXPECT_EQ(timeShown(1000, 2), 60 + 2 * 20);
}

TEST_F(Reveal, FadeReachesFullOpacityAfter256ms)
{
    g_settings.messageFade = 1;
    ASSERT_EQ(lay(SJ_A SJ_I), 1);
    messageRevealStart(1000);
    EXPECT_EQ(alpha(0), 0u);
    EXPECT_EQ(messageRevealStep(1020), 1); // あ appears
    EXPECT_EQ(text().revealedCount, 1);
    EXPECT_EQ(alpha(0), 0u);
    messageRevealStep(1040); // い appears
    EXPECT_EQ(alpha(1), 0u);
    messageRevealStep(1020 + 128);
    EXPECT_EQ(alpha(0), 128u);
    messageRevealStep(1020 + 255);
    EXPECT_EQ(alpha(0), 255u); // 255 steps of one: opaque, but the fade is not over
    EXPECT_EQ(text().fadeIndex, 0);
    messageRevealStep(1020 + 256);
    EXPECT_EQ(alpha(0), 255u);
    EXPECT_EQ(text().fadeIndex, 1);
    // The page is done only when the last character's fade is.
    EXPECT_EQ(messageRevealStep(1040 + 255), 1);
    EXPECT_EQ(messageRevealStep(1040 + 256), 1);
    EXPECT_EQ(messageRevealStep(1040 + 257), 0);

    // Without fading, characters appear at full opacity.
    createLayers(400, 200);
    g_lineCursor = LineCursor{};
    g_settings.messageFade = 0;
    ASSERT_EQ(lay(SJ_A), 1);
    messageRevealStart(0);
    messageRevealStep(20);
    EXPECT_EQ(alpha(0), 255u);
}

TEST_F(Reveal, AClickWaitKeepsTheShownTextAndAPageWaitStartsOver)
{
    std::string line = SJ_A SJ_A "@" SJ_I "\\";
    ASSERT_EQ(lay(line), 1);
    messageRevealStart(0);
    messageRevealEnd();
    EXPECT_EQ(text().revealedCount, 2);
    EXPECT_EQ(text().revealBase, 2); // click wait: the page goes on
    ASSERT_EQ(lay(line), 1);
    g_settings.messageFade = 1;
    messageRevealStart(100);
    EXPECT_EQ(text().revealedCount, 2); // only the new character is hidden
    EXPECT_EQ(alpha(1), 255u);
    EXPECT_EQ(alpha(2), 0u);
    messageRevealEnd();
    EXPECT_EQ(text().revealBase, 0); // page wait: the next reveal starts from the top
}

TEST_F(Reveal, RubyAppearsWithItsBase)
{
    ASSERT_EQ(lay(SJ_A "{" SJ_A SJ_A "/" SJ_I SJ_I SJ_I "}"), 1);
    messageRevealStart(0);
    messageRevealStep(20);
    EXPECT_EQ(ruby().revealedCount, 0);
    messageRevealStep(40);
    EXPECT_EQ(ruby().revealedCount, 2); // the two ruby characters over the first base
    messageRevealStep(60);
    EXPECT_EQ(ruby().revealedCount, 3);
}

TEST_F(Reveal, ReadTextAtOnceAndUserSkip)
{
    ASSERT_EQ(lay(repeat(SJ_A, 3)), 1);
    g_reading.lineAlreadyRead = 1;
    g_settings.alreadyReadMoment = 1;
    messageRevealStart(0);
    EXPECT_EQ(messageRevealStep(0), 0);
    EXPECT_EQ(text().revealedCount, 3);

    g_settings.alreadyReadMoment = 0;
    g_reading.userSkip = 1;
    messageRevealStart(0);
    EXPECT_EQ(messageRevealStep(20), 0); // still revealing, but a skipping player is not held
    EXPECT_EQ(text().revealedCount, 1);
}

TEST_F(Reveal, EndDropsPassedPausePoints)
{
    g_settings.pointWait = 3;
    std::string line = SJ_A SJ_COMMA SJ_I "@" SJ_I SJ_COMMA "@" SJ_I;
    ASSERT_EQ(lay(line), 1);
    messageRevealStart(0);
    messageRevealEnd();
    EXPECT_TRUE(text().PausePoint.empty());
    // A pause point right at the new base stays: the continuation pauses before its first
    // character.
    ASSERT_EQ(lay(line), 1);
    messageRevealStart(0);
    messageRevealEnd();
    EXPECT_EQ(text().PausePoint, std::vector<int>({5, 5, 5}));
}

} // namespace
