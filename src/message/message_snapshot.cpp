/*
 * Writes the message state as key=value lines and reads it back. messageSnapshotWrite puts out a
 * msgBuffer and msgImage line for each non-current backlog entry that has text, then one comma
 * list per entry field across all entries, then the Massage, Font and Window lines. Reading parses
 * the keys and checks every value into a separate SavedMessage before anything live is touched.
 * messageSnapshotCheck stops after the checks. messageSnapshotRestore goes on only when every
 * check passes: it resets the page and the reading modes, copies the entries and applies the
 * settings. messageStartAgain clears the page and the current entry without reading anything.
 */
#include "message/message_snapshot.h"

#include "base/numtext.h"
#include "base/report.h"
#include "base/snapshot_text.h"
#include "base/text_ops.h"
#include "message/backlog.h"
#include "message/glyph_layer.h"
#include "message/message_window.h"
#include "message/text_layout.h"
#include "message/text_line.h"
#include "persist/settings.h"
#include "stage/image_log.h"
#include "stage/text_sprite.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The value of the Window line nothing uses; kept so that a save gives back what it got.
int s_windowReserved = 0;

// This value is above any 24-bit colour, so it cannot be mistaken for a real one.
constexpr uint32_t kUnchanged = 0x1000000; // Font: "leave this value as it is"
constexpr int kDefaultMarker = 65536;      // Massage: "the default, leave the current value"

// Texts must not hold the separators of the line formats (",", "|", line ends).
void appendClean(std::string &out, const char *text, size_t limit)
{
    // The copy stops at limit or at the first NUL, whichever comes first, and each separator
    // becomes a space so the reader's splits stay aligned.
    for (size_t i = 0; i < limit && text[i]; ++i) {
        char c = text[i];
        out += (c == ',' || c == '|' || c == '\n' || c == '\r') ? ' ' : c;
    }
}

// The 29 fields of one image-log record, in the save's order: offset, size in bytes, and
// whether it is written in decimal. Two-byte fields are signed.
struct RecordField {
    int offset;
    int size;
    bool decimal;
};
constexpr RecordField kRecordFields[] = {
    {LogKindBlend, 1, false},
    {LogX, 2, true},
    {LogY, 2, true},
    {LogNumberParent, 4, false},
    {LogAlpha, 1, false},
    {LogCell, 2, false},
    {LogMask, 4, false},
    {LogColor, 4, false},
    {LogSizeX, 2, false},
    {LogSizeY, 2, false},
    {LogScaleX, 2, false},
    {LogScaleY, 2, false},
    {LogRotation, 2, true},
    {LogReserved, 2, false},
    {LogReserved + 2, 2, false},
    {LogCut, 2, false},
    {LogCut + 2, 2, false},
    {LogCut + 4, 2, false},
    {LogCut + 6, 2, false},
    {LogEffectBits, 1, false},
    {LogEffects, 4, false},
    {LogEffects + 4, 4, false},
    {LogEffects + 8, 4, false},
    {LogEffects + 12, 4, false},
    {LogEffects + 16, 4, false},
    {LogMaskOffset, 2, false},
    {LogMaskOffset + 2, 2, false},
};

uint32_t fieldValue(const ImageLogRecord &r, const RecordField &f)
{
    uint32_t v = imageLogGet(r, f.offset, f.size);
    // Two-byte fields are sign-extended: 0xFFFE becomes -2 in decimal or FFFFFFFE in hex.
    if (f.size == 2)
        v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    return v;
}

void writeImageLog(std::string &out, int j, const BacklogEntry &e)
{
    appendFormat(out, "msgImage%d=", j);
    // Records are written until the first one whose first byte is 0, each followed by a comma.
    for (int i = 0; i < kImageLogCount && e.imageLog[i][0] != 0; ++i) {
        const ImageLogRecord &r = e.imageLog[i];
        // Both names are read from fixed 64-byte slots and end at the first NUL.
        appendClean(out, reinterpret_cast<const char *>(r + LogFileName), 64);
        out += '|';
        appendClean(out, reinterpret_cast<const char *>(r + LogMaskName), 64);
        for (const RecordField &f : kRecordFields) {
            uint32_t v = fieldValue(r, f);
            if (f.decimal)
                appendFormat(out, "|%d", static_cast<int32_t>(v));
            else
                appendFormat(out, "|%X", v);
        }
        out += ',';
    }
    out += '\n';
}

template <typename Get> void writeArray(std::string &out, const char *key, Get get)
{
    out += key;
    out += '=';
    // Every entry is written, current and empty ones too, and a trailing 0 follows, so the list
    // has one value more than there are entries.
    for (int j = 0; j < kBacklogCount; ++j) {
        out += get(g_backlog.entries[j]);
        out += ',';
    }
    out += "0\n";
}

// Without a depth hook the saved depth is 0.
int saveDepth() { return g_messageHooks.saveStackDepth ? g_messageHooks.saveStackDepth() : 0; }

// ---- reading ----

bool refuse(const std::string &key, const char *why)
{
    ReportError("save: " + key + ": " + why);
    return false;
}

bool readRecord(std::string_view text, ImageLogRecord &r)
{
    // The record is zeroed first, so the copied names keep a NUL terminator and unset bytes are 0.
    std::memset(r, 0, kImageLogBytes);
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        // When no bar remains, npos minus start takes the rest of the text as the last part.
        parts.push_back(text.substr(start, bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    // The part count must be exactly two names plus one per field. The file name must not be
    // empty, and neither name may exceed 63 bytes, so the terminator fits in its slot.
    if (parts.size() != 2 + std::size(kRecordFields) || parts[0].empty() || parts[0].size() > 63 ||
        parts[1].size() > 63)
        return false;
    std::memcpy(r + LogFileName, parts[0].data(), parts[0].size());
    std::memcpy(r + LogMaskName, parts[1].data(), parts[1].size());
    for (size_t i = 0; i < std::size(kRecordFields); ++i) {
        const RecordField &f = kRecordFields[i];
        uint32_t v = 0;
        int64_t d = 0;
        if (f.decimal) {
            // Decimal fields must fit in 16 signed bits; hex fields are limited only by what
            // snapHex accepts.
            if (!snapDecimal(parts[i + 2], INT16_MIN, INT16_MAX, d))
                return false;
            v = static_cast<uint32_t>(d);
        } else if (!snapHex(parts[i + 2], v)) {
            return false;
        }
        // One-byte fields above 255 are rejected rather than truncated.
        if (f.size == 1 && v > 255)
            return false;
        imageLogPut(r, f.offset, f.size, v);
    }
    return true;
}

struct SavedMessage {
    // The backlog read from the save is filled here and is copied into g_backlog only by
    // messageSnapshotRestore.
    std::unique_ptr<Backlog> backlog = std::make_unique<Backlog>();
    int massage[9] = {};
    bool haveMassage = false;
    std::string face, sspFace;
    // kUnchanged is the default, so a value that is never read leaves the live one alone.
    uint32_t style = kUnchanged, colours[3] = {kUnchanged, kUnchanged, kUnchanged};
    uint32_t sspStyle = 0, sspColours[3] = {};
    int sspSize = 0;
    bool haveFont = false;
    int window[15] = {};
    bool haveWindow = false;
};

template <typename Put>
bool readArray(const SnapshotKeys &keys, const char *key, Backlog &b, Put put)
{
    const KeyValue *kv = keys.find(key);
    if (!kv)
        return true;
    // Extra values, such as the writer's trailing 0, are ignored; fewer than one per entry is
    // refused.
    if (kv->values.size() < static_cast<size_t>(kBacklogCount))
        return refuse(key, "fewer than 200 values");
    for (int j = 0; j < kBacklogCount; ++j)
        if (!put(b.entries[j], kv->values[static_cast<size_t>(j)]))
            return refuse(key, "a value is out of range");
    return true;
}

bool readBacklog(const SnapshotKeys &keys, Backlog &b)
{
    // The whole backlog is zeroed, so entries with no line come back empty and copied texts stay
    // terminated.
    std::memset(&b, 0, sizeof b);
    for (int j = 0; j < kBacklogCount; ++j) {
        std::string key = "msgBuffer" + std::to_string(j);
        if (const KeyValue *kv = keys.find(key)) {
            // The name is the last value; a text may have held commas the reader split at.
            size_t last = kv->values.size() > 1 ? kv->values.size() - 1 : kv->values.size();
            std::string text;
            for (size_t i = 0; i < last; ++i)
                text += (i ? "," : "") + kv->values[i];
            std::string name = kv->values.size() > 1 ? kv->values.back() : std::string();
            // Equal to the buffer size is already too long, because one byte is kept for the
            // terminator.
            if (text.size() >= sizeof b.entries[j].text || name.size() >= sizeof b.entries[j].name)
                return refuse(key, "the text is too long");
            std::memcpy(b.entries[j].text, text.data(), text.size());
            std::memcpy(b.entries[j].name, name.data(), name.size());
        }
        key = "msgImage" + std::to_string(j);
        if (const KeyValue *kv = keys.find(key)) {
            size_t count = 0;
            for (const std::string &value : kv->values) {
                // Empty values, such as the one after the trailing comma, are skipped and do not
                // count.
                if (value.empty())
                    continue;
                // A record past kImageLogCount, or one readRecord refuses, fails the whole
                // backlog.
                if (count >= static_cast<size_t>(kImageLogCount) ||
                    !readRecord(value, b.entries[j].imageLog[count]))
                    return refuse(key, "a record is damaged");
                ++count;
            }
        }
    }
    // The value must parse as hex and be no more than max.
    auto hexInto = [](std::string_view v, uint32_t max, uint32_t &out) {
        return snapHex(v, out) && out <= max;
    };
    bool ok =
        readArray(keys, "msgScreenX", b,
                  [](BacklogEntry &e, std::string_view v) {
                      int64_t d = 0;
                      bool fine = snapDecimal(v, INT16_MIN, INT16_MAX, d);
                      e.camera[0] = static_cast<int16_t>(d);
                      return fine;
                  }) &&
        readArray(keys, "msgScreenY", b,
                  [](BacklogEntry &e, std::string_view v) {
                      int64_t d = 0;
                      bool fine = snapDecimal(v, INT16_MIN, INT16_MAX, d);
                      e.camera[1] = static_cast<int16_t>(d);
                      return fine;
                  }) &&
        readArray(keys, "msgScreenW", b,
                  [&](BacklogEntry &e, std::string_view v) {
                      uint32_t x = 0;
                      // Any 32-bit hex value is accepted and cut to 16 bits, matching the
                      // sign-extended hex the writer puts out.
                      bool fine = hexInto(v, 0xFFFFFFFF, x);
                      e.camera[2] = static_cast<int16_t>(x);
                      return fine;
                  }) &&
        readArray(keys, "msgScreenH", b,
                  [&](BacklogEntry &e, std::string_view v) {
                      uint32_t x = 0;
                      bool fine = hexInto(v, 0xFFFFFFFF, x);
                      e.camera[3] = static_cast<int16_t>(x);
                      return fine;
                  }) &&
        readArray(keys, "msgCounts", b,
                  [&](BacklogEntry &e, std::string_view v) {
                      uint32_t x = 0;
                      bool fine = hexInto(v, 255, x);
                      e.rows = static_cast<uint8_t>(x);
                      return fine;
                  }) &&
        readArray(keys, "msgHash", b,
                  [](BacklogEntry &e, std::string_view v) { return snapBase32(v, e.scriptKey); }) &&
        readArray(keys, "msgLine", b,
                  [&](BacklogEntry &e, std::string_view v) {
                      uint32_t x = 0;
                      bool fine = hexInto(v, 0xFFFF, x);
                      e.line = static_cast<uint16_t>(x);
                      return fine;
                  }) &&
        readArray(keys, "msgSave", b,
                  [&](BacklogEntry &e, std::string_view v) {
                      uint32_t x = 0;
                      bool fine = hexInto(v, 0xFFFF, x);
                      e.stackDepth = static_cast<uint16_t>(x);
                      return fine;
                  }) &&
        readArray(keys, "saveFlags", b, [&](BacklogEntry &e, std::string_view v) {
            uint32_t x = 0;
            bool fine = hexInto(v, 255, x);
            e.saveFlag = static_cast<uint8_t>(x);
            return fine;
        });
    // The && chain stops at the first array that is refused.
    return ok;
}

bool readSettings(const SnapshotKeys &keys, SavedMessage &m)
{
    if (const KeyValue *kv = keys.find("Massage")) {
        SnapReader r(kv);
        for (int i = 0; i < 9; ++i)
            m.massage[i] = static_cast<int>(r.decimal(0, i == 6   ? kBacklogCount - 1
                                                         : i == 7 ? kBacklogCount
                                                                  : 1000000));
        // All nine values must be present, and a count below 1 is refused.
        if (!r.done(9) || m.massage[7] < 1)
            return refuse("Massage", "a value is missing or out of range");
        m.haveMassage = true;
    }
    if (const KeyValue *kv = keys.find("Font")) {
        SnapReader r(kv);
        m.face = r.text();
        m.style = r.hex();
        for (uint32_t &c : m.colours)
            c = r.hex();
        m.sspFace = r.text();
        m.sspStyle = r.hex();
        for (uint32_t &c : m.sspColours)
            c = r.hex();
        m.sspSize = static_cast<int>(r.decimal(0, 10000));
        // The main face must fit a settings text slot; the other face must be under 40 bytes.
        if (!r.done(11) || m.face.size() >= kSettingTextBytes || m.sspFace.size() >= 40)
            return refuse("Font", "a value is missing or out of range");
        m.haveFont = true;
    }
    if (const KeyValue *kv = keys.find("Window")) {
        SnapReader r(kv);
        for (int &v : m.window)
            v = static_cast<int>(r.decimal(-100000, 100000));
        if (!r.done(15))
            return refuse("Window", "a value is missing or out of range");
        m.haveWindow = true;
    }
    return true;
}

void applySettings(const SavedMessage &m)
{
    MessageWindow &w = g_messageWindow;
    if (m.haveMassage) {
        // The marker keeps the current speed or wait; the writer uses it when the current value
        // equals the default.
        if (m.massage[0] != kDefaultMarker)
            g_settings.textSpeed.cur = m.massage[0];
        if (m.massage[1] != kDefaultMarker)
            g_settings.autoWait.cur = m.massage[1];
        w.lineEndWait = m.massage[2];
        w.paragraphEndWait = m.massage[3];
        w.bracketIndent = m.massage[4];
        w.alwaysIndent = m.massage[5];
        g_backlog.current = m.massage[6];
        g_backlog.count = m.massage[7];
    }
    // The save flag is set to 1 whether or not a Massage line was read.
    g_backlog.saveFlag = 1;
    if (m.haveFont) {
        // An empty face keeps the current font file, matching the writer, which leaves the face
        // empty when it equals the default.
        if (!m.face.empty())
            settingTextSet(g_settings.fontFile.cur, m.face);
        if (m.style != kUnchanged)
            g_settings.fontStyle.cur = static_cast<int32_t>(m.style);
        for (int i = 0; i < 3; ++i)
            if (m.colours[i] != kUnchanged)
                g_settings.fontColor[i].cur = static_cast<int32_t>(m.colours[i]);
        // The second font face is copied with truncation to its buffer.
        std::snprintf(g_sspFont.face, sizeof g_sspFont.face, "%s", m.sspFace.c_str());
        g_sspFont.style = static_cast<int>(m.sspStyle);
        for (int i = 0; i < 3; ++i)
            g_sspFont.colors[i] = static_cast<int>(m.sspColours[i]);
        g_sspFont.size = m.sspSize;
    }
    if (m.haveWindow) {
        const int *v = m.window;
        w.x = v[0];
        w.y = v[1];
        s_windowReserved = v[2];
        // v[7] and v[8] are the width and line count, written after the four size values, so the
        // brace order differs from the write order.
        w.layout = {v[7], v[8], v[3], v[4], v[5], v[6]};
        w.logLayout = {v[13], v[14], v[9], v[10], v[11], v[12]};
    }
    auto colour = [](int i) {
        return static_cast<uint32_t>(g_settings.fontColor[i].cur) & 0xFFFFFF;
    };
    // These two calls repeat configureLayers and placeLayers in the commands file, so the layers
    // take up the restored font, colours and origin.
    glyphLayersConfigure(g_settings.fontFile.cur, messagePixelSize(), g_settings.fontStyle.cur,
                         colour(0), colour(1), colour(2));
    glyphLayersSetOrigin(w.x, w.y, 0, glyphTextLayer().shiftY);
}

} // namespace

void messageSnapshotWrite(std::string &out)
{
    for (int j = 0; j < kBacklogCount; ++j) {
        const BacklogEntry &e = g_backlog.entries[j];
        // The current entry and entries with empty text get no msgBuffer or msgImage line.
        if (j == g_backlog.current || e.text[0] == 0)
            continue;
        appendFormat(out, "msgBuffer%d=", j);
        appendClean(out, e.text, sizeof e.text);
        out += ',';
        appendClean(out, e.name, sizeof e.name);
        out += '\n';
        writeImageLog(out, j, e);
    }
    writeArray(out, "msgScreenX",
               [](const BacklogEntry &e) { return std::to_string(e.camera[0]); });
    writeArray(out, "msgScreenY",
               [](const BacklogEntry &e) { return std::to_string(e.camera[1]); });
    writeArray(out, "msgScreenW", [](const BacklogEntry &e) {
        return itos16(static_cast<uint32_t>(static_cast<int32_t>(e.camera[2])));
    });
    writeArray(out, "msgScreenH", [](const BacklogEntry &e) {
        return itos16(static_cast<uint32_t>(static_cast<int32_t>(e.camera[3])));
    });
    writeArray(out, "msgCounts", [](const BacklogEntry &e) { return itos16(e.rows); });
    writeArray(out, "msgHash", [](const BacklogEntry &e) { return ulltos32(e.scriptKey); });
    writeArray(out, "msgLine", [](const BacklogEntry &e) { return itos16(e.line); });
    writeArray(out, "msgSave", [](const BacklogEntry &e) { return itos16(e.stackDepth); });
    writeArray(out, "saveFlags", [](const BacklogEntry &e) { return itos16(e.saveFlag); });
    const CurDef &speed = g_settings.textSpeed, &wait = g_settings.autoWait;
    const MessageWindow &w = g_messageWindow;
    // The ninth value is the save stack depth at writing time.
    appendFormat(out, "Massage=%d,%d,%d,%d,%d,%d,%d,%d,%d\n",
                 speed.cur == speed.def ? kDefaultMarker : speed.cur,
                 wait.cur == wait.def ? kDefaultMarker : wait.cur, w.lineEndWait,
                 w.paragraphEndWait, w.bracketIndent, w.alwaysIndent, g_backlog.current,
                 g_backlog.count, saveDepth());
    out += "Font=";
    // The face is written only when it differs from the default; otherwise the field is empty.
    if (std::strcmp(g_settings.fontFile.cur, g_settings.fontFile.def) != 0)
        appendClean(out, g_settings.fontFile.cur, sizeof g_settings.fontFile.cur);
    // The style field is always written as kUnchanged, so restoring never changes the live style.
    appendFormat(out, ",%X", kUnchanged);
    for (int i = 0; i < 3; ++i) {
        const CurDef &c = g_settings.fontColor[i];
        appendFormat(out, ",%X", c.cur == c.def ? kUnchanged : static_cast<uint32_t>(c.cur));
    }
    out += ',';
    appendClean(out, g_sspFont.face, sizeof g_sspFont.face);
    appendFormat(out, ",%X,%lX,%lX,%lX,%d\n", static_cast<uint32_t>(g_sspFont.style),
                 static_cast<unsigned long>(static_cast<uint32_t>(g_sspFont.colors[0])),
                 static_cast<unsigned long>(static_cast<uint32_t>(g_sspFont.colors[1])),
                 static_cast<unsigned long>(static_cast<uint32_t>(g_sspFont.colors[2])),
                 g_sspFont.size);
    appendFormat(out, "Window=%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", w.x, w.y,
                 s_windowReserved, w.layout.fontSize, w.layout.lineHeight, w.layout.charSpacing,
                 w.layout.lineGap, w.layout.widthChars, w.layout.maxLines, w.logLayout.fontSize,
                 w.logLayout.lineHeight, w.logLayout.charSpacing, w.logLayout.lineGap,
                 w.logLayout.widthChars, w.logLayout.maxLines);
}

bool messageSnapshotCheck(std::string_view text)
{
    SnapshotKeys keys;
    snapshotKeysParse(text, keys);
    SavedMessage m;
    // The same parse and checks as restore, but nothing is applied.
    return readBacklog(keys, *m.backlog) && readSettings(keys, m);
}

bool messageSnapshotRestore(std::string_view text)
{
    SnapshotKeys keys;
    snapshotKeysParse(text, keys);
    SavedMessage m;
    // A refused line leaves all live state as it was.
    if (!readBacklog(keys, *m.backlog) || !readSettings(keys, m))
        return false;
    // Everything checked: the page, the reading modes and the backlog start again.
    MessageWindow &w = g_messageWindow;
    w.visible = 0;
    w.lastWait = 0;
    w.autoDeadline = 0;
    g_reading.userSkip = g_reading.skipMode = g_reading.autoMode = 0;
    g_reading.modeEvent = 1;
    g_reading.lineAlreadyRead = 1;
    g_lineCursor = LineCursor{};
    glyphLayersClear();
    textLayoutReset();
    int saveFlag = g_backlog.saveFlag;
    // Only the entries are replaced; index, count and save flag come from applySettings.
    std::memcpy(g_backlog.entries, m.backlog->entries, sizeof g_backlog.entries);
    g_backlog.nameLength = 0;
    g_backlog.saveFlag = saveFlag;
    applySettings(m);
    BacklogEntry &current = backlogCurrent();
    // The current entry is emptied, as the writer never saved it.
    current.text[0] = 0;
    current.name[0] = 0;
    return true;
}

void messageStartAgain()
{
    // Unlike restore, this leaves the backlog entries, the reading modes and the window settings
    // as they are.
    g_lineCursor = LineCursor{};
    glyphLayersClear();
    textLayoutReset();
    BacklogEntry &current = backlogCurrent();
    current.text[0] = 0;
    current.name[0] = 0;
    g_backlog.nameLength = 0;
    g_messageWindow.lastWait = 0;
}
