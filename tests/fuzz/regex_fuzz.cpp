// Fuzzes the regular-expression layer: input = expression, a NUL byte, then the text.
// Besides not crashing, every match must start and end on a Shift_JIS character boundary and
// lie inside the text, and a substitution without replacements must leave the text unchanged.
#include "base/codepage.h"
#include "base/regex.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<bool> boundaries(std::string_view text)
{
    std::vector<bool> at(text.size() + 1, false);
    for (size_t i = 0; i < text.size(); i += sjisCharLength(text, i))
        at[i] = true;
    at[text.size()] = true;
    return at;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    size_t cut = input.find('\0');
    std::string expression(cut == std::string_view::npos ? input : input.substr(0, cut));
    std::string_view text = cut == std::string_view::npos ? "" : input.substr(cut + 1);
    std::vector<bool> at = boundaries(text);
    std::string out, error;
    int32_t count = 0;

    RegexMatch m;
    if (regexMatch(expression, text, m, error) && m.found) {
        check(m.position >= 0 && m.length >= 0);
        check(static_cast<size_t>(m.position) + static_cast<size_t>(m.length) <= text.size());
        check(at[static_cast<size_t>(m.position)] &&
              at[static_cast<size_t>(m.position + m.length)]);
    }
    if (regexSubstitute(expression, text, out, count, error) && count == 0)
        check(out == text);
    if (regexTranslate(expression, text, out, count, error) && count == 0)
        check(out == text);
    std::vector<std::string> pieces;
    (void)regexSplit(expression, text, pieces, error, static_cast<int32_t>(size % 5) - 1);
    return 0;
}
