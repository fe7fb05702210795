/*
 * Turns a VariableRef into a pointer to its storage. A non-negative index selects a fixed numbered
 * slot, while a name is only looked up, never created, in the named maps. variablesReset zeroes
 * the slots and empties the maps, so pointers into the maps must not be kept across it.
 */
#include "runtime/variables.h"

VariableStores g_vars;

int32_t *integerVariable(const VariableRef &ref)
{
    if (!ref.valid)
        return nullptr;
    // An index of kNumberedVariableCount or more gives nullptr, as an invalid ref does.
    if (ref.index >= 0)
        return ref.index < kNumberedVariableCount ? &g_vars.integers[ref.index] : nullptr;
    auto it = g_vars.namedIntegers.find(ref.name);
    return it == g_vars.namedIntegers.end() ? nullptr : &it->second;
}

std::string *stringVariable(const VariableRef &ref)
{
    if (!ref.valid)
        return nullptr;
    if (ref.index >= 0)
        return ref.index < kNumberedVariableCount ? &g_vars.strings[ref.index] : nullptr;
    auto it = g_vars.namedStrings.find(ref.name);
    return it == g_vars.namedStrings.end() ? nullptr : &it->second;
}

void variablesReset()
{
    for (int32_t &v : g_vars.integers)
        v = 0;
    for (std::string &s : g_vars.strings)
        s.clear();
    g_vars.namedIntegers.clear();
    g_vars.namedStrings.clear();
}
