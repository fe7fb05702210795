#pragma once
// Declarations of every registered command body, generated from the command list so a body's
// signature always matches what the registration expects.

#include "base/command_context.h"
#include "base/command_list.h"

#define TSZ_DECLARE_Body(name) void cmd_##name(CommandArgs a);
#define TSZ_DECLARE_Raw(name) void cmd_##name(const char *args, int length);
#define TSZ_DECLARE_Todo(name)
#define TSZ_DECLARE(family, name, frontEnds, status) TSZ_DECLARE_##status(name)
TSZ_CORE_COMMANDS(TSZ_DECLARE)
TSZ_ENGINE_COMMANDS(TSZ_DECLARE)
TSZ_BRIDGE_COMMANDS(TSZ_DECLARE)
#undef TSZ_DECLARE

// Each command's name as a constant with linkage, for wrapper templates.
#define TSZ_NAME_CONSTANT(family, name, frontEnds, status)                                         \
    inline constexpr char kCommandName_##name[] = #name;
TSZ_CORE_COMMANDS(TSZ_NAME_CONSTANT)
TSZ_ENGINE_COMMANDS(TSZ_NAME_CONSTANT)
TSZ_BRIDGE_COMMANDS(TSZ_NAME_CONSTANT)
#undef TSZ_NAME_CONSTANT
