/*
 * Builds the command reference table from TSZ_COMMAND_DOCS and answers two questions from it:
 * which entry belongs to a name, and how many arguments an argument list allows. Lookup is a
 * linear search that returns the first entry whose name is equal. Counting walks the list once,
 * character by character, and closes an item at each comma or bracket.
 */
#include "base/command_docs.h"

#include <algorithm>
#include <iterator>

namespace {

#define TSZ_DOC_ENTRY(name, arguments, description) {#name, arguments, description},
const CommandDoc kDocs[] = {TSZ_COMMAND_DOCS(TSZ_DOC_ENTRY)};
#undef TSZ_DOC_ENTRY

} // namespace

const CommandDoc *commandDoc(std::string_view name)
{
    auto it = std::find_if(std::begin(kDocs), std::end(kDocs),
                           [&](const CommandDoc &d) { return name == d.name; });
    // A name the table lacks gives nullptr, which checkArgCount treats as "no list to quote".
    return it != std::end(kDocs) ? it : nullptr;
}

// Example: "message [, show]" closes "message " at the opening bracket, giving least 1 and most 1.
// The empty item before the comma counts nothing. " show" closes at the closing bracket inside
// depth 1, so only most rises, to 2.
ArgumentRange commandArgumentRange(std::string_view arguments)
{
    ArgumentRange range;
    int depth = 0;     // brackets open at this point
    int itemDepth = 0; // brackets open where the current item began
    bool inNote = false;
    bool hasText = false;
    bool repeats = false;
    auto endItem = [&](std::string_view item) {
        const bool ellipsis = item.find("...") != std::string_view::npos;
        repeats = repeats || ellipsis;
        // A bare "..." repeats the item before it and is no argument of its own.
        if (hasText && item.find_first_not_of(" .") != std::string_view::npos) {
            ++range.most;
            if (itemDepth == 0)
                ++range.least;
        }
        hasText = false;
    };
    size_t itemStart = 0;
    // The loop runs one past the end and reads that position as a comma, so the last item is
    // closed like every other.
    for (size_t i = 0; i <= arguments.size(); ++i) {
        const char c = i < arguments.size() ? arguments[i] : ',';
        if (inNote) {
            // Every character up to and including ')' is skipped, so the words of a note never
            // mark an item as having text.
            inNote = c != ')';
            continue;
        }
        if (c == '(') {
            inNote = true;
        } else if (c == ',' || c == '[' || c == ']') {
            endItem(arguments.substr(itemStart, i - itemStart));
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
            // The depth is recorded after the bracket is applied, so an item that begins inside
            // brackets counts only toward most.
            itemDepth = depth;
            itemStart = i + 1;
        } else if (c != ' ') {
            hasText = true;
        }
    }
    // Example: "[value, ...]" counts "value" toward most only, and the bare " ..." sets repeats,
    // so the result is least 0 and most -1.
    if (repeats)
        range.most = -1;
    return range;
}
