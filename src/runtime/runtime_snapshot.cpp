/*
 * Writes the save's Integer, String, File and FileSum lines, and restores them. Restore parses
 * every item and checks the position against the script (from a slot, else loaded into a scratch
 * file) before changing any state. Only then does it replace the g_ variables, reset control state
 * and point the interpreter there with kResumeSaveLoad, with load_lb as the pending label when it
 * exists.
 */
#include "runtime/runtime_snapshot.h"

#include "base/hash.h"
#include "base/numtext.h"
#include "base/report.h"
#include "base/snapshot_text.h"
#include "runtime/control.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"
#include "runtime/variables.h"

#include <algorithm>
#include <vector>

RuntimeSnapshotHooks g_runtimeSnapshotHooks;

namespace {

// Only these names are written, and only these are replaced on restore; other named variables keep
// their values.
bool savedName(const std::string &name) { return name.starts_with("g_"); }

// Commas and line breaks would split an item or end its line, so they become spaces: "a,b" comes
// back as "a b".
std::string clean(std::string_view text)
{
    std::string s(text);
    for (char &c : s)
        if (c == ',' || c == '\n' || c == '\r')
            c = ' ';
    return s;
}

// Each line's tokens are joined with 0x1F, so "ab","c" and "a","bc" hash apart. The shifts of the
// running value make line order count.
uint32_t checksumOf(const ScriptFile &file)
{
    uint32_t crc = 0;
    std::string buffer;
    for (size_t line = 0; line < file.lineCount(); ++line) {
        buffer.clear();
        for (uint32_t t = 0; t < file.tokenCount(line); ++t) {
            buffer.append(file.token(line, t));
            buffer += '\x1F';
        }
        buffer += '\n';
        crc ^= crc32_hash2(buffer.data(), static_cast<uint32_t>(buffer.size())) + 0x9E3779B9u +
               (crc << 6) + (crc >> 2);
    }
    return crc;
}

// The script's lines: from a slot when it is loaded there, else loaded into scratch.
const ScriptFile *scriptLines(ScriptKey key, ScriptFile &scratch)
{
    for (const ScriptSlot &slot : g_slots)
        if (slot.key == key && slot.file.lineCount() > 0)
            return &slot.file;
    // Checked first because loadScript reports an error for a key the index lacks; here the caller
    // reports instead.
    if (!scriptIndexHas(key) || !loadScript(key, scratch))
        return nullptr;
    return &scratch;
}

// Returns false so that callers can refuse in one statement.
bool refuse(const std::string &what)
{
    ReportError("save: " + what);
    return false;
}

struct Position {
    ScriptKey key = 0;
    int line = 0;
    int token = 0;
};

} // namespace

uint32_t runtimeScriptChecksum(uint64_t key)
{
    ScriptFile scratch;
    const ScriptFile *file = scriptLines(key, scratch);
    return file ? checksumOf(*file) : 0;
}

void runtimeSnapshotWrite(std::string &out)
{
    std::vector<std::pair<std::string, int32_t>> integers;
    for (const auto &[name, value] : g_vars.namedIntegers)
        if (savedName(name))
            integers.emplace_back(name, value);
    // Sorted so that the text does not depend on the map's iteration order.
    std::sort(integers.begin(), integers.end());
    out += "Integer=";
    for (const auto &[name, value] : integers)
        out += clean(name) + "=" + std::to_string(value) + ",";
    out += '\n';
    std::vector<std::pair<std::string, std::string>> strings;
    for (const auto &[name, value] : g_vars.namedStrings)
        if (savedName(name))
            strings.emplace_back(name, value);
    std::sort(strings.begin(), strings.end());
    out += "String=";
    for (const auto &[name, value] : strings)
        out += clean(name) + "='" + clean(value) + "',";
    out += '\n';
    // Where a load resumes: the message on screen from its first line, else after the
    // outermost subroutine call, else after the current command.
    Position p;
    int messageLine = 0;
    bool inGosub = !g_control.gosub.empty();
    // Inside subroutines the outermost caller's script is saved. With an empty caller list it
    // falls back to the current slot's script.
    ScriptKey outer = inGosub && !g_control.gosubCallers.empty()
                          ? g_control.gosubCallers.front()
                          : g_slots[g_interp.currentSlot].key;
    if (g_runtimeSnapshotHooks.messageWaiting &&
        g_runtimeSnapshotHooks.messageWaiting(messageLine)) {
        p = {outer, messageLine - 1, 0};
    } else if (inGosub) {
        // The subroutine's own state is not saved. Restore resets it and resumes where the
        // outermost gosub returns.
        p = {outer, g_control.gosub.front().returnLine, g_control.gosub.front().returnToken};
    } else {
        p.key = outer;
        positionAfterCurrentCommand(p.line, p.token);
    }
    out += "File=" + ulltos32(p.key) + "," + std::to_string(p.line) + "," +
           std::to_string(p.token) + "\n";
    out += "FileSum=" + ulltos32(p.key) + "," + itos16(runtimeScriptChecksum(p.key)) + "\n";
}

bool runtimeSnapshotRestore(std::string_view text)
{
    SnapshotKeys keys;
    snapshotKeysParse(text, keys);
    std::vector<std::pair<std::string, int32_t>> integers;
    std::vector<std::pair<std::string, std::string>> strings;
    // Items are collected rather than applied, so a bad one refuses the restore with nothing
    // changed.
    if (const KeyValue *kv = keys.find("Integer")) {
        for (const std::string &item : kv->values) {
            if (item.empty())
                continue;
            size_t eq = item.find('=');
            int64_t v = 0;
            if (eq == std::string::npos || !item.starts_with("g_") ||
                !snapDecimal(std::string_view(item).substr(eq + 1), INT32_MIN, INT32_MAX, v))
                return refuse("Integer: bad item " + item);
            integers.emplace_back(item.substr(0, eq), static_cast<int32_t>(v));
        }
    }
    if (const KeyValue *kv = keys.find("String")) {
        for (const std::string &item : kv->values) {
            if (item.empty())
                continue;
            size_t eq = item.find('=');
            // The shortest item is "g_s=''": size 6, eq 3, giving an empty value.
            if (eq == std::string::npos || !item.starts_with("g_") || item.size() < eq + 3 ||
                item[eq + 1] != '\'' || item.back() != '\'')
                return refuse("String: bad item " + item);
            strings.emplace_back(item.substr(0, eq), item.substr(eq + 2, item.size() - eq - 3));
        }
    }
    // Without a File line, the restore resumes at the start of script 0 and skips the position
    // checks.
    Position p{g_script0Key, -1, 0};
    bool havePosition = false;
    if (const KeyValue *kv = keys.find("File")) {
        SnapReader r(kv);
        uint64_t key = 0;
        if (!snapBase32(r.text(), key))
            return refuse("File: bad script key");
        int64_t line = r.decimal(-1, 1 << 30);
        // The token is optional; an older two-value File line resumes at token 0.
        int64_t token = kv->values.size() > 2 ? r.decimal(0, 1 << 20) : 0;
        if (!r.done(2))
            return refuse("File: bad line");
        p = {key == 0 ? g_script0Key : key, static_cast<int>(line), static_cast<int>(token)};
        havePosition = true;
    }
    if (havePosition) {
        ScriptFile scratch;
        const ScriptFile *file = scriptLines(p.key, scratch);
        if (!file)
            return refuse("File: the script " + ulltos32(p.key) + " no longer exists");
        if (p.line + 1 > static_cast<int>(file->lineCount()))
            return refuse("File: line " + std::to_string(p.line + 1) +
                          " is past the end of its script");
        // FileSum is optional and compared only when its key names the same script as File.
        if (const KeyValue *sum = keys.find("FileSum"); sum && sum->values.size() >= 2) {
            uint64_t key = 0;
            uint32_t saved = 0;
            if (!snapBase32(sum->values[0], key) || !snapHex(sum->values[1], saved))
                return refuse("FileSum: bad value");
            if ((key == 0 ? g_script0Key : key) == p.key && saved != checksumOf(*file))
                return refuse("the script " + ulltos32(p.key) + " changed since the save");
        }
    }
    // Everything checked: variables, subroutine state and position.
    std::erase_if(g_vars.namedIntegers, [](const auto &e) { return savedName(e.first); });
    std::erase_if(g_vars.namedStrings, [](const auto &e) { return savedName(e.first); });
    for (auto &[name, value] : integers)
        g_vars.namedIntegers[name] = value;
    for (auto &[name, value] : strings)
        g_vars.namedStrings[name] = value;
    controlReset();
    // The slot switch happens through the pending mechanism, after the current command.
    setPendingScript(p.key);
    g_interp.currentLine = p.line;
    g_interp.currentToken = p.token;
    g_interp.resumeFlag = kResumeSaveLoad;
    g_interp.skipToNext = false;
    g_interp.lastTextLine = -1;
    NameHash loadLabel = nameHash("load_lb");
    g_interp.pendingLabel = g_labelTable.count(loadLabel) ? loadLabel : 0;
    return true;
}
