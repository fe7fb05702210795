/*
 * Parses setting.dat text line by line. Each line is scanned by whole Shift_JIS characters via
 * sjisCharLength, so the trail byte of a double-byte character is never mistaken for the "="
 * separator. The trim and cut helpers shape each key and value. The value is then split at commas
 * into separate strings, and keyValueFind searches the finished vector backwards.
 */
#include "base/keyvalue.h"

#include "base/codepage.h"

namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

// Cuts s to at most limit bytes without splitting a double-byte character.
std::string_view cut(std::string_view s, size_t limit)
{
    if (s.size() <= limit)
        return s;
    size_t end = 0;
    while (end < s.size()) {
        // cut keeps only whole characters. With limit 3 and a two-byte character at offset 2, next
        // becomes 4, so the loop stops and 2 bytes remain.
        size_t next = end + sjisCharLength(s, end);
        if (next > limit)
            break;
        end = next;
    }
    return s.substr(0, end);
}

} // namespace

std::vector<KeyValue> keyValueParse(std::string_view text)
{
    std::vector<KeyValue> entries;
    size_t start = 0;
    for (size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
        std::string_view line = text.substr(start, lf - start);
        size_t equals = std::string_view::npos;
        for (size_t i = 0; i < line.size(); i += sjisCharLength(line, i))
            if (line[i] == '=') {
                equals = i;
                break;
            }
        if (equals == std::string_view::npos)
            continue;
        KeyValue entry;
        entry.key = cut(trim(line.substr(0, equals)), kKeyMaxBytes);
        std::string_view value = cut(trim(line.substr(equals + 1)), kValueMaxBytes);
        for (size_t from = 0;;) {
            size_t comma = value.find(',', from);
            // On the last piece comma is npos, so comma - from wraps to a huge count. substr
            // clamps it to the rest of the value, so that piece runs to the end. An empty value
            // still yields one empty element.
            entry.values.emplace_back(value.substr(from, comma - from));
            if (comma == std::string_view::npos)
                break;
            from = comma + 1;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

const KeyValue *keyValueFind(const std::vector<KeyValue> &entries, std::string_view key)
{
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].key == key)
            return &entries[i];
    return nullptr;
}
