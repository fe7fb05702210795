#include "message/message_window.h"

#include "base/messages.h"
#include "message/backlog.h"
#include "message/glyph_layer.h"
#include "persist/settings.h"
#include "stage/stage_env.h"

#include <algorithm>
#include <cstring>

MessageWindow g_messageWindow;
ReadingState g_reading;

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kClearWhite = 0x00FFFFFF;
constexpr int32_t kFadeMs = 256; // a character's fade-in: alpha rises one step per ms

MessageWindow startWindow()
{
    MessageWindow w{};
    std::memcpy(w.lineBreakMarks[0], "\f", 2);
    std::memcpy(w.lineBreakMarks[1], "\f", 2);
    w.lineBreakMarks[2][0] = '\f'; // form feed + full-width space
    std::memcpy(w.lineBreakMarks[2] + 1, msg::kFullWidthSpace, sizeof msg::kFullWidthSpace);
    w.x = 8;
    w.y = 16;
    w.layout = {23, 16, 26, 26, 0, 2};
    w.logLayout = {23, 16, 26, 26, 0, 2};
    return w;
}

// The characters from..count of a layer take the colour.
void colourFrom(CString &layer, int from, uint32_t colour)
{
    for (int i = std::max(from, 0); i < layer.count; ++i)
        layer.SetDiffuse(i, colour);
}

void showAll(CString &layer)
{
    if (g_settings.messageFade)
        colourFrom(layer, layer.fadeIndex, kOpaqueWhite);
    layer.revealedCount = layer.count;
    layer.fadeIndex = layer.count;
}

// Makes n characters visible, stamping the newly shown ones, and advances their fade-in.
void revealWithFade(CString &layer, int n, uint32_t now)
{
    for (int j = layer.revealedCount; j < n; ++j)
        layer.pTime[static_cast<size_t>(j)] = static_cast<int>(now);
    layer.revealedCount = n;
    for (int j = layer.fadeIndex; j < layer.revealedCount; ++j) {
        int32_t elapsed =
            static_cast<int32_t>(now - static_cast<uint32_t>(layer.pTime[static_cast<size_t>(j)]));
        if (elapsed < 0)
            elapsed = 0;
        if (elapsed >= kFadeMs) {
            layer.SetDiffuse(j, kOpaqueWhite);
            layer.fadeIndex = j + 1;
        } else {
            layer.SetDiffuse(j, (static_cast<uint32_t>(elapsed) << 24) | 0xFFFFFF);
        }
    }
}

// Ruby characters, counted from the layer's fadeIndex, whose base character is below n.
int rubyShownFor(const CString &ruby, int n)
{
    int m = ruby.fadeIndex;
    while (m < ruby.count && m < static_cast<int>(ruby.rubyBase.size()) &&
           ruby.rubyBase[static_cast<size_t>(m)] < n)
        ++m;
    return m;
}

} // namespace

void messageInit()
{
    g_messageWindow = startWindow();
    g_reading = ReadingState{};
    g_lineCursor = LineCursor{};
    backlogReset();
    g_backlog.saveFlag = 0;
}

void messageReset()
{
    messageShutdown();
    messageInit();
}

void messageShutdown()
{
    // Nothing to free: the glyph layers belong to the glyph module, which releases them with
    // the renderer, and the records here are plain values.
}

int messagePixelSize()
{
    return static_cast<int>(g_messageWindow.layout.fontSize * g_stageEnv.stageScale + 0.5f);
}

void messageRevealStart(uint32_t now)
{
    CString &text = glyphTextLayer();
    CString &ruby = glyphRubyLayer();
    g_messageWindow.revealStart = now;
    if (g_settings.messageFade) {
        colourFrom(text, text.revealBase, kClearWhite);
        colourFrom(ruby, ruby.revealBase, kClearWhite);
    }
    for (CString *layer : {&text, &ruby}) {
        layer->revealedCount = layer->revealBase;
        layer->fadeIndex = layer->revealBase;
    }
}

int messageRevealStep(uint32_t now)
{
    CString &text = glyphTextLayer();
    CString &ruby = glyphRubyLayer();
    if (text.fadeIndex == text.count)
        return 0;
    int speed = g_settings.textSpeed.cur;
    if (speed <= 0 || (g_reading.lineAlreadyRead && g_settings.alreadyReadMoment)) {
        showAll(text);
        showAll(ruby);
        return 0;
    }
    // The pause points may have moved the start past now: nothing new is due yet then.
    int32_t elapsed = static_cast<int32_t>(now - g_messageWindow.revealStart);
    int64_t due = text.revealBase + static_cast<int64_t>(std::max(elapsed, 0)) / speed;
    int n = static_cast<int>(std::min<int64_t>(due, text.count));
    if (g_settings.pointWait != 0 && !text.PausePoint.empty() && text.PausePoint.front() < n) {
        n = text.PausePoint.front();
        text.PausePoint.erase(text.PausePoint.begin());
        g_messageWindow.revealStart += static_cast<uint32_t>(speed);
    }
    // Characters already shown stay shown (a page re-rasterised mid-reveal holds its pause
    // points twice, and the second copy must not hide text again).
    n = std::max(n, text.revealedCount);
    if (g_settings.messageFade) {
        revealWithFade(text, n, now);
        if (ruby.count != ruby.fadeIndex)
            revealWithFade(ruby, rubyShownFor(ruby, n), now);
    } else {
        text.revealedCount = text.fadeIndex = n;
        if (ruby.count != ruby.revealedCount)
            ruby.revealedCount = ruby.fadeIndex = rubyShownFor(ruby, n);
    }
    return 1 - g_reading.userSkip;
}

void messageRevealEnd()
{
    CString &text = glyphTextLayer();
    CString &ruby = glyphRubyLayer();
    showAll(text);
    showAll(ruby);
    // After a click wait the page goes on and the next reveal starts after what is shown.
    bool pageGoesOn = (g_messageWindow.lastWait & 1) != 0;
    text.revealBase = pageGoesOn ? text.count : 0;
    ruby.revealBase = pageGoesOn ? ruby.count : 0;
    if (g_settings.pointWait != 0) {
        auto &points = text.PausePoint;
        auto keep =
            std::find_if(points.begin(), points.end(), [&](int p) { return p >= text.revealBase; });
        points.erase(points.begin(), keep);
    }
}
