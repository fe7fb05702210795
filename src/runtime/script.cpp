#include "runtime/script.h"

#include "base/messages.h"
#include "base/numtext.h"
#include "base/report.h"
#include "base/sjis_scan.h"
#include "platform/large_memory.h"
#include "resource/archive.h"
#include "resource/format.h"
#include "resource/index.h"
#include "resource/script_names.h"
#include "runtime/commands.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

LabelTable g_labelTable;
std::unordered_map<ScriptKey, std::string> g_scriptNameTable;
std::unordered_map<ScriptKey, std::string> g_scriptPathTable;
std::unordered_map<ScriptKey, ReadLineMap> g_readLineMaps;

namespace {

constexpr char kScriptDat[] = "script.dat";
// Scripts this large are inflated on a helper thread while the lines that are out get tokenised.
constexpr uint32_t kPipelinedScriptMin = uint32_t(1) << 20;

std::unordered_map<ScriptKey, IndexEntry> s_scriptIndex;
std::vector<ScriptKey> s_scriptOrder;
bool s_scriptDatPresent = false;

const NameHash kHashIf = nameHash("if");
const NameHash kHashElseif = nameHash("elseif");
const NameHash kHashElse = nameHash("else");
const NameHash kHashDefsub = nameHash("defsub");
const NameHash kHashFuncLua = nameHash("funcLua");
const NameHash kHashFuncSqu = nameHash("funcSqu");

bool isInlineBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Splits at commas outside quotes; the first part, trimmed.
std::string_view firstCommaPart(std::string_view s)
{
    return trimBlanks(s.substr(0, findArgumentComma(s)));
}

// One piece of a command line, bytes [begin, end) of the text (between colons, trimmed, not
// empty): one or more command pairs. NULs are written only at or after the end of a token
// already taken, never into bytes still to be read.
void tokenisePiece(ScriptFile &out, size_t begin, size_t end)
{
    const char *text = out.text();
    size_t pos = begin;
    for (;;) {
        // The name: the first byte and the name characters after it.
        size_t nameEnd = pos < end ? pos + 1 : pos;
        while (nameEnd < end && isNameChar(static_cast<unsigned char>(text[nameEnd])))
            ++nameEnd;
        std::string_view name(text + pos, nameEnd - pos);
        std::string_view rest(text + nameEnd, end - nameEnd);
        NameHash h = out.addNameToken(name);

        size_t remainder; // where a further command starts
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
                // The byte after the parenthesis is skipped, so it can take the NUL.
                out.addTextToken(nameEnd, close + 1);
                remainder = nameEnd + close + 2;
            } else {
                out.addEmptyToken();
                remainder = nameEnd + 1;
            }
        } else if (h == kHashElse) {
            out.addEmptyToken();
            remainder = nameEnd + 1;
        } else {
            if (h == kHashDefsub)
                declareSubroutine(nameHash(trimBlanks(rest)));
            else if (h == kHashFuncLua || h == kHashFuncSqu)
                declareScriptFunctionKey(nameHash(firstCommaPart(rest)));
            out.addTextToken(nameEnd, rest.size());
            return;
        }
        // if / elseif / else: the rest of the piece is a further command.
        pos = std::min(remainder, end);
        while (pos < end && isInlineBlank(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos >= end) {
            out.addEmptyToken();
            out.addEmptyToken();
            return;
        }
    }
}

// A piece [begin, end) of a command line, trimmed; nothing when only blanks remain.
void tokeniseTrimmedPiece(ScriptFile &out, size_t begin, size_t end)
{
    const char *text = out.text();
    while (begin < end && isBlank(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isBlank(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (begin < end)
        tokenisePiece(out, begin, end);
}

// The bytes a command line's scan must look at outside quotes: lead bytes, quotes and the
// separators ';', '/' and ':'. Every other byte is passed over with one table lookup.
constexpr std::array<bool, 256> kLineStops = [] {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 256; ++c)
        stops[c] = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) || c == '"' || c == '\'' ||
                   c == ';' || c == '/' || c == ':';
    return stops;
}();

// One line, bytes [begin, end) of the text without its LF.
void tokeniseLine(ScriptFile &out, size_t begin, size_t end)
{
    out.beginLine();
    const char *text = out.text();
    // A blank line of a CRLF file is a lone CR. It is an empty line, as in an LF file: otherwise
    // no paragraph of such a file would end, and the label scan would pass over every label
    // after the first text line.
    if (end - begin == 1 && text[begin] == '\r')
        end = begin;
    if (begin == end || !isAsciiLetter(static_cast<unsigned char>(text[begin]))) {
        out.addTextToken(begin, end - begin);
        if (begin < end && text[begin] == '*')
            out.countLabelLine();
        return;
    }
    char quote = 0;
    size_t pieceStart = begin;
    size_t stop = end;
    for (size_t i = begin; i < end; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (quote) {
            if (c == static_cast<unsigned char>(quote))
                quote = 0;
            else if (isLeadByte(c))
                ++i;
            continue;
        }
        if (!kLineStops[c])
            continue;
        if (isLeadByte(c)) {
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = static_cast<char>(c);
        } else if (c == ';' || (c == '/' && i + 1 < end && text[i + 1] == '/')) {
            stop = i;
            break;
        } else if (c == ':') {
            tokeniseTrimmedPiece(out, pieceStart, i);
            pieceStart = i + 1;
        }
    }
    if (pieceStart < stop)
        tokeniseTrimmedPiece(out, pieceStart, stop);
    if (out.tokenCount(out.lineCount() - 1) == 0) {
        // Only a comment or blanks: the line still counts, as an empty command line.
        out.addEmptyToken();
        out.addEmptyToken();
    }
}

// The end of the line starting at begin: its LF, or end when no LF ends it. An LF right after
// a lead byte belongs to that character. Positions after a byte outside the lead-byte ranges
// are character boundaries, so only the run of lead-range bytes before an LF has to be paired
// up to tell.
size_t lineEnd(const char *text, size_t begin, size_t end)
{
    size_t from = begin;
    while (const void *found = std::memchr(text + from, '\n', end - from)) {
        size_t lf = static_cast<size_t>(static_cast<const char *>(found) - text);
        size_t run = lf;
        while (run > begin && isLeadByte(static_cast<unsigned char>(text[run - 1])))
            --run;
        if ((lf - run) % 2 == 0)
            return lf;
        from = lf + 1;
    }
    return end;
}

// Tokenises the complete lines among the first avail bytes of out's text from *start on and
// moves *start past them; what follows the last line end waits for more text.
void tokeniseCompleteLines(ScriptFile &out, size_t *start, size_t avail)
{
    for (;;) {
        size_t end = lineEnd(out.text(), *start, avail);
        if (end == avail)
            return; // no LF ends a line yet
        tokeniseLine(out, *start, end);
        *start = end + 1;
    }
}

// Tokenises the lines from start up to size; a last line without LF counts only with two or
// more bytes.
void tokeniseRest(ScriptFile &out, size_t start, size_t size)
{
    const char *text = out.text();
    while (start < size) {
        size_t end = lineEnd(text, start, size);
        if (end == size) {
            // A last line without LF counts only with two or more bytes.
            if (size - start >= 2)
                tokeniseLine(out, start, size);
            break;
        }
        tokeniseLine(out, start, end);
        start = end + 1;
    }
}

// Inflates stored into text (capacity bytes) and tokenises the lines as they come out: a helper
// thread inflates in steps while this thread tokenises every line already complete, so on two
// processors loading a large script costs little more than inflating it. False when the data is
// not one whole zlib stream that fits; *length is the inflated size.
bool inflateTokenising(ScriptFile &out, const uint8_t *stored, size_t storedSize, size_t capacity,
                       size_t *length)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    std::atomic<size_t> produced{0};
    std::atomic<int> result{Z_OK};   // Z_OK while the helper runs, then its last zlib code
    std::atomic<uint32_t> signal{0}; // advanced at every step and at the end
    auto *text = reinterpret_cast<Bytef *>(out.text());
    std::thread inflater([&] {
        constexpr size_t kStep = size_t(256) << 10;
        zs.next_in = const_cast<Bytef *>(stored);
        zs.avail_in = static_cast<uInt>(storedSize);
        zs.next_out = text;
        int rc = Z_OK;
        while (rc == Z_OK) {
            size_t room = capacity - zs.total_out;
            if (room == 0) {
                rc = Z_BUF_ERROR; // more text than the index promised
                break;
            }
            zs.avail_out = static_cast<uInt>(std::min(room, kStep));
            // Z_BUF_ERROR here means no progress with room left: the stream ends early.
            rc = inflate(&zs, Z_NO_FLUSH);
            produced.store(zs.total_out, std::memory_order_release);
            signal.fetch_add(1, std::memory_order_release);
            signal.notify_one();
        }
        result.store(rc == Z_OK ? Z_STREAM_ERROR : rc, std::memory_order_release);
        signal.fetch_add(1, std::memory_order_release);
        signal.notify_one();
    });
    size_t start = 0;
    for (;;) {
        const uint32_t seen = signal.load(std::memory_order_acquire);
        const bool finished = result.load(std::memory_order_acquire) != Z_OK;
        tokeniseCompleteLines(out, &start, produced.load(std::memory_order_acquire));
        if (finished)
            break;
        signal.wait(seen, std::memory_order_acquire);
    }
    inflater.join();
    const bool ok = result.load() == Z_STREAM_END;
    *length = zs.total_out;
    inflateEnd(&zs);
    if (ok)
        tokeniseRest(out, start, *length);
    return ok;
}

// Splits the first size bytes of out's text into lines and tokenises each in place.
void tokeniseInPlace(ScriptFile &out, size_t size) { tokeniseRest(out, 0, size); }

bool isLabelChar(unsigned char c) { return isNameChar(c) || (c >= 0xA1 && c <= 0xDF); }

} // namespace

void ScriptFile::clear()
{
    m_text.reset();
    m_names.clear();
    m_tokens.clear();
    m_lineStart.clear();
    m_labelLines = 0;
    std::fill(std::begin(m_nameCache), std::end(m_nameCache), CachedName{});
}

char *ScriptFile::resetText(size_t size)
{
    clear();
    if (size >= kInNames)
        return nullptr; // token offsets could not tell text from names
    m_text.reset(static_cast<char *>(largeMemoryAlloc(size + 1)));
    if (!m_text)
        return nullptr;
    m_text[size] = '\0';
    // Room for a typical script's tokens, lines and names, so that they rarely grow.
    m_tokens.reserve(size / 8 + 16);
    m_lineStart.reserve(size / 16 + 16);
    m_names.reserve(256);
    m_names.push_back('\0'); // what every empty token points at
    return m_text.get();
}

NameHash ScriptFile::addNameToken(std::string_view name)
{
    if (name.empty()) {
        addEmptyToken();
        return nameHash(name);
    }
    // Scripts use few distinct names: a recent one is found by its bytes, without hashing.
    auto first = static_cast<unsigned char>(name.front());
    auto last = static_cast<unsigned char>(name.back());
    CachedName &cached = m_nameCache[(name.size() * 131 + first * 31 + last) % kNameCacheSize];
    if (cached.length == name.size() &&
        std::memcmp(m_names.data() + cached.offset, name.data(), name.size()) == 0) {
        m_tokens.push_back({cached.offset | kInNames, cached.length});
        return cached.hash;
    }
    auto offset = static_cast<uint32_t>(m_names.size());
    m_names.append(name);
    m_names.push_back('\0');
    m_tokens.push_back({offset | kInNames, static_cast<uint32_t>(name.size())});
    cached = {nameHash(name), offset, static_cast<uint32_t>(name.size())};
    return cached.hash;
}

const LabelTable::Entry *LabelTable::find(NameHash hash) const
{
    if (m_slots.empty())
        return nullptr;
    size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.entry == 0)
            return nullptr;
        if (slot.hash == hash)
            return &m_entries[slot.entry - 1];
    }
}

bool LabelTable::emplace(NameHash hash, LabelRecord record)
{
    reserve(m_entries.size() + 1);
    size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    for (; m_slots[i].entry != 0; i = (i + 1) & mask)
        if (m_slots[i].hash == hash)
            return false;
    m_entries.emplace_back(hash, std::move(record));
    m_slots[i] = {hash, static_cast<uint32_t>(m_entries.size())};
    return true;
}

void LabelTable::reserve(size_t count)
{
    if (count * 2 <= m_slots.size())
        return;
    size_t capacity = 64;
    while (capacity < count * 2)
        capacity *= 2;
    m_entries.reserve(capacity / 2);
    // NameHash is a CRC, spread well enough that its low bits index the slots directly.
    LargeVector<Slot> slots(capacity, Slot{0, 0});
    size_t mask = slots.size() - 1;
    for (const Slot &old : m_slots) {
        if (old.entry == 0)
            continue;
        size_t i = old.hash & mask;
        while (slots[i].entry != 0)
            i = (i + 1) & mask;
        slots[i] = old;
    }
    m_slots = std::move(slots);
}

void LabelTable::clear()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_slots.clear();
    m_slots.shrink_to_fit();
}

uint8_t *ReadLineMap::find(int line)
{
    auto it = std::lower_bound(entries.begin(), entries.end(), line,
                               [](const auto &e, int l) { return e.first < l; });
    return it != entries.end() && it->first == line ? &it->second : nullptr;
}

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
    std::vector<IndexEntry> entries;
    IndexError err = indexReadFile(fp, entries);
    g_scriptPathTable.clear();
    if (err == IndexError::None)
        for (auto &[key, path] : scriptNamesRead(fp))
            g_scriptPathTable.emplace(key, std::move(path));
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
    // A large block: the packed text of a big script is read whole, and faulting it in by small
    // pages costs a noticeable share of start-up.
    struct LargeFree {
        void operator()(uint8_t *block) const { largeMemoryFree(block); }
    };
    std::unique_ptr<uint8_t[], LargeFree> stored(
        static_cast<uint8_t *>(largeMemoryAlloc(std::max<uint32_t>(e.stored, 1))));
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
    // The text is inflated straight into the script's own buffer and tokenised there. The shared
    // buffer still grows as loading a script has always grown it, for callers of getFileMemory.
    char *text = out.resetText(e.unpacked);
    if (!text) {
        ReportError(msg::kScriptNoMemory);
        return false;
    }
    if (e.unpacked >= kPipelinedScriptMin) {
        size_t length = 0;
        if (!inflateTokenising(out, stored.get(), e.stored, e.unpacked, &length)) {
            out.clear();
            ReportError(scriptKeyName(key) + msg::kScriptLoadFailed);
            return false;
        }
        setCommandName(scriptKeyName(key));
        return true;
    }
    uLongf length = e.unpacked;
    int rc = uncompress(reinterpret_cast<Bytef *>(text), &length, stored.get(), e.stored);
    if (rc != Z_OK) {
        out.clear();
        ReportError(scriptKeyName(key) + msg::kScriptLoadFailed);
        return false;
    }
    stored.reset();
    setCommandName(scriptKeyName(key));
    tokeniseInPlace(out, length);
    return true;
}

void tokeniseText(std::string_view text, ScriptFile &out)
{
    char *copy = out.resetText(text.size());
    if (!copy)
        return;
    if (!text.empty())
        std::memcpy(copy, text.data(), text.size());
    tokeniseInPlace(out, text.size());
}

bool scanLabels(ScriptKey key, const ScriptFile &file)
{
    ReadLineMap &readMap = g_readLineMaps[key];
    g_labelTable.reserve(g_labelTable.size() + file.labelLineCount());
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
            std::string_view name = first.substr(1, end - 1);
            if (!problem &&
                !g_labelTable.emplace(nameHash(name),
                                      LabelRecord{std::string(name), key, static_cast<int>(i)}))
                problem = msg::kDuplicateLabel;
            if (problem) {
                ReportError(scriptKeyName(key) + "[" + std::to_string(i + 1) + "] " +
                            std::string(first) + problem);
                return false;
            }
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

bool loadAllScripts(std::initializer_list<ScriptKeep> keep)
{
    if (!loadScriptIndex())
        return false;
    ScriptFile temp;
    for (ScriptKey key : s_scriptOrder) {
        ScriptFile *file = &temp;
        for (const ScriptKeep &k : keep)
            if (k.key == key)
                file = k.file;
        if (!loadScript(key, *file) || !scanLabels(key, *file))
            return false;
    }
    return true;
}

void scriptTablesClear()
{
    g_labelTable.clear();
    g_scriptNameTable.clear();
    g_scriptPathTable.clear();
    g_readLineMaps.clear();
}
