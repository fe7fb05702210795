// The script face of the message window: geometry, fonts, the reveal, the hooks, the reading
// state and modes, and the text-flow commands n, i and getTag.

#include "base/command_args.h"
#include "base/command_decls.h"
#include "base/messages.h"
#include "message/backlog.h"
#include "message/glyph_layer.h"
#include "message/message_window.h"
#include "message/text_layout.h"
#include "message/text_line.h"
#include "persist/settings.h"
#include "platform/platform.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"
#include "stage/stage_env.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The window's (cur, def) rule: a current value below 0 takes the default as it was before
// the call; a default below 0 leaves the default unchanged.
void curDef(CurDef &value, int32_t cur, int32_t def)
{
    // A current value below 0 takes the old default, read before def can change it. Example: with
    // {cur 5, def 10}, curDef(-1, 20) gives cur 10 and def 20, and curDef(3, -1) gives cur 3 with
    // def still 10.
    value.cur = cur < 0 ? value.def : cur;
    if (def >= 0)
        value.def = def;
}

void curDefCommand(CommandArgs a, const char *name, CurDef &value)
{
    // Zero, one or two arguments are accepted; both values go through curDef's below-zero rules.
    setCommandName(name);
    if (checkArgCount(a, 0, 2))
        curDef(value, g_ctx.getInt(a, 1), g_ctx.getInt(a, 2));
}

void getCommand(CommandArgs a, const char *name, int32_t value)
{
    setCommandName(name);
    // Exactly one output argument is required; value is the number passed in when the command
    // runs.
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, value);
}

// Only the low 24 bits of the current colour are kept, so 0x12345678 becomes 0x345678.
uint32_t colour(int i) { return static_cast<uint32_t>(g_settings.fontColor[i].cur) & 0xFFFFFF; }

// Hands the window's face, size, style and colours to the text and ruby layers.
void configureLayers()
{
    glyphLayersConfigure(g_settings.fontFile.cur, messagePixelSize(), g_settings.fontStyle.cur,
                         colour(0), colour(1), colour(2));
}

void placeLayers()
{
    // The text layer's present vertical shift is passed back in, so moving the window keeps any
    // shift set by setMessSXY.
    glyphLayersSetOrigin(g_messageWindow.x, g_messageWindow.y, 0, glyphTextLayer().shiftY);
}

void readLayout(CommandArgs a, MessageLayout &layout)
{
    // The argument order is width in characters, line count, font size, line height, character
    // spacing, line gap; setMessWH and setMessLog share it.
    layout.widthChars = g_ctx.getInt(a, 1);
    layout.maxLines = g_ctx.getInt(a, 2);
    layout.fontSize = g_ctx.getInt(a, 3);
    layout.lineHeight = g_ctx.getInt(a, 4);
    layout.charSpacing = g_ctx.getInt(a, 5);
    layout.lineGap = g_ctx.getInt(a, 6);
}

void clearPage()
{
    // The row goes back to the top before the glyph layers and the layout state are emptied.
    g_lineCursor.row = 0;
    glyphLayersClear();
    textLayoutReset();
}

void setHook(CommandArgs a, const char *name, NameHash &hook)
{
    setCommandName(name);
    if (!checkArgCount(a, 0, 1))
        return;
    std::string_view label = g_ctx.getBytes(a, 1);
    // Zero or one argument; with no label the hook is cleared.
    if (label.empty()) { // an empty label removes the hook
        hook = 0;
        return;
    }
    // The first byte of the label is dropped before hashing. A label missing from g_labelTable
    // reports kNoSuchLabel and leaves the old hook in place.
    NameHash hash = nameHash(label.substr(1));
    if (!g_labelTable.count(hash)) {
        errorc(msg::kNoSuchLabel);
        return;
    }
    hook = hash;
}

void colourCommand(CommandArgs a, const char *name, int index)
{
    setCommandName(name);
    if (!checkArgCount(a, 0, 2))
        return;
    // Only the one colour slot changes, but all three colours are sent again, and only to layers
    // already created.
    curDef(g_settings.fontColor[index], g_ctx.getInt(a, 1), g_ctx.getInt(a, 2));
    for (CString *layer : {&glyphTextLayer(), &glyphRubyLayer()})
        if (layer->created)
            layer->SetColor(colour(0), colour(1), colour(2));
}

} // namespace

// ---- message windows ----

void cmd_setMessCreate(CommandArgs a)
{
    setCommandName("setMessCreate");
    if (!checkArgCount(a, 0, 2))
        return;
    int textCapacity = g_ctx.getInt(a, 1), rubyCapacity = g_ctx.getInt(a, 2);
    // Negative capacities are clamped to 0.
    textCapacity = std::max(textCapacity, 0);
    rubyCapacity = std::max(rubyCapacity, 0);
    (void)glyphLayersCreate(textCapacity, rubyCapacity, g_settings.fontFile.cur, messagePixelSize(),
                            g_settings.fontStyle.cur, g_settings.colorMode == 1);
    // After creation the layers get the current font and colours, are moved to the window origin,
    // and the page is emptied.
    configureLayers();
    placeLayers();
    clearPage();
}

void cmd_setMessXY(CommandArgs a)
{
    setCommandName("setMessXY");
    if (!checkArgCount(a, 0, 2))
        return;
    g_messageWindow.x = g_ctx.getInt(a, 1);
    g_messageWindow.y = g_ctx.getInt(a, 2);
    placeLayers();
}

void cmd_setMessSXY(CommandArgs a)
{
    setCommandName("setMessSXY");
    // The second argument becomes the text layer's shiftY, which placeLayers reuses on later
    // moves.
    if (checkArgCount(a, 0, 2)) // dx is accepted and ignored
        glyphLayersSetOrigin(g_messageWindow.x, g_messageWindow.y, 0, g_ctx.getInt(a, 2));
}

void cmd_setMessWH(CommandArgs a)
{
    setCommandName("setMessWH");
    if (!checkArgCount(a, 0, 6))
        return;
    readLayout(a, g_messageWindow.layout);
    // The layers are configured again so they take up messagePixelSize after the layout change.
    configureLayers();
}

void cmd_setMessLog(CommandArgs a)
{
    setCommandName("setMessLog");
    if (!checkArgCount(a, 0, 6))
        return;
    readLayout(a, g_messageWindow.logLayout);
    // The log layout is two characters wider than given, so a width of 30 is stored as 32.
    g_messageWindow.logLayout.widthChars += 2;
}

void cmd_setMessLine(CommandArgs a)
{
    setCommandName("setMessLine");
    if (!checkArgCount(a, 0, 2))
        return;
    // paragraphEndWait bit 4 is tested by clearMess2 to carry a paragraph on to the next row.
    g_messageWindow.lineEndWait = g_ctx.getInt(a, 1);
    g_messageWindow.paragraphEndWait = g_ctx.getInt(a, 2);
}

void cmd_setMessIndent(CommandArgs a)
{
    setCommandName("setMessIndent");
    if (!checkArgCount(a, 0, 2))
        return;
    g_messageWindow.bracketIndent = g_ctx.getInt(a, 1);
    g_messageWindow.alwaysIndent = g_ctx.getInt(a, 2);
}

void cmd_setMessSpeed(CommandArgs a) { curDefCommand(a, "setMessSpeed", g_settings.textSpeed); }
void cmd_getMessSpeed(CommandArgs a) { getCommand(a, "getMessSpeed", g_settings.textSpeed.def); }
void cmd_setAutoWait(CommandArgs a) { curDefCommand(a, "setAutoWait", g_settings.autoWait); }
void cmd_getAutoWait(CommandArgs a) { getCommand(a, "getAutoWait", g_settings.autoWait.def); }

void cmd_getMessLast(CommandArgs a)
{
    setCommandName("getMessLast");
    if (!checkArgCount(a, 2, 2))
        return;
    const CString &text = glyphTextLayer();
    int x = 0, y = 0; // an empty page: the window origin
    // The last glyph is read only when the count is positive and within pX; otherwise the result
    // stays 0, 0.
    if (text.count > 0 && static_cast<size_t>(text.count) <= text.pX.size()) {
        double scale = g_stageEnv.stageScale;
        auto last = static_cast<size_t>(text.count - 1);
        // Stage pixels are turned back into script units and rounded, and x moves one glyph size
        // to the right. Example: pX 300, scale 1.5 and pixelSize 24 give 200 + 24 = 224.
        x = static_cast<int>(text.pX[last] / scale + 0.5) + text.pixelSize;
        y = static_cast<int>(text.pY[last] / scale + 0.5);
    }
    g_ctx.setInt(a, 1, x);
    g_ctx.setInt(a, 2, y);
}

void cmd_formatMess(CommandArgs a)
{
    setCommandName("formatMess");
    if (!checkArgCount(a, 0, 0))
        return;
    // Unlike clearMess, this also resets the backlog, the log position, the page count and the
    // wait state, and empties the save stack if that hook is set.
    backlogReset();
    LineCursor &c = g_lineCursor;
    c.logPos = 0;
    c.pageCount = 0;
    g_messageWindow.autoDeadline = 0;
    g_messageWindow.lastWait = 0;
    clearPage();
    if (g_messageHooks.clearSaveStack)
        g_messageHooks.clearSaveStack();
}

void cmd_clearMess(CommandArgs a)
{
    setCommandName("clearMess");
    if (!checkArgCount(a, 0, 1))
        return;
    // A nonzero argument is passed to backlogClose as its flag before the page is cleared.
    backlogClose(g_ctx.getInt(a, 1) != 0);
    clearPage();
}

void cmd_clearMess2(CommandArgs a)
{
    setCommandName("clearMess2");
    if (!checkArgCount(a, 0, 1))
        return;
    bool reuse = g_ctx.getInt(a, 1) != 0;
    // Bit 2 of the last wait closes the entry and clears the page. With paragraphEndWait bit 4 and
    // a nonzero page count, the entry closes but the page goes on one row down. Otherwise only the
    // auto deadline is cleared.
    if (g_messageWindow.lastWait & 2) {
        backlogClose(reuse);
        clearPage();
    } else if ((g_messageWindow.paragraphEndWait & 4) && g_lineCursor.pageCount != 0) {
        // The paragraph ends but the page goes on one row further down.
        backlogClose(reuse);
        g_lineCursor.row += 1;
    } else {
        g_messageWindow.autoDeadline = 0;
    }
}

void cmd_resetMess(CommandArgs a)
{
    setCommandName("resetMess");
    if (!checkArgCount(a, 0, 0))
        return;
    for (CString *layer : {&glyphTextLayer(), &glyphRubyLayer()}) {
        if (!layer->created)
            continue;
        // Every created layer has its characters set again with pointWait and is placed at offset
        // 0, 0.
        layer->ReSetChar(g_settings.pointWait);
        layer->RePlace(0, 0);
    }
}

// ---- fonts ----

void cmd_setFontFile(CommandArgs a)
{
    setCommandName("setFontFile");
    if (!checkArgCount(a, 0, 2))
        return;
    CurDefText &face = g_settings.fontFile;
    std::string_view cur = g_ctx.getBytes(a, 1), def = g_ctx.getBytes(a, 2);
    // The old default is copied first so an empty current name takes the default from before the
    // call, as curDef does for numbers.
    std::string oldDefault = face.def;
    settingTextSet(face.cur, cur.empty() ? std::string_view(oldDefault) : cur);
    if (!def.empty())
        settingTextSet(face.def, def);
    configureLayers();
}

void cmd_getFontFile(CommandArgs a)
{
    setCommandName("getFontFile");
    // The default face is returned, not the current one.
    if (checkArgCount(a, 1, 1))
        g_ctx.setText(a, 1, g_settings.fontFile.def);
}

void cmd_setFontStyle(CommandArgs a)
{
    curDefCommand(a, "setFontStyle", g_settings.fontStyle);
    // The layers are configured again whether or not the argument count was accepted.
    configureLayers();
}

void cmd_getFontStyle(CommandArgs a) { getCommand(a, "getFontStyle", g_settings.fontStyle.def); }
void cmd_setFontColor(CommandArgs a) { colourCommand(a, "setFontColor", 0); }
void cmd_setFontColor2(CommandArgs a) { colourCommand(a, "setFontColor2", 1); }
void cmd_setFontColor3(CommandArgs a) { colourCommand(a, "setFontColor3", 2); }

// ---- hooks and drawing ----

void cmd_preMessGosub(CommandArgs a) { setHook(a, "preMessGosub", g_messageWindow.preGosub); }
void cmd_sufMessGosub(CommandArgs a) { setHook(a, "sufMessGosub", g_messageWindow.sufGosub); }

void cmd_formatMessDraw(CommandArgs a)
{
    setCommandName("formatMessDraw");
    // The reveal starts, steps and ends on platform ticks; setMessDraw writes the step's result to
    // its one argument.
    if (checkArgCount(a, 0, 0))
        messageRevealStart(g_platform.ticks());
}

void cmd_setMessDraw(CommandArgs a)
{
    setCommandName("setMessDraw");
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, messageRevealStep(g_platform.ticks()));
}

void cmd_endMessDraw(CommandArgs a)
{
    setCommandName("endMessDraw");
    if (checkArgCount(a, 0, 0))
        messageRevealEnd();
}

// ---- reading state and modes ----

void cmd_getAlreadyReadFlag(CommandArgs a)
{
    setCommandName("getAlreadyReadFlag");
    if (!checkArgCount(a, 2, 2))
        return;
    // Both outputs are always set to 0.
    g_ctx.setInt(a, 1, 0);
    g_ctx.setInt(a, 2, 0);
}

void cmd_getAlreadyRead(CommandArgs a)
{
    getCommand(a, "getAlreadyRead", g_reading.lineAlreadyRead);
}

// This yields 1 only when lastWait is exactly 2, while clearMess2 tests bit 2 alone.
void cmd_getPage(CommandArgs a) { getCommand(a, "getPage", g_messageWindow.lastWait == 2); }

void cmd_setWindowVisible(CommandArgs a)
{
    setCommandName("setWindowVisible");
    if (checkArgCount(a, 0, 1))
        g_messageWindow.visible = g_ctx.getInt(a, 1);
}

void cmd_getWindowVisible(CommandArgs a)
{
    getCommand(a, "getWindowVisible", g_messageWindow.visible);
}

void cmd_setAuto(CommandArgs a)
{
    setCommandName("setAuto");
    // One or two arguments; the result of readingSetAuto is written back through the second
    // argument.
    if (checkArgCount(a, 1, 2))
        g_ctx.setInt(a, 2, readingSetAuto(g_ctx.getInt(a, 1)));
}

void cmd_setSkip(CommandArgs a)
{
    setCommandName("setSkip");
    if (checkArgCount(a, 1, 2))
        g_ctx.setInt(a, 2, readingSetSkip(g_ctx.getInt(a, 1)));
}

void cmd_stopMode(CommandArgs a)
{
    setCommandName("stopMode");
    if (checkArgCount(a, 1, 1))
        g_ctx.setInt(a, 1, readingStopMode());
}

void cmd_getMode(CommandArgs a) { getCommand(a, "getMode", readingMode()); }
void cmd_getSkip(CommandArgs a) { getCommand(a, "getSkip", readingSkip()); }

// ---- text flow ----

void cmd_n(CommandArgs a)
{
    setCommandName("n");
    // No arguments are accepted; the line break itself is textLineBreak's.
    if (checkArgCount(a, 0, 0))
        textLineBreak();
}

void cmd_i(CommandArgs a)
{
    setCommandName("i");
    // The single optional argument is the column passed to textSetColumn.
    if (checkArgCount(a, 0, 1))
        textSetColumn(g_ctx.getInt(a, 1));
}

// getTag $a[, $b ...]: the speaker name of the current message, split at its commas over the
// listed variables in order (missing pieces are empty; integer variables take the number).
void cmd_getTag(const char *args, int length)
{
    setCommandName("getTag");
    std::vector<std::string_view> targets;
    splitArguments(std::string_view(args, static_cast<size_t>(length)), targets);
    if (targets.empty()) {
        errorc(msg::kBadArgCount);
        return;
    }
    const BacklogEntry &entry = backlogCurrent();
    // The name is cut to g_backlog.nameLength or to its NUL, whichever is shorter.
    size_t nameLength =
        std::min<size_t>(static_cast<size_t>(g_backlog.nameLength), std::strlen(entry.name));
    std::string_view name(entry.name, nameLength);
    for (size_t k = 0; k < targets.size(); ++k) {
        std::string_view piece;
        // A single variable gets the whole name, commas included.
        if (targets.size() == 1) {
            piece = name;
        } else {
            // With several variables each takes the text up to the next comma. Example: "A,B" over
            // three variables gives "A", "B" and an empty piece.
            size_t comma = name.find(',');
            piece = name.substr(0, comma);
            name = comma == std::string_view::npos ? std::string_view() : name.substr(comma + 1);
        }
        // A string variable is tried first, then an integer one; atoi turns a piece that is not a
        // number into 0.
        if (std::string *s = stringVariable(resolveString(targets[k]))) {
            s->assign(piece);
        } else if (int32_t *n = integerVariable(resolveInteger(targets[k]))) {
            *n = std::atoi(std::string(piece).c_str());
        } else {
            errorc(msg::kBadStringVariable);
        }
    }
}
