/*
 * Parses save-slot text into key/value lines and reads their values strictly. snapshotKeysParse
 * fills the entries, trims each value and then indexes the entries by key. SnapReader walks one
 * line's values in order, handing each to a snap* parser, and its ok flag latches false on the
 * first failure so a caller checks once with done.
 */
#include "base/snapshot_text.h"

#include <cmath>
#include <cstdlib>

void snapshotKeysParse(std::string_view text, SnapshotKeys &out)
{
    // byKey below holds views and pointers into these elements, so entries must stay unchanged
    // while byKey is used.
    out.entries = keyValueParse(text);
    // The line formats put blanks after some commas; the values themselves never hold any at
    // their ends.
    for (KeyValue &kv : out.entries)
        for (std::string &v : kv.values) {
            size_t first = v.find_first_not_of(" \t");
            size_t last = v.find_last_not_of(" \t");
            // Only spaces and tabs are trimmed: " 12 " becomes "12" and an all-blank value becomes
            // "".
            v = first == std::string::npos ? std::string() : v.substr(first, last - first + 1);
        }
    out.byKey.clear();
    out.byKey.reserve(out.entries.size());
    // A later line with the same key overwrites the earlier pointer, so find returns the last one.
    for (const KeyValue &kv : out.entries)
        out.byKey[kv.key] = &kv;
}

bool snapDecimal(std::string_view text, int64_t low, int64_t high, int64_t &out)
{
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    // At most 18 digits keeps v * 10 within int64 (999999999999999999 < 2^63); a lone "-" fails
    // here as empty.
    if (text.empty() || text.size() > 18)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    v = negative ? -v : v;
    // The range is checked after the sign is applied, so "-5" against [0, 10] fails.
    if (v < low || v > high)
        return false;
    out = v;
    return true;
}

bool snapHex(std::string_view text, uint32_t &out)
{
    // Eight digits fill exactly 32 bits, so no shift loses a digit.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0)
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    out = v;
    return true;
}

bool snapBase32(std::string_view text, uint64_t &out)
{
    if (text.empty() || text.size() > 13)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        // Only upper-case digits are accepted: "a" or "W" fails.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'V' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        v = v << 5 | static_cast<uint64_t>(d);
    }
    out = v;
    return true;
}

bool snapReal(std::string_view text, double &out)
{
    if (text.empty() || text.size() > 40)
        return false;
    std::string s(text);
    char *end = nullptr;
    // The copy supplies the zero terminator strtod needs; "1.5x" fails because end stops short,
    // and "nan" or "inf" fail the finiteness test.
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < -1e9 || v > 1e9)
        return false;
    out = v;
    return true;
}

std::string_view SnapReader::text()
{
    // Reading past the last value fails the line and returns an empty view, which every typed
    // reader then rejects.
    if (!kv || next >= kv->values.size()) {
        ok = false;
        return {};
    }
    return kv->values[next++];
}

int64_t SnapReader::decimal(int64_t low, int64_t high)
{
    int64_t v = 0;
    // A failed read returns 0; ok stays false for the rest of the line.
    if (!snapDecimal(text(), low, high, v))
        ok = false;
    return v;
}

uint32_t SnapReader::hex()
{
    uint32_t v = 0;
    if (!snapHex(text(), v))
        ok = false;
    return v;
}

double SnapReader::real()
{
    double v = 0;
    if (!snapReal(text(), v))
        ok = false;
    return v;
}
