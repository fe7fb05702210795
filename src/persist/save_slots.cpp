/*
 * Keeps the game state as text snapshots and moves them between the running game, an in-memory
 * stack and numbered slot files. saveBuildSnapshot asks each hooked part, in order, to append its
 * lines. saveMake parks one capture in g_save.pending, and savePush appends a finished piece, with
 * an optional label position and its Comment line, to g_save.stack. saveWriteSlot writes the
 * stack, the pending capture and the Comment as one file. Loading and popping split such text at
 * its backquotes, check the chosen piece's key order through keyRank, and hand it to each part's
 * restore, rolling earlier parts back when one refuses.
 */
#include "persist/save_slots.h"

#include "base/codepage.h"
#include "base/keyvalue.h"
#include "base/numtext.h"
#include "base/report.h"
#include "persist/container.h"
#include "persist/persist.h"
#include "persist/save_location.h"
#include "persist/settings.h"
#include "platform/files.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

SaveHooks g_saveHooks;
SaveState g_save;

namespace {

// " フォルダを作成出来ませんでした"
constexpr char kFolderFailed[] = " \x83t\x83H\x83\x8B\x83_\x82\xF0\x8D\xEC\x90\xAC\x8Fo\x97\x88\x82"
                                 "\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// " ラベルが存在しません"
constexpr char kNoLabel[] =
    " \x83\x89\x83x\x83\x8B\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1";
// " は保護されています"
constexpr char kProtected[] =
    " \x82\xCD\x95\xDB\x8C\xEC\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

// Slot files larger than this are not read (a full backlog with image logs stays far below).
constexpr size_t kSlotMaxFileBytes = 16u << 20;

bool allDigits(std::string_view s)
{
    // Empty is not a number, so a bare prefix such as "Sound", or "Image3_" with nothing after the
    // bar, gets no rank.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Where a key belongs in a snapshot: its rank in the line order, -1 when unknown.
int keyRank(std::string_view key)
{
    struct Fixed {
        const char *key;
        int rank;
    };
    // Keys of equal rank may come in any order among themselves; ranks 2 to 4 are left to the
    // numbered families below.
    static constexpr Fixed kFixed[] = {
        {"ScQ", 0},        {"ScXYWH", 1},     {"msgScreenX", 5}, {"msgScreenY", 5},
        {"msgScreenW", 5}, {"msgScreenH", 5}, {"msgCounts", 5},  {"msgHash", 5},
        {"msgLine", 5},    {"msgSave", 5},    {"saveFlags", 5},  {"Massage", 6},
        {"Font", 7},       {"Window", 8},     {"Integer", 9},    {"String", 10},
        {"File", 11},      {"FileSum", 11},   {"File2", 12},     {"Comment", 13},
    };
    for (const Fixed &f : kFixed)
        if (key == f.key)
            return f.rank;
    // A numbered key is the prefix followed by digits only: "Sound12" ranks 4, but "Sound" or
    // "Sound1a" falls through.
    auto numbered = [&](std::string_view prefix) {
        return key.starts_with(prefix) && allDigits(key.substr(prefix.size()));
    };
    if (numbered("ImageF"))
        return 3;
    if (numbered("Image"))
        return 2;
    if (numbered("Sound"))
        return 4;
    if (numbered("msgBuffer") || numbered("msgImage"))
        return 5;
    if (key.starts_with("Image")) { // track lines: Image + property + number + "_" + entry
        static constexpr const char *kProps[] = {"RX", "RY", "RZ", "A", "L", "C",
                                                 "M",  "S",  "X",  "Y", "W", "H"};
        std::string_view rest = key.substr(5);
        for (const char *p : kProps) {
            std::string_view prop(p);
            if (!rest.starts_with(prop))
                continue;
            // Props are tried in list order until one fits. Example: "ImageRX3_0" leaves rest
            // "RX3_0", prop "RX", tail "3_0" and bar 1; both sides are digits, so it ranks 2 with
            // the Image lines.
            std::string_view tail = rest.substr(prop.size());
            size_t bar = tail.find('_');
            if (bar != std::string_view::npos && allDigits(tail.substr(0, bar)) &&
                allDigits(tail.substr(bar + 1)))
                return 2;
        }
    }
    return -1;
}

// Rebuilds a comma-separated value list, so a File2 line's values can be written back as a File
// line unchanged.
std::string joinValues(const KeyValue &kv)
{
    std::string out;
    for (size_t i = 0; i < kv.values.size(); ++i) {
        if (i)
            out += ',';
        out += kv.values[i];
    }
    return out;
}

} // namespace

std::string saveSlotFolder()
{
    // Once settingsLoad has set its folder, that folder wins. Before that, the --save-dir override
    // (or the current folder when there is none) gets "save/" appended: "/tmp/x" gives
    // "/tmp/x/save/" and "" gives "save/".
    if (!settingsSaveFolder().empty())
        return settingsSaveFolder();
    std::string base = saveLocationOverride();
    if (!base.empty() && base.back() != '/')
        base += '/';
    return base + "save/";
}

namespace {

// Reads a slot file (decompressed when compressed); reports and returns false when it cannot.
bool readSlot(const std::string &path, bool compressed, std::string &text)
{
    if (compressed)
        return containerLoad(path, text) == ContainerStatus::Ok;
    // Only FileReadStatus::Failed is reported here; any other status that is not Ok returns false
    // without a report. Compressed reads report nothing here either.
    FileReadStatus status = fileReadSmall(path, kSlotMaxFileBytes, text);
    if (status == FileReadStatus::Ok)
        return true;
    if (status == FileReadStatus::Failed)
        errorc(utf8ToSjis(path) + persist_msg::kLoadFailed);
    return false;
}

// The pieces joined as a stack: each followed by LF, backquote lines between them.
std::string joinStack(const std::vector<std::string_view> &pieces, size_t count)
{
    std::string stack;
    // A count larger than the pieces is capped. Example: pieces "a\n" and "b" with count 2 give
    // "a\n`\nb\n"; the missing line end is added so each piece stays a checkable snapshot.
    for (size_t i = 0; i < count && i < pieces.size(); ++i) {
        if (i)
            stack += "`\n";
        stack.append(pieces[i]);
        if (stack.empty() || stack.back() != '\n')
            stack += '\n';
    }
    return stack;
}

} // namespace

void saveSlotsReset() { g_save = SaveState{}; }

std::string saveBuildSnapshot()
{
    std::string out;
    out.reserve(64 * 1024);
    // Parts without a write function are skipped. The order of g_saveHooks.parts is the order of
    // the lines, and saveCheckPiece later expects that order to follow keyRank.
    for (int i = 0; i < g_saveHooks.partCount; ++i)
        if (g_saveHooks.parts[i].write)
            g_saveHooks.parts[i].write(out);
    return out;
}

void saveSplitPieces(std::string_view text, std::vector<std::string_view> &pieces)
{
    // Every backquote ends a piece, and one LF right after it is swallowed. The result always
    // holds at least one piece (an empty text gives one empty piece), so callers may use
    // pieces.back(). The views point into text, so text must outlive pieces.
    pieces.clear();
    size_t start = 0;
    for (;;) {
        size_t quote = text.find('`', start);
        if (quote == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return;
        }
        pieces.push_back(text.substr(start, quote - start));
        start = quote + 1;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
}

std::string saveCheckPiece(std::string_view piece)
{
    if (piece.empty() || piece.back() != '\n')
        return "the text is cut off (no line end after its last line)";
    // Because the piece is known to end with LF, every find in the loop succeeds and never returns
    // npos.
    int lastRank = 0;
    std::string_view lastKey = "(start)";
    int lineNumber = 0;
    bool commentSeen = false;
    size_t pos = 0;
    while (pos < piece.size()) {
        size_t end = piece.find('\n', pos);
        std::string_view line = piece.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        std::string where = "line " + std::to_string(lineNumber) + ": ";
        if (commentSeen)
            return where + "text after the Comment line";
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return where + "not a key=value line";
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.remove_suffix(1);
        while (!key.empty() && (key.front() == ' ' || key.front() == '\t'))
            key.remove_prefix(1);
        // Ranks must never decrease. Example: Integer (9) followed by Font (7) gives "line N: Font
        // comes after Integer"; equal ranks, such as two msg keys, may repeat.
        int rank = keyRank(key);
        if (rank < 0)
            continue; // unknown keys are passed over
        if (rank < lastRank)
            return where + std::string(key) + " comes after " + std::string(lastKey);
        lastRank = rank;
        lastKey = key;
        // Once Comment is seen, any further non-blank line, known or not, is refused by the check
        // at the top of the loop.
        commentSeen = rank == 13;
    }
    if (!commentSeen)
        return "the text is cut off (no Comment line at its end)";
    return {};
}

bool saveRestorePiece(std::string_view piece, bool preferFile2, std::string_view what)
{
    std::string problem = saveCheckPiece(piece);
    if (!problem.empty()) {
        errorc(std::string(what) + persist_msg::kLoadFailed + " (" + problem + ")");
        return false;
    }
    std::vector<KeyValue> entries = keyValueParse(piece);
    const KeyValue *file = keyValueFind(entries, "File");
    const KeyValue *file2 = keyValueFind(entries, "File2");
    std::string text(piece);
    // The position wanted is handed to the parts as the last File line (the last one counts).
    if (file2 && (preferFile2 || !file))
        text += "File=" + joinValues(*file2) + "\n";
    // The backup is taken before any part restores, so it holds the state that the rollback below
    // returns to.
    std::string backup = saveBuildSnapshot();
    int failed = -1;
    for (int i = 0; i < g_saveHooks.partCount; ++i) {
        const SnapshotPart &part = g_saveHooks.parts[i];
        if (part.restore && !part.restore(text)) {
            failed = i;
            break;
        }
    }
    if (failed >= 0) {
        // A part refuses without changing anything; those before it take the old state back.
        for (int i = 0; i < failed; ++i)
            if (g_saveHooks.parts[i].restore)
                (void)g_saveHooks.parts[i].restore(backup);
        errorc(std::string(what) + persist_msg::kLoadFailed + " (" +
               g_saveHooks.parts[failed].name + ")");
        return false;
    }
    // Success drops any makeSave capture, so the next saveMake captures the restored state.
    g_save.pending.clear();
    const KeyValue *comment = keyValueFind(entries, "Comment");
    g_save.comment = comment ? comment->values[0] : std::string();
    return true;
}

std::string saveSlotPath(int slot, bool compressed)
{
    char name[32];
    // Three digits give fixed-length names for slots 0 to 999; for example, slot 7 compressed is
    // "save007.dat".
    std::snprintf(name, sizeof name, "save%03d.%s", slot, compressed ? "dat" : "txt");
    return saveSlotFolder() + name;
}

void saveMake()
{
    // A capture already pending is kept, so repeated makeSave calls before a push, restore or pop
    // leave the first capture in place.
    if (!g_save.pending.empty())
        return;
    if (g_saveHooks.commitStage)
        g_saveHooks.commitStage();
    g_save.pending = saveBuildSnapshot();
}

bool savePush(bool append, std::string_view label)
{
    bool fresh = !append || g_save.stack.empty();
    // As makeSave: what the script staged before the push belongs to the pushed state.
    if (g_saveHooks.commitStage)
        g_saveHooks.commitStage();
    std::string snapshot = saveBuildSnapshot();
    if (!label.empty()) {
        uint64_t key = 0;
        int line = 0;
        // The label's line is stored one less than labelPosition gives. A missing label is
        // reported, but the push still goes ahead without a File2 line.
        if (g_saveHooks.labelPosition && g_saveHooks.labelPosition(label, key, line)) {
            snapshot += "File2=" + ulltos32(key) + "," + std::to_string(line - 1) + "\n";
        } else {
            ReportError(std::string(label) + kNoLabel);
        }
    }
    snapshot += "Comment=" + g_save.comment + "\n";
    // A fresh push throws away every earlier piece and sets depth 0; an appended one adds a
    // backquote line and one more level of depth.
    if (fresh) {
        g_save.stack = std::move(snapshot);
        g_save.depth = 0;
    } else {
        g_save.stack += "`\n" + snapshot;
        g_save.depth += 1;
    }
    g_save.pending.clear();
    return true;
}

bool saveWriteSlot(int slot, bool compressed)
{
    if (slot < 0 || slot > 999)
        return false;
    // Only the first kProtectSlots slots can be protected; the report names the file relative to
    // the save folder.
    if (slot < kProtectSlots && g_settings.saveProtect[slot]) {
        errorc(saveSlotPath(slot, compressed).substr(saveSlotFolder().size()) + kProtected);
        return false;
    }
    std::string folder = saveSlotFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        errorc(utf8ToSjis(folder) + kFolderFailed);
        return false;
    }
    // The file is the stack, a backquote line, then the pending capture closed by the current
    // Comment, so its last piece is the state to resume. Without a stack, the file holds one
    // piece.
    std::string text;
    if (!g_save.stack.empty()) {
        text = g_save.stack;
        text += "`\n";
    }
    text += g_save.pending;
    text += "Comment=" + g_save.comment + "\n";
    std::string path = saveSlotPath(slot, compressed);
    // Compressed files go through containerSave; plain ones are written by persistWriteFileAtomic,
    // whose error text is added to the report.
    if (compressed)
        return containerSave(path, text);
    std::string error;
    if (!persistWriteFileAtomic(path, text, error)) {
        errorc(std::string(persist_msg::kOpenForWrite) + utf8ToSjis(path) + " " + error);
        return false;
    }
    return true;
}

bool saveLoadSlot(int slot, bool compressed)
{
    if (slot < 0 || slot > 999)
        return false;
    std::string path = saveSlotPath(slot, compressed);
    std::string text;
    if (!readSlot(path, compressed, text)) {
        // When path is not an existing file, the report is made here, since readSlot does not
        // report that case for plain files.
        if (!fileSystemIsFile(path))
            errorc(utf8ToSjis(path) + persist_msg::kLoadFailed);
        return false;
    }
    std::vector<std::string_view> pieces;
    saveSplitPieces(text, pieces);
    // Only the last piece is restored, and the pieces before it become the stack. Example: four
    // pieces restore the fourth and leave three stacked with depth 2. A one-piece file stays on
    // the stack itself with depth 0, so popSave -1 can return to it.
    if (!saveRestorePiece(pieces.back(), false, utf8ToSjis(path)))
        return false;
    g_save.stack =
        pieces.size() > 1 ? joinStack(pieces, pieces.size() - 1) : std::string(pieces[0]);
    g_save.depth = pieces.size() > 2 ? static_cast<int>(pieces.size()) - 2 : 0;
    return true;
}

bool savePop(int n)
{
    if (g_save.stack.empty())
        return false;
    std::vector<std::string_view> pieces;
    // The stack is copied because the pieces are views into it and g_save.stack is replaced below.
    std::string stack = g_save.stack;
    saveSplitPieces(stack, pieces);
    if (n < 0) {
        int depthBefore = g_save.depth;
        // Only the base piece (a one-piece stack) prefers its File2 label position over the
        // message position.
        if (!saveRestorePiece(pieces.back(), pieces.size() == 1, "popSave"))
            return false;
        // The top piece is dropped, but one piece always stays. Example: three pieces at depth 2
        // restore the third, keep two, and move to depth 1 while the backlog steps back too.
        g_save.stack = joinStack(pieces, pieces.size() > 1 ? pieces.size() - 1 : 1);
        if (depthBefore > 0) {
            if (g_saveHooks.backlogStepBack)
                g_saveHooks.backlogStepBack();
            g_save.depth = depthBefore - 1;
        } else {
            g_save.depth = 0;
        }
        return true;
    }
    uint64_t key = 0;
    int line = 0, depth = 0;
    if (!g_saveHooks.backlogEntry || !g_saveHooks.backlogEntry(n, key, line, depth))
        return false;
    // A depth outside the stack falls back to the top piece.
    if (depth < 0 || static_cast<size_t>(depth) >= pieces.size())
        depth = static_cast<int>(pieces.size()) - 1;
    if (!saveRestorePiece(pieces[static_cast<size_t>(depth)], true, "popSave"))
        return false;
    // Pieces above the chosen one are dropped, and the script then runs without drawing up to the
    // backlog entry's line.
    g_save.stack = joinStack(pieces, static_cast<size_t>(depth) + 1);
    g_save.depth = depth;
    if (g_saveHooks.fastForwardTo)
        g_saveHooks.fastForwardTo(key, line);
    return true;
}

bool saveSlotComment(int slot, bool compressed, std::string &comment)
{
    std::string text;
    if (!readSlot(saveSlotPath(slot, compressed), compressed, text))
        return false;
    std::vector<std::string_view> pieces;
    saveSplitPieces(text, pieces);
    // Only the last piece's Comment is read, the one the slot resumes with; the key order is not
    // checked here.
    std::vector<KeyValue> entries = keyValueParse(pieces.back());
    const KeyValue *kv = keyValueFind(entries, "Comment");
    if (!kv)
        return false;
    comment = kv->values[0];
    return true;
}

bool saveSlotTime(int slot, bool compressed, int64_t &ms)
{
    std::error_code ec;
    fs::path path(saveSlotPath(slot, compressed));
    // A missing file, or one that is not a regular file, gives false.
    if (!fs::is_regular_file(path, ec))
        return false;
    auto written = fs::last_write_time(path, ec);
    if (ec)
        return false;
    // file_clock has its own epoch, so the value is converted to the system clock before taking
    // milliseconds.
    auto sys = std::chrono::file_clock::to_sys(written);
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    return true;
}
