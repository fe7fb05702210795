#pragma once
// The four variable stores: 256 numbered integers and strings, and named ones (which exist
// only after a declaration). All global for the whole run.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

constexpr int kNumberedVariableCount = 256;

struct VariableStores {
    int32_t integers[kNumberedVariableCount] = {};
    std::string strings[kNumberedVariableCount];
    std::unordered_map<std::string, int32_t> namedIntegers;
    std::unordered_map<std::string, std::string> namedStrings;
};

extern VariableStores g_vars;

// A resolved reference: a numbered slot (index >= 0) or a named one.
struct VariableRef {
    int index = -1;
    std::string name;
    bool valid = false;
};

// Storage behind a reference, or nullptr when the named variable does not exist (or the
// reference is invalid).
int32_t *integerVariable(const VariableRef &ref);
std::string *stringVariable(const VariableRef &ref);

void variablesReset();
