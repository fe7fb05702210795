#pragma once
// Scripts in memory: script.dat's index, loading and tokenising scripts into lines of tokens,
// and the tables the start-up scan builds (labels, script names, already-read maps).

#include "base/codepage.h"
#include "base/hash.h"
#include "platform/large_memory.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The large tables of scripts and labels, in memory that is cheap to fill (see large_memory.h).
template <class T> using LargeVector = std::vector<T, LargeMemoryAllocator<T>>;

// One script's lines. The script text is kept in one buffer and tokenised in place: a text
// line's token and an argument token are views of that buffer, with the byte after each
// overwritten by a NUL, so command handlers get a NUL-terminated argument without a copy.
// Command names (which run straight into their argument) live in a small buffer of their own,
// once per distinct name.
class ScriptFile {
public:
    void clear();
    size_t lineCount() const { return m_lineStart.size(); }
    uint32_t tokenCount(size_t line) const { return tokenEnd(line) - m_lineStart[line]; }
    std::string_view token(size_t line, uint32_t index) const
    {
        const Token &t = m_tokens[m_lineStart[line] + index];
        const char *base = t.offset & kInNames ? m_names.data() : m_text.get();
        return {base + (t.offset & ~kInNames), t.length};
    }

    // Building. resetText() drops everything and returns room for size bytes of script text
    // and the NUL after them (nullptr when the memory cannot be had or size reaches 2 GiB,
    // which the script index never allows); the caller fills it and tokenises it in place
    // with beginLine() and the add functions, line by line.
    char *resetText(size_t size);
    char *text() { return m_text.get(); }
    void beginLine() { m_lineStart.push_back(static_cast<uint32_t>(m_tokens.size())); }
    // Bytes [offset, offset + length) of the text; the byte after them becomes a NUL.
    void addTextToken(size_t offset, size_t length)
    {
        m_text[offset + length] = '\0';
        m_tokens.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length)});
    }
    // A command name, copied unless the same name was stored recently; returns its NameHash.
    NameHash addNameToken(std::string_view name);
    void addEmptyToken() { m_tokens.push_back({kInNames, 0}); }
    // Lines that start with '*': at least as many as the labels the scan will find.
    void countLabelLine() { ++m_labelLines; }
    size_t labelLineCount() const { return m_labelLines; }

private:
    struct Token {
        uint32_t offset; // into the text, or into the names with kInNames set
        uint32_t length;
    };
    static constexpr uint32_t kInNames = 0x80000000u;
    static constexpr size_t kNameCacheSize = 64;
    struct CachedName {
        uint32_t hash;
        uint32_t offset; // in the names
        uint32_t length; // 0: empty slot
    };
    uint32_t tokenEnd(size_t line) const
    {
        return line + 1 < m_lineStart.size() ? m_lineStart[line + 1]
                                             : static_cast<uint32_t>(m_tokens.size());
    }
    struct FreeText {
        void operator()(char *text) const { largeMemoryFree(text); }
    };
    std::unique_ptr<char[], FreeText> m_text;
    std::string m_names;
    LargeVector<Token> m_tokens;
    LargeVector<uint32_t> m_lineStart;
    size_t m_labelLines = 0;
    CachedName m_nameCache[kNameCacheSize] = {};
};

struct LabelRecord {
    std::string name;
    ScriptKey script = 0;
    int line = 0; // index of the label line
};

// Lines that start a text paragraph, in ascending order, with their read flags (0/1).
struct ReadLineMap {
    LargeVector<std::pair<int, uint8_t>> entries;
    uint8_t *find(int line);
};

// Label NameHash -> LabelRecord, filled once at start-up and then read by every jump. The
// records sit in one array, found through an open-addressing index of their positions, so
// filling it allocates only as the arrays double. find() and end() work as a map's do
// (it->second is the record); end() is a null pointer.
class LabelTable {
public:
    using Entry = std::pair<NameHash, LabelRecord>;
    const Entry *find(NameHash hash) const;
    const Entry *end() const { return nullptr; }
    size_t count(NameHash hash) const { return find(hash) ? 1 : 0; }
    size_t size() const { return m_entries.size(); }
    // Every record, in the order they were added.
    const LargeVector<Entry> &entries() const { return m_entries; }
    // Adds a record unless the hash is present; false (and nothing changed) when it is.
    bool emplace(NameHash hash, LabelRecord record);
    // Makes room for count records in all, so that filling up to there never moves them.
    void reserve(size_t count);
    void clear();

private:
    struct Slot {
        NameHash hash;
        uint32_t entry; // index + 1 into m_entries; 0: free
    };
    LargeVector<Entry> m_entries;
    LargeVector<Slot> m_slots; // a power of two in size, at most half full
};

extern LabelTable g_labelTable;
extern std::unordered_map<ScriptKey, std::string> g_scriptNameTable;
// The path each script was packed from ("script/chapter1.txt", Shift_JIS), when script.dat
// records it; authors' notes name scripts by it.
extern std::unordered_map<ScriptKey, std::string> g_scriptPathTable;
extern std::unordered_map<ScriptKey, ReadLineMap> g_readLineMaps;

// Reads script.dat's index. Reports and returns false on failure.
[[nodiscard]] bool loadScriptIndex();
bool scriptIndexHas(ScriptKey key);
void scriptIndexClear();
// Keys in index order.
const std::vector<ScriptKey> &scriptIndexKeys();

// Loads, decompresses and tokenises one script into out, replacing what out held.
[[nodiscard]] bool loadScript(ScriptKey key, ScriptFile &out);

// Splits a copy of text into lines and tokenises each into out, replacing what out held
// (registers defsub/funcLua/funcSqu names as a side effect). Leaves out empty when the memory
// for the copy cannot be had.
void tokeniseText(std::string_view text, ScriptFile &out);

// A script whose lines the start-up step keeps instead of dropping them after the scan.
struct ScriptKeep {
    ScriptKey key;
    ScriptFile *file;
};

// The start-up step: every script tokenised once, labels, names and read maps built. The
// scripts named in keep are left tokenised in their files (untouched when not in the index),
// so that start-up need not load them a second time.
[[nodiscard]] bool loadAllScripts(std::initializer_list<ScriptKeep> keep = {});

// Label scan of one tokenised script. Reports and returns false on a bad or duplicate label.
[[nodiscard]] bool scanLabels(ScriptKey key, const ScriptFile &file);

// The base-32 display name of a key.
std::string scriptKeyName(ScriptKey key);

// Frees every table built at start-up (teardown and tests).
void scriptTablesClear();
