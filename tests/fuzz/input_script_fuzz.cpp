// Parses arbitrary --input replay files: every line is accepted as an event or the whole file
// is refused with a "NAME:LINE: reason" error, and accepted events come in time order.
#include "platform/platform_internal.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using platform_detail::ScriptedEvent;
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<ScriptedEvent> events;
    std::string error;
    bool parsed = platform_detail::parseInputScript(text, "fuzz.txt", events, error);
    if (parsed) {
        for (size_t i = 1; i < events.size(); ++i)
            if (events[i].timeMs < events[i - 1].timeMs)
                std::abort();
    } else if (!events.empty() || error.rfind("fuzz.txt:", 0) != 0) {
        std::abort();
    }
    // The public door agrees, and queues nothing for a refused file.
    platformClearInput();
    if (platformLoadInputText(text, "fuzz.txt", error) != parsed ||
        platformPendingInput() != events.size())
        std::abort();
    platformClearInput();
    return 0;
}
