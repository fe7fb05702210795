#include "runtime/script.h"

#include "resource/archive.h"
#include "resource/format.h"
#include "resource/index.h"
#include "runtime/commands.h"
#include "runtime/messages.h"
#include "runtime/numtext.h"
#include "runtime/report.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

std::unordered_map<NameHash, LabelRecord> g_labelTable;
std::unordered_map<ScriptKey, std::string> g_scriptNameTable;
std::unordered_map<ScriptKey, ReadLineMap> g_readLineMaps;

namespace {

constexpr char kScriptDat[] = "script.dat";

std::unordered_map<ScriptKey, IndexEntry> s_scriptIndex;
std::vector<ScriptKey> s_scriptOrder;
bool s_scriptDatPresent = false;

const NameHash kHashIf = nameHash("if");
const NameHash kHashElseif = nameHash("elseif");
const NameHash kHashElse = nameHash("else");
const NameHash kHashDefsub = nameHash("defsub");
const NameHash kHashFuncLua = nameHash("funcLua");
const NameHash kHashFuncSqu = nameHash("funcSqu");

std::string_view trimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && isBlank(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

bool isInlineBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Splits at commas outside quotes; the first part, trimmed.
std::string_view firstCommaPart(std::string_view s)
{
    char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (quote) {
            if (c == static_cast<unsigned char>(quote))
                quote = 0;
            else if (isLeadByte(c))
                ++i;
        } else if (c == '"' || c == '\'') {
            quote = static_cast<char>(c);
        } else if (isLeadByte(c)) {
            ++i;
        } else if (c == ',') {
            return trimBlanks(s.substr(0, i));
        }
    }
    return trimBlanks(s);
}

// One piece of a command line (between colons, trimmed): one or more command pairs.
void tokenisePiece(std::string_view piece, ScriptFile &out)
{
    size_t pos = 0;
    for (;;) {
        // The name: the first byte and the name characters after it.
        size_t nameEnd = pos < piece.size() ? pos + 1 : pos;
        while (nameEnd < piece.size() && isNameChar(static_cast<unsigned char>(piece[nameEnd])))
            ++nameEnd;
        std::string_view name = piece.substr(pos, nameEnd - pos);
        std::string_view rest = piece.substr(nameEnd);
        NameHash h = nameHash(name);
        out.addToken(name);

        size_t remainder = std::string_view::npos; // where a further command starts
        if (h == kHashIf || h == kHashElseif) {
            size_t open = std::string_view::npos;
            size_t close = std::string_view::npos;
            int depth = 0;
            for (size_t i = 0; i < rest.size(); ++i) {
                auto c = static_cast<unsigned char>(rest[i]);
                if (isLeadByte(c)) {
                    ++i;
                } else if (c == '(') {
                    if (open == std::string_view::npos)
                        open = i;
                    ++depth;
                } else if (c == ')' && open != std::string_view::npos) {
                    if (--depth == 0) {
                        close = i;
                        break;
                    }
                }
            }
            if (close != std::string_view::npos) {
                out.addToken(rest.substr(0, close + 1));
                remainder = nameEnd + close + 2; // skip one byte after the parenthesis
            } else {
                out.addToken({});
                remainder = nameEnd + 1;
            }
        } else if (h == kHashElse) {
            out.addToken({});
            remainder = nameEnd + 1;
        } else {
            out.addToken(rest);
            if (h == kHashDefsub) {
                std::string_view sub = trimBlanks(rest);
                declareSubroutine(nameHash(sub));
            } else if (h == kHashFuncLua || h == kHashFuncSqu) {
                declareScriptFunctionKey(nameHash(firstCommaPart(rest)));
            }
            return;
        }
        // if / elseif / else: the rest of the piece is a further command.
        pos = std::min(remainder, piece.size());
        while (pos < piece.size() && isInlineBlank(static_cast<unsigned char>(piece[pos])))
            ++pos;
        if (pos >= piece.size()) {
            out.addToken({});
            out.addToken({});
            return;
        }
    }
}

void tokeniseLine(std::string_view line, ScriptFile &out)
{
    out.beginLine();
    if (line.empty() || !isAsciiLetter(static_cast<unsigned char>(line[0]))) {
        out.addToken(line);
        return;
    }
    char quote = 0;
    size_t pieceStart = 0;
    size_t end = line.size();
    for (size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if (quote) {
            if (c == static_cast<unsigned char>(quote))
                quote = 0;
            else if (isLeadByte(c))
                ++i;
            continue;
        }
        if (isLeadByte(c)) {
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = static_cast<char>(c);
        } else if (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
            end = i;
            break;
        } else if (c == ':') {
            std::string_view piece = trimBlanks(line.substr(pieceStart, i - pieceStart));
            if (!piece.empty())
                tokenisePiece(piece, out);
            pieceStart = i + 1;
        }
    }
    if (pieceStart < end) {
        std::string_view piece = trimBlanks(line.substr(pieceStart, end - pieceStart));
        if (!piece.empty())
            tokenisePiece(piece, out);
    }
    if (out.tokenCount(out.lineCount() - 1) == 0) {
        // Only a comment or blanks: the line still counts, as an empty command line.
        out.addToken({});
        out.addToken({});
    }
}

bool isLabelChar(unsigned char c) { return isNameChar(c) || (c >= 0xA1 && c <= 0xDF); }

} // namespace

void ScriptFile::clear()
{
    m_text.clear();
    m_tokens.clear();
    m_lineStart.clear();
}

void ScriptFile::reserve(size_t textBytes)
{
    m_text.reserve(m_text.size() + textBytes + textBytes / 4);
}

void ScriptFile::addToken(std::string_view bytes)
{
    m_tokens.push_back({static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(bytes.size())});
    m_text.append(bytes);
    m_text.push_back('\0');
}

uint8_t *ReadLineMap::find(int line)
{
    auto it = std::lower_bound(entries.begin(), entries.end(), line,
                               [](const auto &e, int l) { return e.first < l; });
    return it != entries.end() && it->first == line ? &it->second : nullptr;
}

uint32_t scriptBuildKey() { return static_cast<uint32_t>(nameHash64(format::kScriptKeyString)); }

std::string scriptKeyName(ScriptKey key) { return ulltos32(key); }

bool loadScriptIndex()
{
    s_scriptIndex.clear();
    s_scriptOrder.clear();
    std::FILE *fp = std::fopen(kScriptDat, "rb");
    if (!fp) {
        ReportError(std::string(msg::kLoadLabelPrefix) + std::strerror(errno));
        return false;
    }
    std::fseek(fp, 0, SEEK_END);
    long fileSize = std::ftell(fp);
    std::fseek(fp, 0, SEEK_SET);
    uint8_t head[8];
    size_t got = std::fread(head, 1, sizeof head, fp);
    IndexHeader header;
    IndexError err = indexParseHeader(head, got, static_cast<uint64_t>(std::max(fileSize, 0L)), header);
    std::vector<IndexEntry> entries;
    if (err == IndexError::None) {
        std::vector<uint8_t> bytes(size_t(header.count) * format::kEntrySize);
        std::fseek(fp, header.headerSize, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), fp) != bytes.size())
            err = IndexError::Truncated;
        else
            err = indexParseEntries(header, bytes.data(), static_cast<uint64_t>(fileSize), entries);
    }
    std::fclose(fp);
    if (err != IndexError::None) {
        ReportError(std::string(msg::kLoadLabelPrefix) + msg::kIndexBroken + " (" +
                    indexErrorText(err) + ")");
        return false;
    }
    for (const IndexEntry &e : entries) {
        if (!(e.flags & format::kFlagCompressed)) {
            // Script entries are always zlib streams; anything else cannot be located.
            ReportError(std::string(msg::kLoadLabelPrefix) + msg::kIndexBroken +
                        " (script entry not compressed)");
            return false;
        }
        if (s_scriptIndex.emplace(e.hash, e).second)
            s_scriptOrder.push_back(e.hash);
        else
            s_scriptIndex[e.hash] = e;
    }
    s_scriptDatPresent = true;
    return true;
}

bool scriptIndexHas(ScriptKey key) { return s_scriptIndex.count(key) != 0; }

const std::vector<ScriptKey> &scriptIndexKeys() { return s_scriptOrder; }

void scriptIndexClear()
{
    s_scriptIndex.clear();
    s_scriptOrder.clear();
    s_scriptDatPresent = false;
}

bool loadScript(ScriptKey key, ScriptFile &out)
{
    auto it = s_scriptIndex.find(key);
    if (!s_scriptDatPresent || it == s_scriptIndex.end()) {
        ReportError(scriptKeyName(key) + msg::kBadScriptHash);
        return false;
    }
    const IndexEntry &e = it->second;
    std::FILE *fp = std::fopen(kScriptDat, "rb");
    if (!fp) {
        ReportError(std::string(msg::kReadScriptPrefix) + std::strerror(errno));
        return false;
    }
    std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[std::max<uint32_t>(e.stored, 1)]);
    if (!stored) {
        std::fclose(fp);
        ReportError(msg::kScriptNoMemory);
        return false;
    }
    bool readOk = std::fseek(fp, static_cast<long>(e.offset), SEEK_SET) == 0 &&
                  std::fread(stored.get(), 1, e.stored, fp) == e.stored;
    std::fclose(fp);
    if (!readOk) {
        ReportError(scriptKeyName(key) + msg::kScriptLoadFailed);
        return false;
    }
    indexXorWords(stored.get(), e.stored, static_cast<uint32_t>(key) ^ scriptBuildKey());
    if (!fileMemoryReserve(uint64_t(e.unpacked) * 2)) {
        ReportError(msg::kScriptNoMemory);
        return false;
    }
    uLongf length = e.unpacked;
    int rc = uncompress(fileMemory(), &length, stored.get(), e.stored);
    if (rc != Z_OK) {
        ReportError(scriptKeyName(key) + msg::kScriptLoadFailed);
        return false;
    }
    stored.reset();
    setCommandName(scriptKeyName(key));
    tokeniseText(std::string_view(reinterpret_cast<const char *>(fileMemory()), length), out);
    return true;
}

void tokeniseText(std::string_view text, ScriptFile &out)
{
    out.reserve(text.size());
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (isLeadByte(c)) {
            ++i;
        } else if (c == '\n') {
            tokeniseLine(text.substr(start, i - start), out);
            start = i + 1;
        }
    }
    // A last line without LF counts only with two or more bytes.
    if (start < text.size() && text.size() - start >= 2)
        tokeniseLine(text.substr(start), out);
}

bool scanLabels(ScriptKey key, const ScriptFile &file)
{
    ReadLineMap &readMap = g_readLineMaps[key];
    size_t count = file.lineCount();
    for (size_t i = 0; i < count; ++i) {
        std::string_view first = file.token(i, 0);
        if (first.empty() || isAsciiLetter(static_cast<unsigned char>(first[0])))
            continue;
        if (first[0] == '*') {
            size_t end = 1;
            const char *problem = nullptr;
            while (end < first.size()) {
                auto c = static_cast<unsigned char>(first[end]);
                if (c == ':' || c == '/' || c == ' ' || c == '\t' || c == '\r')
                    break;
                if (isLeadByte(c) && end + 1 < first.size()) {
                    end += 2;
                } else if (isLabelChar(c)) {
                    ++end;
                } else {
                    problem = msg::kBadLabelName;
                    break;
                }
            }
            std::string name(first.substr(1, end - 1));
            NameHash h = nameHash(name);
            if (!problem && g_labelTable.count(h))
                problem = msg::kDuplicateLabel;
            if (problem) {
                ReportError(scriptKeyName(key) + "[" + std::to_string(i + 1) + "] " +
                            std::string(first) + problem);
                return false;
            }
            g_labelTable.emplace(h, LabelRecord{std::move(name), key, static_cast<int>(i)});
            continue;
        }
        // A text paragraph: only its first line is recorded; the scan resumes after the next
        // empty line.
        readMap.entries.emplace_back(static_cast<int>(i), 0);
        while (i + 1 < count && !file.token(i + 1, 0).empty())
            ++i;
    }
    g_scriptNameTable[key] = scriptKeyName(key);
    return true;
}

bool loadAllScripts()
{
    if (!loadScriptIndex())
        return false;
    ScriptFile temp;
    for (ScriptKey key : s_scriptOrder) {
        temp.clear();
        if (!loadScript(key, temp) || !scanLabels(key, temp))
            return false;
    }
    return true;
}

void scriptTablesClear()
{
    g_labelTable.clear();
    g_scriptNameTable.clear();
    g_readLineMaps.clear();
}
