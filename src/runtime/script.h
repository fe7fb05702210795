#pragma once
// Scripts in memory: script.dat's index, loading and tokenising scripts into lines of tokens,
// and the tables the start-up scan builds (labels, script names, already-read maps).

#include "runtime/hash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One script's lines. Tokens are stored back to back in one buffer, each followed by a NUL,
// so command handlers get a NUL-terminated argument without a copy.
class ScriptFile {
public:
    void clear();
    size_t lineCount() const { return m_lineStart.size(); }
    uint32_t tokenCount(size_t line) const { return tokenEnd(line) - m_lineStart[line]; }
    std::string_view token(size_t line, uint32_t index) const
    {
        const Token &t = m_tokens[m_lineStart[line] + index];
        return {m_text.data() + t.offset, t.length};
    }
    // Building: beginLine() then addToken() for each token of that line.
    void beginLine() { m_lineStart.push_back(static_cast<uint32_t>(m_tokens.size())); }
    void addToken(std::string_view bytes);
    void reserve(size_t textBytes);

private:
    struct Token {
        uint32_t offset;
        uint32_t length;
    };
    uint32_t tokenEnd(size_t line) const
    {
        return line + 1 < m_lineStart.size() ? m_lineStart[line + 1]
                                              : static_cast<uint32_t>(m_tokens.size());
    }
    std::string m_text;
    std::vector<Token> m_tokens;
    std::vector<uint32_t> m_lineStart;
};

struct LabelRecord {
    std::string name;
    ScriptKey script = 0;
    int line = 0; // index of the label line
};

// Lines that start a text paragraph, in ascending order, with their read flags (0/1).
struct ReadLineMap {
    std::vector<std::pair<int, uint8_t>> entries;
    uint8_t *find(int line);
};

extern std::unordered_map<NameHash, LabelRecord> g_labelTable;
extern std::unordered_map<ScriptKey, std::string> g_scriptNameTable;
extern std::unordered_map<ScriptKey, ReadLineMap> g_readLineMaps;

// The build's script key (low 32 bits of the NameHash64 of the key string).
uint32_t scriptBuildKey();

// Reads script.dat's index. Reports and returns false on failure.
[[nodiscard]] bool loadScriptIndex();
bool scriptIndexHas(ScriptKey key);
void scriptIndexClear();
// Keys in index order.
const std::vector<ScriptKey> &scriptIndexKeys();

// Loads, decompresses and tokenises one script, appending its lines to out.
[[nodiscard]] bool loadScript(ScriptKey key, ScriptFile &out);

// Splits text into lines and tokenises each, appending to out (registers defsub/funcLua/funcSqu
// names as a side effect).
void tokeniseText(std::string_view text, ScriptFile &out);

// The start-up step: every script tokenised once, labels, names and read maps built.
[[nodiscard]] bool loadAllScripts();

// Label scan of one tokenised script. Reports and returns false on a bad or duplicate label.
[[nodiscard]] bool scanLabels(ScriptKey key, const ScriptFile &file);

// The base-32 display name of a key.
std::string scriptKeyName(ScriptKey key);

// Frees every table built at start-up (teardown and tests).
void scriptTablesClear();

// Shift_JIS lead byte: the following byte belongs to the same character.
inline bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool isAsciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool isNameChar(unsigned char c)
{
    return c == '.' || (c >= '0' && c <= '9') || c == '@' || isAsciiLetter(c) || c == '_';
}
inline bool isBlank(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
