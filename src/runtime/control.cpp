// Control flow: if-chains, for loops, goto/gosub/return, subroutine declarations and
// parameters. Every jump uses the interpreter's jump convention.

#include "runtime/control.h"

#include "base/command_decls.h"
#include "base/messages.h"
#include "base/numtext.h"
#include "base/report.h"
#include "runtime/commands.h"
#include "runtime/expr.h"
#include "runtime/interpreter.h"
#include "runtime/script.h"

#include <string>
#include <vector>

// Shared by all control commands and reset as a whole by controlReset. It holds the if state per
// gosub depth, the for stack with its count of loops opened at the current depth, the gosub frames
// with their caller scripts, and the fast-forward target.
ControlState g_control;
ArrivalHooks g_arrivalHooks;

namespace {

// A null hook is skipped, so a subsystem may leave any arrival hook unset.
void callHook(void (*hook)())
{
    if (hook)
        hook();
}

std::string_view argText(const char *args, int length)
{
    return {args, static_cast<size_t>(length)};
}

// Each gosub depth has its own if state, so a subroutine's if chains leave the caller's alone. The
// vector grows with zeros on demand. The state is 2 once an if has started a chain and 1 once a
// branch was taken. Callers use the reference at once, before any resize.
int &ifStateOfLevel()
{
    size_t level = g_control.gosub.size();
    if (g_control.ifState.size() <= level)
        g_control.ifState.resize(level + 1, 0);
    return g_control.ifState[level];
}

// Leaves the rest of the line: the interpreter starts the next line at its first pair.
void skipRestOfLine()
{
    g_interp.currentToken = 0;
    g_interp.resumeFlag = kResumeJump;
}

void jumpToLabel(const LabelRecord &label)
{
    // The line is set before the pending script, so a label in another script is reached at its
    // own line.
    jumpToLine(label.line, 0);
    setPendingScript(label.script);
}

void popFor()
{
    if (!g_control.forStack.empty())
        g_control.forStack.pop_back();
    // skipToNext is cleared so the lines after the next run normally again.
    --g_control.openLoops;
    g_interp.skipToNext = false;
    if (g_control.forStack.empty())
        g_control.forStack.clear();
}

bool loopFinished(const ForFrame &f, int32_t value)
{
    // ascending covers step >= 0. For end 10 and step 2, the value 11 finishes the loop.
    return f.ascending ? value > f.end : value < f.end;
}

// break: jump past the loop's next when it has run once, else skip forward to it.
void breakLoop()
{
    ForFrame &f = g_control.forStack.back();
    // exitLine stays -1 until the loop's next has jumped back once, so the spot after the next is
    // not yet known. Skipping ahead lets that next pop the frame.
    if (f.exitLine == -1) {
        g_interp.skipToNext = true;
        return;
    }
    // The exit position is copied before popFor, because f refers to the frame being removed.
    int line = f.exitLine, token = f.exitToken;
    popFor();
    g_interp.currentLine = line;
    g_interp.currentToken = token;
    g_interp.resumeFlag = kResumeJump;
}

bool needOpenLoop()
{
    if (!g_control.forStack.empty())
        return true;
    errorc(msg::kNoOpenFor);
    return false;
}

void conditional(const char *args, int length)
{
    // An empty condition is reported and treated as false.
    if (length == 0) {
        errorc(msg::kBadExpression);
        skipRestOfLine();
        return;
    }
    // A true condition records that a branch was taken and lets the rest of the line run. A false
    // one skips the line and leaves the state at 2, so a later elseif or else on this level may
    // still run.
    if (evaluateNumber(argText(args, length), interpreterArgumentCache(args)) != 0)
        ifStateOfLevel() = 1;
    else
        skipRestOfLine();
}

bool labelOfText(const std::string &text, const LabelRecord *&label)
{
    if (text.empty())
        return false;
    // The first character of the text is dropped before hashing, so only the name after it is
    // looked up.
    auto it = g_labelTable.find(nameHash(std::string_view(text).substr(1)));
    if (it == g_labelTable.end())
        return false;
    label = &it->second;
    return true;
}

std::string_view trimmed(const char *args, int length)
{
    std::string_view s = argText(args, length);
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

} // namespace

void controlReset()
{
    g_control = ControlState{};
    g_subroutineArgs = SubroutineArgs{};
    g_currentSubroutine.clear();
}

bool gosubTo(NameHash hash)
{
    int line = 0, token = 0;
    // The return position is just after the command currently running.
    positionAfterCurrentCommand(line, token);
    return gosubReturningTo(hash, line, token);
}

bool gosubReturningTo(NameHash hash, int line, int token)
{
    auto it = g_labelTable.find(hash);
    // An unknown label returns false without a report, so callers report it themselves.
    if (it == g_labelTable.end())
        return false;
    if (g_control.gosub.size() >= kGosubDepthLimit) {
        // The system has no text of its own for this; the line speaks to the game's author.
        errorc("gosub nesting reached " + std::to_string(kGosubDepthLimit) +
               " levels (endless recursion?): the call is not made");
        return false;
    }
    GosubFrame frame;
    frame.returnLine = line;
    frame.returnToken = token;
    // The caller's count of open loops is saved, and the count is zeroed after the jump.
    // cmd_return can then pop only the loops opened inside the subroutine.
    frame.openLoops = g_control.openLoops;
    g_control.gosub.push_back(frame);
    // gosubCallers runs in step with gosub and keeps the caller's script key, so return can go
    // back across scripts.
    g_control.gosubCallers.push_back(g_slots[g_interp.currentSlot].key);
    jumpToLabel(it->second);
    g_control.openLoops = 0;
    return true;
}

void jumpToLabelText(std::string_view text)
{
    const LabelRecord *label = nullptr;
    std::string t(text);
    if (!labelOfText(t, label)) {
        errorc(t + msg::kNoSuchLabel);
        return;
    }
    jumpToLabel(*label);
}

void cmd_if(const char *args, int length)
{
    // Starting a chain sets the state to 2 first, which discards whatever an earlier chain at this
    // level left.
    ifStateOfLevel() = 2;
    conditional(args, length);
}

void cmd_elseif(const char *args, int length)
{
    // For example, after "if false" leaves state 2 and a true elseif sets it to 1, every later
    // elseif and else on this level skips its line.
    if (ifStateOfLevel() == 1) {
        skipRestOfLine();
        return;
    }
    conditional(args, length);
}

void cmd_else(const char *, int)
{
    // else never changes the state and runs the rest of its line only when no branch was taken.
    if (ifStateOfLevel() == 1)
        skipRestOfLine();
}

void cmd_for(const char *args, int length)
{
    std::vector<std::string_view> parts;
    splitArguments(argText(args, length), parts);
    // The arguments are the variable, the start, the end and an optional step that defaults to 1.
    if (parts.size() < 3 || parts.size() > 4) {
        errorc(msg::kBadArgCount);
        return;
    }
    VariableRef ref = resolveInteger(parts[0]);
    int32_t *variable = integerVariable(ref);
    if (!variable) {
        errorc(msg::kBadVariable);
        return;
    }
    int32_t start = toInt32(evaluate(parts[1]).number);
    ForFrame f;
    f.end = toInt32(evaluate(parts[2]).number);
    f.step = parts.size() == 4 ? toInt32(evaluate(parts[3]).number) : 1;
    f.ascending = f.step >= 0;
    f.variable = std::move(ref);
    // The loop body resumes just after this for command.
    positionAfterCurrentCommand(f.resumeLine, f.resumeToken);
    // A start already past the end in the step's direction makes the body skip to the matching
    // next, which then pops the frame. For example, "for %i,5,1" with step 1 runs no pass. A step
    // of 0 never skips.
    if ((f.step > 0 && f.end < start) || (f.step < 0 && start < f.end))
        g_interp.skipToNext = true;
    g_control.forStack.push_back(std::move(f));
    ++g_control.openLoops;
    *integerVariable(g_control.forStack.back().variable) = start;
}

void cmd_next(const char *, int)
{
    if (!needOpenLoop()) {
        g_interp.skipToNext = false;
        return;
    }
    // A loop that was skipped or broken ends here without stepping.
    if (g_interp.skipToNext) {
        popFor();
        return;
    }
    ForFrame &f = g_control.forStack.back();
    int32_t *variable = integerVariable(f.variable);
    if (!variable) { // a named loop variable erased inside the loop
        errorc(msg::kBadVariable);
        popFor();
        return;
    }
    *variable =
        static_cast<int32_t>(static_cast<uint32_t>(*variable) + static_cast<uint32_t>(f.step));
    // For example, with end 3 and step 1, the value going from 3 to 4 ends the loop.
    if (loopFinished(f, *variable)) {
        popFor();
        return;
    }
    // The first pass that jumps back records the position after this next, and breakLoop jumps
    // there from then on.
    if (f.exitLine == -1)
        positionAfterCurrentCommand(f.exitLine, f.exitToken);
    g_interp.currentLine = f.resumeLine;
    g_interp.currentToken = f.resumeToken;
    g_interp.resumeFlag = kResumeJump;
}

void cmd_break(const char *, int)
{
    if (needOpenLoop())
        breakLoop();
}

void cmd_continue(const char *, int)
{
    if (!needOpenLoop())
        return;
    ForFrame &f = g_control.forStack.back();
    int32_t *variable = integerVariable(f.variable);
    if (!variable) {
        errorc(msg::kBadVariable);
        return;
    }
    *variable =
        static_cast<int32_t>(static_cast<uint32_t>(*variable) + static_cast<uint32_t>(f.step));
    if (loopFinished(f, *variable)) {
        breakLoop();
        return;
    }
    g_interp.currentLine = f.resumeLine;
    g_interp.currentToken = f.resumeToken;
    g_interp.resumeFlag = kResumeJump;
}

void cmd_goto(const char *args, int length)
{
    // The evaluated text names the label, including its leading character.
    jumpToLabelText(evaluate(argText(args, length), interpreterArgumentCache(args)).text);
}

void cmd_gosub(const char *args, int length)
{
    std::string text = evaluate(argText(args, length), interpreterArgumentCache(args)).text;
    const LabelRecord *label = nullptr;
    // The label is checked here so a missing one is reported with its text. gosubTo itself only
    // returns false.
    if (!labelOfText(text, label)) {
        errorc(text + msg::kNoSuchLabel);
        return;
    }
    gosubTo(nameHash(std::string_view(text).substr(1)));
}

void cmd_return(const char *args, int length)
{
    // The optional target is evaluated before the stack is checked, and an empty result means
    // returning to the call site.
    ScriptValue target = evaluate(argText(args, length), interpreterArgumentCache(args));
    if (g_control.gosub.empty()) {
        errorc(msg::kReturnWithoutGosub);
        return;
    }
    // Loops opened inside the subroutine are discarded.
    for (int i = 0; i < g_control.openLoops && !g_control.forStack.empty(); ++i)
        g_control.forStack.pop_back();
    // The frame and caller are copied before their stacks are popped.
    GosubFrame frame = g_control.gosub.back();
    ScriptKey caller = g_control.gosubCallers.back();
    g_control.gosub.pop_back();
    g_control.gosubCallers.pop_back();
    g_control.openLoops = frame.openLoops;
    // An empty target resumes after the call in the caller's script. Any other target jumps to
    // that label, with the frame already popped.
    if (target.text.empty()) {
        g_interp.currentLine = frame.returnLine;
        g_interp.currentToken = frame.returnToken;
        g_interp.resumeFlag = kResumeJump;
        setPendingScript(caller);
    } else {
        jumpToLabelText(target.text);
    }
    // Returning from the outermost call also clears the subroutine name used in error prefixes.
    if (g_control.gosub.empty()) {
        g_control.gosub.clear();
        g_control.gosubCallers.clear();
        g_currentSubroutine.clear();
    }
}

void cmd_defsub(const char *args, int length)
{
    std::string_view name = trimmed(args, length);
    // defsub hashes the whole trimmed name, without dropping a first character as labelOfText
    // does.
    NameHash h = nameHash(name);
    if (!g_labelTable.count(h)) {
        errorc(std::string(argText(args, length)) + msg::kNoSuchLabel);
        return;
    }
    declareSubroutine(h);
}

void cmd_undefsub(const char *args, int length)
{
    // undefsub reports a name that was never declared.
    if (!undeclareSubroutine(nameHash(trimmed(args, length))))
        errorc(std::string(argText(args, length)) + msg::kNotRegistered);
}

void cmd_getParam(const char *args, int length)
{
    std::vector<std::string_view> declarations;
    splitArguments(argText(args, length), declarations);
    // The caller's arguments are copied: evaluating them may run nothing that changes the
    // buffer, but the copy keeps the views valid whatever happens.
    std::string callerText(g_subroutineArgs.text, static_cast<size_t>(g_subroutineArgs.length));
    std::vector<std::string_view> callerArgs;
    splitArguments(callerText, callerArgs);
    // Declarations are matched to the caller's arguments by position. Declarations that are
    // neither '$' nor '%', and targets that resolve to no variable, are skipped.
    for (size_t i = 0; i < declarations.size(); ++i) {
        std::string_view decl = declarations[i];
        std::string_view defaultText;
        bool hasDefault = false;
        if (size_t eq = decl.find('='); eq != std::string_view::npos) {
            defaultText = decl.substr(eq + 1);
            decl = decl.substr(0, eq);
            hasDefault = true;
        }
        while (!decl.empty() && isBlank(static_cast<unsigned char>(decl.back())))
            decl.remove_suffix(1);
        bool given = i < callerArgs.size();
        std::string_view given_text = given ? callerArgs[i] : std::string_view();
        if (!decl.empty() && decl[0] == '$') {
            std::string *target = stringVariable(resolveString(decl));
            if (!target)
                continue;
            auto first = given_text.empty() ? 0 : static_cast<unsigned char>(given_text[0]);
            // A '$' argument starting with '-' or a name character, such as abc, is stored as
            // written without being evaluated.
            if (given && (first == '-' || isNameChar(first))) {
                *target = given_text;
                continue;
            }
            ScriptValue v;
            if (given)
                v = evaluate(given_text);
            // A value of kind -1 takes the evaluated default when there is one. Without a default,
            // the target is cleared.
            if (v.kind == -1) {
                if (!hasDefault) {
                    target->clear();
                    continue;
                }
                v = evaluate(defaultText);
            }
            *target = v.kind == 1 ? v.text : std::string();
        } else if (!decl.empty() && decl[0] == '%') {
            int32_t *target = integerVariable(resolveInteger(decl));
            if (!target)
                continue;
            ScriptValue v;
            if (given)
                v = evaluate(given_text);
            // A value of kind -1 takes the evaluated default when there is one. Without a default,
            // the target is set to 0.
            if (v.kind == -1) {
                if (!hasDefault) {
                    *target = 0;
                    continue;
                }
                v = evaluate(defaultText);
            }
            *target = toInt32(v.number);
        }
    }
}

void cmd_labelExist(const char *args, int length)
{
    std::vector<std::string_view> parts;
    splitArguments(argText(args, length), parts);
    if (parts.size() != 2) {
        errorc(msg::kBadArgCount);
        return;
    }
    int32_t *result = integerVariable(resolveInteger(parts[0]));
    if (!result) {
        errorc(msg::kBadVariable);
        return;
    }
    const LabelRecord *label = nullptr;
    *result = labelOfText(evaluate(parts[1]).text, label) ? 1 : 0;
}

// Fast-forward: fileJump runs the game without showing anything until it reaches a line of a
// script; setJump until the first paragraph the player has not read.

void cmd_fileJump(CommandArgs a)
{
    std::string file(g_ctx.getBytes(a, 1));
    int32_t line = g_ctx.getInt(a, 2);
    if (file.empty() || line == 0) {
        errorc(msg::kBadFileOrLine);
        return;
    }
    g_control.fastForwardScript = nameHash64(file);
    g_control.fastForwardLine = line - 1;
    g_interp.pendingLabel = 0;
    // Mode 4 arrives only in slot 2, as fastForwardArrived checks.
    g_control.fastForwardMode = 4;
}

void cmd_setJump(CommandArgs)
{
    callHook(g_arrivalHooks.readingModesOff);
    // Mode 1 runs until fastForwardArrived sees a paragraph that has not been read.
    g_control.fastForwardMode = 1;
}

bool fastForwarding() { return g_control.fastForwardMode != 0; }

void fastForwardToMessage(ScriptKey script, int line)
{
    // A script key of 0 stands for the key of script 0.
    g_control.fastForwardScript = script == 0 ? g_script0Key : script;
    g_control.fastForwardLine = line;
    g_control.fastForwardMode = 2;
    g_interp.pendingLabel = 0;
}

bool fastForwardArrived(bool paragraphRead)
{
    // Mode 2 arrives in whichever slot is running once its script reaches or passes the target
    // line.
    if (g_control.fastForwardMode == 2)
        return g_slots[g_interp.currentSlot].key == g_control.fastForwardScript &&
               g_interp.currentLine >= g_control.fastForwardLine;
    if (g_control.fastForwardMode == 4) {
        const ScriptSlot &slot = g_slots[2];
        return g_interp.currentSlot == 2 && slot.key == g_control.fastForwardScript &&
               g_interp.currentLine >= g_control.fastForwardLine;
    }
    // Every other mode is never reported as arrived.
    return g_control.fastForwardMode == 1 && !paragraphRead;
}

void arriveFromFastForward()
{
    bool backToMessage = g_control.fastForwardMode == 2;
    // The mode is cleared before the hooks run, so fastForwarding() is already false inside them.
    g_control.fastForwardMode = 0;
    g_control.fastForwardScript = 0;
    callHook(g_arrivalHooks.endReadingModes);
    callHook(g_arrivalHooks.showStage);
    callHook(g_arrivalHooks.restartEndlessSounds);
    if (backToMessage) {
        // The message arrived at runs again from its first line, in the script it is in.
        callHook(g_arrivalHooks.startMessageAgain);
        // The line goes back one and lastTextLine is reset so the message arrived at is shown
        // again rather than treated as already shown.
        g_interp.currentLine -= 1;
        g_interp.currentToken = 0;
        g_interp.resumeFlag = kResumeJump;
        g_interp.lastTextLine = -1;
        return;
    }
    g_interp.currentToken = 0;
    g_interp.resumeFlag = kResumeJump;
    // Any other arrival resumes in slot 0, and at the label load_lb when the script defines it.
    g_interp.pendingSlot = kPendingSlot0;
    NameHash loadLabel = nameHash("load_lb");
    if (g_labelTable.count(loadLabel))
        g_interp.pendingLabel = loadLabel;
    callHook(g_arrivalHooks.hideMessageWindow);
}
