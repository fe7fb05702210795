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
    return it != std::end(kDocs) ? it : nullptr;
}
