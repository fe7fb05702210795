/*
 * Expands the core and engine command lists twice: once into a table of names, front ends and
 * statuses, and once into native registrations chosen by each entry's status.
 */
#include "bridge/registry.h"

#include "base/command_decls.h"
#include "runtime/commands.h"

namespace {

// Each list row becomes one entry, with family and name stringised.
#define TSZ_ENTRY(family, name, frontEnds, status)                                                 \
    {#family, #name, FrontEnds::frontEnds, CommandStatus::status},
const CommandListEntry kCommandList[] = {TSZ_CORE_COMMANDS(TSZ_ENTRY)
                                             TSZ_ENGINE_COMMANDS(TSZ_ENTRY)};
#undef TSZ_ENTRY

} // namespace

const CommandListEntry *commandList(size_t &count)
{
    // The count comes from the array size, so it follows the lists automatically.
    count = sizeof kCommandList / sizeof kCommandList[0];
    return kCommandList;
}

// The native wrappers: name the command first, then run the body over evaluated arguments
// (Body) or hand it the argument text (Raw).
#define TSZ_NATIVE_Body(name)                                                                      \
    registerCommand(#name, [](const char *text, int length) {                                      \
        setCommandName(#name);                                                                     \
        runNative(cmd_##name, text, length);                                                       \
    });
// Raw bodies get the unsplit argument text and its length, with no evaluation.
#define TSZ_NATIVE_Raw(name)                                                                       \
    registerCommand(#name, [](const char *text, int length) {                                      \
        setCommandName(#name);                                                                     \
        cmd_##name(text, length);                                                                  \
    });
#define TSZ_NATIVE_Todo(name)
#define TSZ_NATIVE(family, name, frontEnds, status) TSZ_NATIVE_##status(name)

void registerNativeCommands()
{
    // Sets g_ctx to the native context before any wrapper can run.
    switchToNative();
    TSZ_CORE_COMMANDS(TSZ_NATIVE)
    TSZ_ENGINE_COMMANDS(TSZ_NATIVE)
}
