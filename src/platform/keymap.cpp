// SDL key codes to the Windows virtual-key codes that scripts see, and key names for menus and
// logs.

#include "platform/platform_internal.h"

#include <SDL.h>

namespace platform_detail {

namespace {

// One entry of the lookup table. Several SDL keys share a code: both Shift keys give kVkShift, and
// keypad Enter gives kVkReturn. So the lookup from SDL key to code has one answer, but the reverse
// lookup does not.
struct KeyPair {
    SDL_Keycode key;
    int vk;
};

// Keys whose code is not derived from a character range below.
const KeyPair kKeys[] = {
    {SDLK_BACKSPACE, kVkBack},
    {SDLK_TAB, kVkTab},
    {SDLK_CLEAR, 12},
    {SDLK_RETURN, kVkReturn},
    {SDLK_KP_ENTER, kVkReturn},
    {SDLK_RETURN2, kVkReturn},
    {SDLK_LSHIFT, kVkShift},
    {SDLK_RSHIFT, kVkShift},
    {SDLK_LCTRL, kVkControl},
    {SDLK_RCTRL, kVkControl},
    {SDLK_LALT, kVkMenu},
    {SDLK_RALT, kVkMenu},
    {SDLK_PAUSE, kVkPause},
    {SDLK_CAPSLOCK, 20},
    {SDLK_ESCAPE, kVkEscape},
    {SDLK_SPACE, kVkSpace},
    {SDLK_PAGEUP, kVkPrior},
    {SDLK_PAGEDOWN, kVkNext},
    {SDLK_END, kVkEnd},
    {SDLK_HOME, kVkHome},
    {SDLK_LEFT, kVkLeft},
    {SDLK_UP, kVkUp},
    {SDLK_RIGHT, kVkRight},
    {SDLK_DOWN, kVkDown},
    {SDLK_SELECT, 41},
    {SDLK_PRINTSCREEN, 44},
    {SDLK_INSERT, kVkInsert},
    {SDLK_DELETE, kVkDelete},
    {SDLK_HELP, 47},
    {SDLK_LGUI, 91},
    {SDLK_RGUI, 92},
    {SDLK_APPLICATION, 93},
    {SDLK_SLEEP, 95},
    {SDLK_KP_0, 96},
    {SDLK_KP_1, 97},
    {SDLK_KP_2, 98},
    {SDLK_KP_3, 99},
    {SDLK_KP_4, 100},
    {SDLK_KP_5, 101},
    {SDLK_KP_6, 102},
    {SDLK_KP_7, 103},
    {SDLK_KP_8, 104},
    {SDLK_KP_9, 105},
    {SDLK_KP_MULTIPLY, 106},
    {SDLK_KP_PLUS, 107},
    {SDLK_KP_MINUS, 109},
    {SDLK_KP_PERIOD, 110},
    {SDLK_KP_DIVIDE, 111},
    {SDLK_NUMLOCKCLEAR, 144},
    {SDLK_SCROLLLOCK, 145},
    {SDLK_SEMICOLON, 186},
    {SDLK_EQUALS, 187},
    {SDLK_PLUS, 187},
    {SDLK_COMMA, 188},
    {SDLK_MINUS, 189},
    {SDLK_PERIOD, 190},
    {SDLK_SLASH, 191},
    {SDLK_BACKQUOTE, 192},
    {SDLK_AT, 192},
    {SDLK_LEFTBRACKET, 219},
    {SDLK_BACKSLASH, 220},
    {SDLK_RIGHTBRACKET, 221},
    {SDLK_QUOTE, 222},
    {SDLK_COLON, 186},
    {SDLK_CARET, 222},
};

} // namespace

// Character ranges are tested first and kKeys is scanned only after them, with the first match
// winning. For example, SDLK_c is SDLK_a + 2, which gives 'A' + 2 = 'C', so lower-case SDL codes
// become upper-case letter codes. Keys in neither the ranges nor the table give 0.
int vkFromSdlKey(int32_t sdlKey)
{
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return 'A' + (sdlKey - SDLK_a);
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return '0' + (sdlKey - SDLK_0);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12)
        return kVkF1 + (sdlKey - SDLK_F1);
    // F13 to F24 are a separate SDL range that does not follow F12. This branch continues the
    // count at kVkF1 + 12, so F1 to F24 become one unbroken run of codes. For example, F13 gives
    // kVkF1 + 12.
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24)
        return kVkF1 + 12 + (sdlKey - SDLK_F13);
    for (const KeyPair &k : kKeys)
        if (k.key == sdlKey)
            return k.vk;
    return 0;
}

// Gives the side-specific code for the six left and right modifiers only, and 0 for every other
// key. vkFromSdlKey folds both sides into one generic code, so this supplies the side it drops.
int vkSideFromSdlKey(int32_t sdlKey)
{
    switch (sdlKey) {
    case SDLK_LSHIFT:
        return kVkLShift;
    case SDLK_RSHIFT:
        return kVkRShift;
    case SDLK_LCTRL:
        return kVkLControl;
    case SDLK_RCTRL:
        return kVkRControl;
    case SDLK_LALT:
        return kVkLMenu;
    case SDLK_RALT:
        return kVkRMenu;
    default:
        return 0;
    }
}

} // namespace platform_detail

// The name table is searched first, so a table entry wins over the rules that follow it. After
// that, letters and digits name themselves, the 24 F codes become "F" and a number, and anything
// else is "VK" and its number. For example, kVkF1 + 4 gives "F5" and 300 gives "VK300".
std::string platformKeyName(int vk)
{
    // clang-format off
    static const struct {
        int vk;
        const char *name;
    } kNames[] = {
        {kVkLButton, "LeftButton"}, {kVkRButton, "RightButton"}, {kVkMButton, "MiddleButton"},
        {kVkBack, "Backspace"},     {kVkTab, "Tab"},             {kVkReturn, "Enter"},
        {kVkShift, "Shift"},        {kVkControl, "Ctrl"},        {kVkMenu, "Alt"},
        {kVkPause, "Pause"},        {kVkEscape, "Esc"},          {kVkSpace, "Space"},
        {kVkPrior, "PageUp"},       {kVkNext, "PageDown"},       {kVkEnd, "End"},
        {kVkHome, "Home"},          {kVkLeft, "Left"},           {kVkUp, "Up"},
        {kVkRight, "Right"},        {kVkDown, "Down"},           {kVkInsert, "Insert"},
        {kVkDelete, "Delete"},
    };
    // clang-format on
    for (const auto &n : kNames)
        if (n.vk == vk)
            return n.name;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return std::string(1, static_cast<char>(vk));
    // The 24-code span matches the F1 to F24 run that vkFromSdlKey produces.
    if (vk >= kVkF1 && vk < kVkF1 + 24)
        return "F" + std::to_string(vk - kVkF1 + 1);
    return "VK" + std::to_string(vk);
}
