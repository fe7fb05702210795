// The settings-inheritance window: the list, its two buttons and the questions.

#include "shell/inherit_window.h"

#include "base/codepage.h"
#include "base/report.h"
#include "platform/platform.h"
#include "shell/dialog_window.h"
#include "shell/main_window.h"
#include "shell/options.h"
#include "shell/shell_messages.h"
#include "shell/window_box.h"

#include <cstdio>

namespace {

enum Action { kClose = 0, kDecide = 1, kQuit = 2 };

struct InheritState {
    const std::vector<std::string> *candidates = nullptr;
    std::string result;
    bool endRun = false;
};

InheritState s_state;

// Every action except kDecide ends the run. Decide with no row selected asks the kInheritNone
// question and, on yes, closes without taking anything over. With a row selected it asks about
// that game and stores its name on yes; on no it clears the selection so the player chooses again.
void onAction(DialogWindow &d, int action)
{
    if (action == kQuit || action == kClose) {
        s_state.endRun = true;
        d.done = true;
        return;
    }
    if (d.selectedRow < 0) {
        if (confirmBox(shell_msg::kInheritNone))
            d.done = true;
        return;
    }
    const std::string &name = (*s_state.candidates)[d.selectedRow];
    std::string question =
        std::string(shell_msg::kInheritAskOpen) + utf8ToSjis(name) + shell_msg::kInheritAskClose;
    if (confirmBox(question)) {
        s_state.result = name;
        d.done = true;
        return;
    }
    d.selectedRow = -1;
}

void answer(DialogWindow &d)
{
    const std::string &a = g_launch.answer;
    // Only "cancel" is logged as the quit button; every other answer, "no" included, is logged as
    // the decide button.
    const char *button = a == "cancel" ? shell_msg::kQuitButton : shell_msg::kDecideButton;
    std::fprintf(stderr, "[%s] %s -> %s\n", sjisToUtf8(shell_msg::kInheritTitle).c_str(),
                 sjisToUtf8(button).c_str(), a.c_str());
    if (a == "cancel") {
        onAction(d, kQuit);
    } else if (a == "no") {
        d.done = true; // nothing is taken over
    } else {
        // Any answer other than cancel and no takes the first candidate; inheritWindowRun returns
        // before this point for an empty list, so index 0 exists.
        s_state.result = (*s_state.candidates)[0];
        d.done = true;
    }
}

DialogControl control(ControlKind kind, const char *textSjis, int x, int y, int w, int h,
                      int action)
{
    DialogControl c;
    c.kind = kind;
    c.textSjis = textSjis;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.action = action;
    return c;
}

} // namespace

std::string inheritWindowRun(const std::vector<std::string> &candidates, bool &endRun)
{
    endRun = false;
    if (candidates.empty())
        return {};
    DialogWindow d;
    d.titleSjis = shell_msg::kInheritTitle;
    d.width = 240;
    d.height = 320;
    d.controls.push_back(control(ControlKind::List, shell_msg::kInheritColumn, 0, 0, 240, 300, 0));
    d.controls.push_back(
        control(ControlKind::Button, shell_msg::kDecideButton, 35, 300, 80, 20, kDecide));
    d.controls.push_back(
        control(ControlKind::Button, shell_msg::kQuitButton, 125, 300, 80, 20, kQuit));
    for (const std::string &name : candidates)
        d.rowsSjis.push_back(utf8ToSjis(name).substr(0, 63));
    if (!g_window.created && !windowCreateMain(dialogPixels(d.width), dialogPixels(d.height))) {
        endRun = true;
        return {};
    }
    // State is cleared for each run; candidates is held by pointer and is used only while this
    // call runs.
    s_state = InheritState{};
    s_state.candidates = &candidates;
    windowBoxInstall(); // the questions are asked in the window too
    bool ran = dialogRun(d, onAction, answer);
    // A failed dialogRun also ends the run, and ending the run discards any chosen name.
    endRun = s_state.endRun || !ran;
    return endRun ? std::string() : s_state.result;
}
