/*
 * Holds the steps shared by the Lua and Squirrel hosts. Source text is split into lines the way
 * the script loader splits it. Loading a chunk drives a ChunkLoader's hooks in a fixed order:
 * ensure, read, compile, enter, run, restore the caller's context, finish. Script function calls
 * have their output variable resolved and their inputs evaluated. Declarations are stored under
 * the name's hash.
 */
#include "bridge/script_function.h"

#include "base/hash.h"
#include "base/messages.h"
#include "base/report.h"
#include "resource/archive.h"
#include "runtime/script.h"

#include <cstring>
#include <string_view>

std::string normaliseLines(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 1);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // The byte after a lead byte is skipped, so a trailing byte equal to LF is not taken as a
        // line break.
        if (isLeadByte(c)) {
            ++i;
        } else if (c == '\n') {
            out.append(text, start, i - start);
            out.push_back('\n');
            start = i + 1;
        }
    }
    // A last unterminated piece shorter than two bytes is dropped: "a\nb" gives "a\n", while
    // "a\nbc" gives "a\nbc\n".
    if (start < text.size() && text.size() - start >= 2) {
        out.append(text, start, std::string::npos);
        out.push_back('\n');
    }
    return out;
}

bool readScriptFunctionArgs(const ScriptFunction &entry, const char *args, int length,
                            VariableRef &output, std::vector<ScriptValue> &values)
{
    setCommandName(entry.name);
    std::vector<std::string_view> raw;
    splitArguments({args, static_cast<size_t>(length)}, raw);
    size_t inputs = raw.size();
    // A non-zero kind means the last argument is the output variable (1 integer, otherwise
    // string), so it is not evaluated as an input.
    if (entry.resultKind != 0) {
        const char *badOutput =
            entry.resultKind == 1 ? msg::kBadIntegerVariable : msg::kBadStringVariable;
        if (raw.empty()) {
            errorc(badOutput);
            return false;
        }
        --inputs;
        output = entry.resultKind == 1 ? resolveInteger(raw.back()) : resolveString(raw.back());
        if (!output.valid) {
            errorc(badOutput);
            return false;
        }
    }
    values.clear();
    for (size_t i = 0; i < inputs; ++i) {
        values.push_back(evaluate(raw[i]));
        // Stops at the first argument that has no value; values then holds the pieces evaluated so
        // far.
        if (values.back().kind == -1) {
            errorc(msg::kBadArgType);
            return false;
        }
    }
    return true;
}

void loadChunkCommand(CommandArgs a, const ChunkLoader &loader)
{
    std::string path = g_ctx.getText(a, 1);
    // The caller's language and full context are captured before any hook runs, so they can be
    // restored after enter replaces g_ctx.
    const bool switching = g_ctx.language != loader.language;
    CommandContext caller = g_ctx;
    if (!loader.ensure()) {
        errorc(msg::kScriptNoMemory);
        return;
    }
    std::string text;
    if (!loadResourceText(path, text))
        return;
    if (!loader.compile(path, text))
        return;
    if (switching)
        loader.enter();
    bool ok = loader.run();
    // The caller's context is restored before finish, so finish reports as the caller.
    if (switching)
        switchToContext(caller);
    loader.finish(path, ok);
}

void declareScriptFunctionCommand(CommandArgs a, ScriptFunctionInvoker invoker)
{
    std::string name = g_ctx.getText(a, 1);
    ScriptFunction entry;
    // A name longer than the field minus one byte is cut.
    std::strncpy(entry.name, name.c_str(), sizeof entry.name - 1);
    entry.resultKind = g_ctx.getInt(a, 2);
    entry.invoker = invoker;
    // The key is declared first so the lookup has a slot to return; declaring the same name again
    // replaces the earlier entry.
    declareScriptFunctionKey(nameHash(name));
    *findScriptFunction(nameHash(name)) = entry;
}
