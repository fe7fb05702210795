#include "bridge/script_function.h"

#include "runtime/messages.h"
#include "runtime/report.h"
#include "runtime/script.h"

#include <string_view>

std::string normaliseLines(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + 1);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (isLeadByte(c)) {
            ++i;
        } else if (c == '\n') {
            out.append(text, start, i - start);
            out.push_back('\n');
            start = i + 1;
        }
    }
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
        if (values.back().kind == -1) {
            errorc(msg::kBadArgType);
            return false;
        }
    }
    return true;
}
