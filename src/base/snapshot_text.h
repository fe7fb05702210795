#pragma once
// Strict readers for the values of save-slot lines, shared by the modules that restore their
// state from a snapshot: unlike the lenient number readers of the scripts, every one of them
// refuses empty text, stray characters and values outside the range given.

#include "base/keyvalue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The snapshot's entries by key (the last line of a key counts).
struct SnapshotKeys {
    std::vector<KeyValue> entries;
    std::unordered_map<std::string_view, const KeyValue *> byKey;
    const KeyValue *find(std::string_view key) const
    {
        auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : it->second;
    }
};
void snapshotKeysParse(std::string_view text, SnapshotKeys &out);

// Decimal integer (optional sign) within [low, high].
bool snapDecimal(std::string_view text, int64_t low, int64_t high, int64_t &out);
// Upper- or lower-case hexadecimal without prefix, at most 8 digits.
bool snapHex(std::string_view text, uint32_t &out);
// Base-32 digits "0-9A-V", at most 13 of them (a 64-bit key).
bool snapBase32(std::string_view text, uint64_t &out);
// A finite real number as %g writes it, within [-1e9, 1e9].
bool snapReal(std::string_view text, double &out);

// Reads one line's values in order; the first failure is remembered with the value's index,
// so a reader checks once at its end.
struct SnapReader {
    const KeyValue *kv;
    size_t next = 0;
    bool ok = true;
    explicit SnapReader(const KeyValue *line) : kv(line), ok(line != nullptr) {}
    std::string_view text();
    int64_t decimal(int64_t low, int64_t high);
    uint32_t hex();
    double real();
    // True when every value was read and fine (count: the number of values wanted; more are
    // allowed, as later versions may add some).
    bool done(size_t count) const { return ok && kv && kv->values.size() >= count; }
};
