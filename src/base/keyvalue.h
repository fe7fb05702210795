#pragma once
// The key/value text of setting.dat: lines "key = value,value,...", CR LF separated.

#include <string>
#include <string_view>
#include <vector>

constexpr size_t kKeyMaxBytes = 255;
constexpr size_t kValueMaxBytes = 65535;

struct KeyValue {
    std::string key;
    std::vector<std::string> values; // the value split at every ",", at least one element
};

// Splits text into entries in file order. The key is the text before the first single-byte
// "=" of a line (double-byte characters are stepped over), the value the rest of the line;
// both are trimmed of spaces, tabs, CR and LF and cut to kKeyMaxBytes / kValueMaxBytes (at a
// character boundary). Lines without "=" and a last line without a line feed are ignored.
std::vector<KeyValue> keyValueParse(std::string_view text);

// The entry for key, or nullptr; when a key appears more than once, the last one counts.
const KeyValue *keyValueFind(const std::vector<KeyValue> &entries, std::string_view key);
