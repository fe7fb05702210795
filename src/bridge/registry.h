#pragma once
// The command registry: every name of the command list, and the native registration.

#include <string_view>

enum class FrontEnds { All, Native };
enum class CommandStatus { Body, Raw, Todo };

struct CommandListEntry {
    const char *family;
    const char *name;
    FrontEnds frontEnds;
    CommandStatus status;
};

// Every core built-in and engine command name, in registration order.
const CommandListEntry *commandList(size_t &count);

// Enters every built command into the native command table: core built-ins first, then the
// engine commands.
void registerNativeCommands();
