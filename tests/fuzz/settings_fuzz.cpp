// Fuzzes the readers of setting.dat and already.dat: the compressed container, the key/value
// reader and both settings readers, and the already-read lines. The input is tried as a
// container and, as it is, as the text inside one.
#include "base/keyvalue.h"
#include "persist/already.h"
#include "persist/container.h"
#include "persist/settings.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

BoxAnswer quietBox(BoxKind, const std::string &, const std::string &, const std::string &,
                   const std::string &)
{
    return BoxAnswer::Ok;
}

void ignoreItem(std::string_view item)
{
    if (item.empty())
        std::abort(); // empty items are never declared
}

void applyText(std::string_view text)
{
    settingsReset();
    settingsApplyText(text, false);
    settingsApplyText(text, true);
    // Whatever was read must be written again without trouble.
    std::string written = settingsBuildText();
    std::string file;
    if (!containerEncode(written, file))
        std::abort();
    std::vector<AlreadyScript> scripts = {{10, {0, 0, 0}}, {0, {}}, {~0ull, {1}}};
    alreadyApplyText(text, scripts);
    if (scripts[0].flags.size() != 3 || scripts[2].flags.size() != 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_platform.messageBox = quietBox;
    g_settingsHooks.declareInteger = ignoreItem;
    g_settingsHooks.declareString = ignoreItem;
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string text;
    if (containerDecode(input, text))
        applyText(text);
    applyText(input);
    return 0;
}
