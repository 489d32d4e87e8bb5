// The display's keysyms and modifier state in the platform's terms.
#include "X11Keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include "InterfaceDefs.h"

namespace {

// One char is enough because each code in the table is a single byte.
struct KeyText {
    unsigned long keysym;
    char code;
};

// Keys whose character is a code or is fixed whatever the keyboard's layout.
constexpr KeyText kKeyCodes[] = {
    {XK_Home, B_HOME},           {XK_KP_Home, B_HOME},      {XK_End, B_END},
    {XK_KP_End, B_END},          {XK_Insert, B_INSERT},     {XK_KP_Insert, B_INSERT},
    {XK_BackSpace, B_BACKSPACE}, {XK_Tab, B_TAB},           {XK_ISO_Left_Tab, B_TAB},
    {XK_KP_Tab, B_TAB},          {XK_Return, B_ENTER},      {XK_KP_Enter, B_ENTER},
    {XK_Prior, B_PAGE_UP},       {XK_KP_Prior, B_PAGE_UP},  {XK_Next, B_PAGE_DOWN},
    {XK_KP_Next, B_PAGE_DOWN},   {XK_Escape, B_ESCAPE},     {XK_Left, B_LEFT_ARROW},
    {XK_KP_Left, B_LEFT_ARROW},  {XK_Right, B_RIGHT_ARROW}, {XK_KP_Right, B_RIGHT_ARROW},
    {XK_Up, B_UP_ARROW},         {XK_KP_Up, B_UP_ARROW},    {XK_Down, B_DOWN_ARROW},
    {XK_KP_Down, B_DOWN_ARROW},  {XK_Delete, B_DELETE},     {XK_KP_Delete, B_DELETE},
    {XK_KP_Space, ' '},          {XK_KP_Multiply, '*'},     {XK_KP_Add, '+'},
    {XK_KP_Separator, ','},      {XK_KP_Subtract, '-'},     {XK_KP_Decimal, '.'},
    {XK_KP_Divide, '/'},         {XK_KP_Equal, '='},
};

// Keysyms that carry a code point: 0x01000000 plus the code point.
constexpr unsigned long kUnicodeKeysyms = 0x01000000;
constexpr unsigned long kLargestCodePoint = 0x10ffff;

// Writes one to four bytes, six bits in each continuation byte. The euro sign, 0x20ac, takes the
// three-byte branch and gives e2 82 ac. There is no range check here: keyCharacter calls
// isCharacter first.
void appendUtf8(unsigned long codePoint, std::string* utf8) {
    if (codePoint < 0x80) {
        *utf8 += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *utf8 += static_cast<char>(0xc0 | (codePoint >> 6));
        *utf8 += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else if (codePoint < 0x10000) {
        *utf8 += static_cast<char>(0xe0 | (codePoint >> 12));
        *utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        *utf8 += static_cast<char>(0x80 | (codePoint & 0x3f));
    } else {
        *utf8 += static_cast<char>(0xf0 | (codePoint >> 18));
        *utf8 += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
        *utf8 += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        *utf8 += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
}

// Rejects both control ranges, 0x00 to 0x1f and 0x7f to 0x9f, and the surrogates, which have no
// valid UTF-8 form.
bool isCharacter(unsigned long codePoint) {
    bool control = codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0);
    bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    return !control && !surrogate && codePoint <= kLargestCodePoint;
}

} // namespace

namespace x11_keys {

bool keyCharacter(unsigned long keysym, std::string* utf8) {
    utf8->clear();
    // The table is searched first because its editing and keypad keysyms lie above 0xff and below
    // kUnicodeKeysyms, a range that is refused further down.
    for (const KeyText& key : kKeyCodes) {
        if (key.keysym == keysym) {
            *utf8 = std::string(1, key.code);
            return true;
        }
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        *utf8 = std::string(1, static_cast<char>('0' + (keysym - XK_KP_0)));
        return true;
    }
    // Keysym 0xe9 is its own code point, and 0x010020ac gives 0x20ac. What lies between the two
    // ranges, such as the function keys, types nothing.
    unsigned long codePoint = keysym;
    if (keysym >= kUnicodeKeysyms)
        codePoint = keysym - kUnicodeKeysyms;
    else if (keysym > 0xff)
        return false;
    // Also turns away NoSymbol, which is 0, and keysyms so large that the subtraction leaves more
    // than kLargestCodePoint. The string is still empty from the clear at the top.
    if (!isCharacter(codePoint))
        return false;
    appendUtf8(codePoint, utf8);
    return true;
}

// Shift and Control held together give both bits; Caps Lock and the rest are dropped.
uint32 keyModifiers(unsigned int state) {
    uint32 modifiers = 0;
    if (state & ShiftMask)
        modifiers |= B_SHIFT_KEY;
    if (state & ControlMask)
        modifiers |= B_COMMAND_KEY;
    return modifiers;
}

// Pressing button 3 while the state holds Button1Mask gives primary and secondary together.
// Releasing button 1 in that same state gives 0, although its mask is still set.
uint32 pointerButtons(unsigned int state, unsigned int button, bool pressed) {
    struct ButtonBit {
        unsigned int button;
        unsigned int mask;
        uint32 platform;
    };
    // The X numbering and the platform's bits do not follow the same order, so each button is
    // mapped by its own row.
    static constexpr ButtonBit kButtons[] = {{Button1, Button1Mask, B_PRIMARY_MOUSE_BUTTON},
                                             {Button2, Button2Mask, B_TERTIARY_MOUSE_BUTTON},
                                             {Button3, Button3Mask, B_SECONDARY_MOUSE_BUTTON}};
    uint32 buttons = 0;
    for (const ButtonBit& bit : kButtons) {
        // An event's state is the one before it; the pressed or released button changes it.
        bool held = (state & bit.mask) != 0;
        // Button 0 matches no row, so motion and crossing events report the state's masks
        // unchanged.
        if (bit.button == button)
            held = pressed;
        if (held)
            buttons |= bit.platform;
    }
    return buttons;
}

} // namespace x11_keys
