// Replayed input: the --input file, its parser, the queue of due events and the virtual key and
// cursor state those events drive.

#include "platform/platform_internal.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform_detail {

namespace {

// Parsed events in time order; s_next is the index of the next one not yet delivered.
std::vector<ScriptedEvent> s_queue;
size_t s_next = 0;
// When null, stage coordinates are delivered unchanged.
StageToClient s_stageToClient = nullptr;
// Indexed by virtual-key code; changed only as scripted events are delivered.
bool s_keys[256];
int s_cursorX = 0, s_cursorY = 0;

// At most 12 characters keeps strtoll within range; one leading sign is allowed, so "+5" gives 5
// while "1e3" or "" fail.
bool parseInt(const std::string &word, long long lo, long long hi, long long &out)
{
    if (word.empty() || word.size() > 12)
        return false;
    size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    if (i == word.size())
        return false;
    for (size_t k = i; k < word.size(); ++k)
        if (word[k] < '0' || word[k] > '9')
            return false;
    out = std::strtoll(word.c_str(), nullptr, 10);
    return out >= lo && out <= hi;
}

// Wheel notches as a decimal ("1", "-2", "0.25") in 1/120 units; false for zero, garbage or
// more than 1000 notches either way.
bool parseNotches(const std::string &word, int &units)
{
    // Trace for "0.25": whole "0", fraction "25" padded to 250000 millionths; (250000 * 120 +
    // 500000) / 1000000 gives 30 units.
    size_t dot = word.find('.');
    std::string whole = word.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : word.substr(dot + 1);
    // The sign is read from the text because "-0.5" parses its whole part as 0 and would lose it;
    // "-0.5" gives -60.
    bool negative = !whole.empty() && whole[0] == '-';
    long long notches = 0;
    // ".5" becomes "0" and "-.5" becomes "-0", so a missing whole part means zero.
    if (whole.empty() || whole == "-" || whole == "+")
        whole += "0";
    if (!parseInt(whole, -1000, 1000, notches) || fraction.size() > 6)
        return false;
    long long millionths = 0;
    for (size_t i = 0; i < 6; ++i) {
        char c = i < fraction.size() ? fraction[i] : '0';
        if (c < '0' || c > '9')
            return false;
        millionths = millionths * 10 + (c - '0');
    }
    // "1." is rejected: a dot must have digits after it.
    if (dot != std::string::npos && fraction.empty())
        return false;
    long long magnitude = (notches < 0 ? -notches : notches) * 1000000 + millionths;
    // Caps at 1000 notches, so "1000.5" fails.
    if (magnitude > 1000LL * 1000000)
        return false;
    long long value = (magnitude * 120 + 500000) / 1000000;
    units = static_cast<int>(negative || notches < 0 ? -value : value);
    // A tiny value such as "0.001" rounds to 0 units and is rejected.
    return units != 0;
}

std::vector<std::string> splitWords(const std::string &line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

// The text after the first `count` words (for drop PATH, which may hold spaces).
std::string restAfterWords(const std::string &line, int count)
{
    // Example: "100 drop /tmp/a b.txt " with count 2 returns "/tmp/a b.txt"; inner spaces survive,
    // trailing spaces, tabs and a carriage return are trimmed.
    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos)
            return "";
    }
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos)
        return "";
    size_t end = line.find_last_not_of(" \t\r");
    return line.substr(pos, end + 1 - pos);
}

struct KindSpec {
    const char *name;
    int argCount; // -1: rest of line
};

// argCount -1 takes the rest of the line; the other counts are checked before dispatch, so
// words[2] and words[3] exist where they are read.
const KindSpec kKinds[] = {
    {"move", 2},  {"click", 2}, {"rclick", 0}, {"mclick", 0}, {"wheel", 1}, {"keydown", 1},
    {"keyup", 1}, {"key", 1},   {"drop", -1},  {"text", -1},  {"close", 0}, {"quit", 0},
};

ScriptedEvent make(uint32_t time, EventKind kind)
{
    ScriptedEvent e;
    e.timeMs = time;
    e.event.kind = kind;
    return e;
}

// Pushes a press and a release at the same time; with at true both take the cursor position at
// delivery, else x and y are stage coordinates converted at delivery.
void pushButton(std::vector<ScriptedEvent> &out, uint32_t time, int button, bool at, int x, int y)
{
    for (EventKind kind : {EventKind::MouseDown, EventKind::MouseUp}) {
        ScriptedEvent e = make(time, kind);
        e.event.button = button;
        e.event.x = x;
        e.event.y = y;
        e.stageCoords = !at;
        e.atCursor = at;
        out.push_back(e);
    }
}

} // namespace

bool parseInputScript(const std::string &text, const std::string &name,
                      std::vector<ScriptedEvent> &out, std::string &error)
{
    std::vector<ScriptedEvent> events;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // Equal times are allowed and keep file order.
    long long lastTime = 0;
    auto fail = [&](const std::string &why) {
        error = name + ":" + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> words = splitWords(line);
        // Blank lines and lines whose first word starts with '#' are skipped.
        if (words.empty() || words[0][0] == '#')
            continue;
        long long time = 0;
        // A sign is refused even though parseInt accepts one; the upper bound lets any time fit in
        // 32 bits.
        if (!parseInt(words[0], 0, 0xFFFFFFFFLL, time) || words[0][0] == '-' || words[0][0] == '+')
            return fail("'" + words[0] + "' is not a time in milliseconds");
        if (time < lastTime)
            return fail("time " + words[0] + " is earlier than the line before (" +
                        std::to_string(lastTime) + ")");
        lastTime = time;
        if (words.size() < 2)
            return fail("an event kind must follow the time");
        const KindSpec *spec = nullptr;
        for (const KindSpec &k : kKinds)
            if (words[1] == k.name)
                spec = &k;
        if (!spec)
            return fail("unknown event kind '" + words[1] + "'");
        // Counts words, so "drop" and "text" accept any count here and check their text below.
        int given = static_cast<int>(words.size()) - 2;
        if (spec->argCount >= 0 && given != spec->argCount)
            return fail(std::string(spec->name) + " takes " + std::to_string(spec->argCount) +
                        (spec->argCount == 1 ? " argument" : " arguments") + ", not " +
                        std::to_string(given));
        uint32_t t = static_cast<uint32_t>(time);
        std::string kind = spec->name;
        long long a = 0, b = 0;
        if (kind == "move" || kind == "click") {
            if (!parseInt(words[2], -100000, 100000, a) || !parseInt(words[3], -100000, 100000, b))
                return fail(kind + " needs two integer coordinates X Y");
            ScriptedEvent e = make(t, EventKind::MouseMove);
            e.event.x = static_cast<int>(a);
            e.event.y = static_cast<int>(b);
            e.stageCoords = true;
            events.push_back(e);
            // A click is a move followed by press and release at the same point, so the cursor
            // state ends at the click.
            if (kind == "click")
                pushButton(events, t, kMouseLeft, false, e.event.x, e.event.y);
        } else if (kind == "rclick" || kind == "mclick") {
            pushButton(events, t, kind == "rclick" ? kMouseRight : kMouseMiddle, true, 0, 0);
        } else if (kind == "wheel") {
            int units = 0;
            if (!parseNotches(words[2], units))
                return fail("wheel needs a non-zero number of notches from -1000 to 1000 "
                            "(fractions of 1/120 allowed, as in 0.25), not '" +
                            words[2] + "'");
            ScriptedEvent e = make(t, EventKind::Wheel);
            e.event.wheel = units;
            events.push_back(e);
        } else if (kind == "keydown" || kind == "keyup" || kind == "key") {
            if (!parseInt(words[2], 1, 254, a))
                return fail(kind + " needs a virtual-key code from 1 to 254, not '" + words[2] +
                            "'");
            if (kind != "keyup") {
                ScriptedEvent e = make(t, EventKind::KeyDown);
                e.event.vk = static_cast<int>(a);
                events.push_back(e);
            }
            if (kind != "keydown") {
                ScriptedEvent e = make(t, EventKind::KeyUp);
                e.event.vk = static_cast<int>(a);
                events.push_back(e);
            }
        } else if (kind == "drop") {
            std::string path = restAfterWords(line, 2);
            if (path.empty())
                return fail("drop needs a path");
            ScriptedEvent e = make(t, EventKind::Drop);
            e.event.path = path;
            events.push_back(e);
        } else if (kind == "text") {
            std::string typed = restAfterWords(line, 2);
            if (typed.empty())
                return fail("text needs the characters to type");
            ScriptedEvent e = make(t, EventKind::Text);
            e.event.text = typed;
            events.push_back(e);
        } else if (kind == "close") {
            events.push_back(make(t, EventKind::CloseRequest));
        } else {
            events.push_back(make(t, EventKind::Quit));
        }
    }
    // Events are appended only after every line parsed, so a failing script leaves out unchanged.
    out.insert(out.end(), events.begin(), events.end());
    return true;
}

bool nextScriptedEvent(PlatformEvent &event)
{
    // Hands out one event per call and stops at the first not yet due; time order in the queue
    // makes that the earliest pending one.
    if (s_next >= s_queue.size() || s_queue[s_next].timeMs > g_platform.ticks())
        return false;
    const ScriptedEvent &e = s_queue[s_next++];
    event = e.event;
    // Conversion happens at delivery, so the converter in force then is the one used.
    if (e.stageCoords && s_stageToClient)
        s_stageToClient(event.x, event.y);
    if (e.atCursor) {
        event.x = s_cursorX;
        event.y = s_cursorY;
    }
    // Alt held makes a key a system key; F10 is one on its own.
    bool alt = s_keys[kVkMenu];
    switch (event.kind) {
    case EventKind::MouseMove:
        s_cursorX = event.x;
        s_cursorY = event.y;
        break;
    case EventKind::MouseDown:
    case EventKind::MouseUp: {
        s_cursorX = event.x;
        s_cursorY = event.y;
        int vk = event.button == kMouseLeft    ? kVkLButton
                 : event.button == kMouseRight ? kVkRButton
                                               : kVkMButton;
        // Mouse buttons share the key array, so virtualKeyHeld reports them like keys.
        s_keys[vk] = event.kind == EventKind::MouseDown;
        break;
    }
    case EventKind::KeyDown:
        // Two keydowns of 65 without a keyup make the second a repeat; the mask keeps the index
        // within the array.
        event.repeat = s_keys[event.vk & 255];
        s_keys[event.vk & 255] = true;
        event.system = alt || event.vk == kVkMenu || event.vk == kVkF10;
        break;
    case EventKind::KeyUp:
        s_keys[event.vk & 255] = false;
        event.system = alt || event.vk == kVkMenu || event.vk == kVkF10;
        break;
    default:
        break;
    }
    return true;
}

bool virtualKeyHeld(int vk)
{
    // Code 0 and anything above 255 are never held.
    if (vk <= 0 || vk > 255)
        return false;
    // A scripted generic Shift makes both side codes held, but a held side code does not make the
    // generic one held.
    switch (vk) { // side-specific codes follow the generic ones of the scripted keys
    case kVkLShift:
    case kVkRShift:
        return s_keys[vk] || s_keys[kVkShift];
    case kVkLControl:
    case kVkRControl:
        return s_keys[vk] || s_keys[kVkControl];
    case kVkLMenu:
    case kVkRMenu:
        return s_keys[vk] || s_keys[kVkMenu];
    default:
        return s_keys[vk];
    }
}

void virtualCursor(int &x, int &y)
{
    x = s_cursorX;
    y = s_cursorY;
}

void setVirtualCursor(int x, int y)
{
    s_cursorX = x;
    s_cursorY = y;
}

// Clears keys and cursor only; the queue and its position stay.
void resetVirtualInput()
{
    for (bool &k : s_keys)
        k = false;
    s_cursorX = s_cursorY = 0;
}

} // namespace platform_detail

using namespace platform_detail;

bool platformLoadInputText(const std::string &text, const std::string &name, std::string &error)
{
    std::vector<ScriptedEvent> events;
    if (!parseInputScript(text, name, events, error))
        return false;
    // The old queue is replaced only after a successful parse; a failure keeps it and its
    // position.
    s_queue = std::move(events);
    s_next = 0;
    return true;
}

bool platformLoadInput(const std::string &path, std::string &error)
{
    // Read whole in binary; the parser strips carriage returns itself.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot be opened";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return platformLoadInputText(text.str(), path, error);
}

void platformClearInput()
{
    s_queue.clear();
    s_next = 0;
}

// Counts every undelivered event, including those not yet due.
size_t platformPendingInput() { return s_queue.size() - s_next; }

void platformSetStageToClient(StageToClient convert) { s_stageToClient = convert; }
