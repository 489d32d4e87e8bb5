// The display's keysyms, modifiers and buttons in the platform's terms.
#include <string>

#include <gtest/gtest.h>

#include "InterfaceDefs.h"
#include "X11Keys.h"

// Last: its macros clash with the test framework's names.
#include <X11/X.h>
#include <X11/keysym.h>

namespace {

TEST(X11KeysTest, KeysymsGiveTheirCharacterOrThePlatformsCode) {
    struct Case {
        unsigned long keysym;
        const char* bytes;
    };
    // Expected bytes are UTF-8 or the platform's one-byte codes. A keysym from 0x01000000 up
    // carries a code point in its low bits: 0x010020ac is U+20AC, the euro sign. Keypad keys share
    // the codes of their plain twins, as XK_KP_Enter and XK_Return both give 0x0a.
    const Case cases[] = {
        {XK_a, "a"},         {XK_C, "C"},
        {XK_space, " "},     {XK_eacute, "é"},
        {XK_ssharp, "ß"},    {XK_nobreakspace, "\xc2\xa0"},
        {0x010020ac, "€"},   {0x0101f600, "😀"},
        {XK_Home, "\x01"},   {XK_End, "\x04"},
        {XK_Insert, "\x05"}, {XK_BackSpace, "\x08"},
        {XK_Tab, "\x09"},    {XK_ISO_Left_Tab, "\x09"},
        {XK_Return, "\x0a"}, {XK_KP_Enter, "\x0a"},
        {XK_Prior, "\x0b"},  {XK_Next, "\x0c"},
        {XK_Escape, "\x1b"}, {XK_Left, "\x1c"},
        {XK_Right, "\x1d"},  {XK_Up, "\x1e"},
        {XK_Down, "\x1f"},   {XK_KP_Left, "\x1c"},
        {XK_Delete, "\x7f"}, {XK_KP_7, "7"},
        {XK_KP_Add, "+"},
    };
    for (const Case& key : cases) {
        std::string bytes;
        EXPECT_TRUE(x11_keys::keyCharacter(key.keysym, &bytes)) << std::hex << key.keysym;
        EXPECT_EQ(bytes, key.bytes) << std::hex << key.keysym;
    }
}

TEST(X11KeysTest, KeysThatTypeNothingGiveNoCharacter) {
    // The last two look like code points but are none: 0x0100d800 would be the surrogate U+D800,
    // and 0x01110000 would be 0x110000, one past the end of Unicode.
    const unsigned long keysyms[] = {XK_Shift_L,    XK_Control_R, XK_F1,      XK_Caps_Lock,
                                     XK_dead_acute, NoSymbol,     0x0100d800, 0x01110000};
    for (unsigned long keysym : keysyms) {
        // The string starts filled to show that a refused key also empties it.
        std::string bytes = "left over";
        EXPECT_FALSE(x11_keys::keyCharacter(keysym, &bytes)) << std::hex << keysym;
        EXPECT_EQ(bytes, "");
    }
}

TEST(X11KeysTest, ShiftAndControlAreTheOnlyModifiersReported) {
    EXPECT_EQ(x11_keys::keyModifiers(0), 0u);
    EXPECT_EQ(x11_keys::keyModifiers(ShiftMask), uint32(B_SHIFT_KEY));
    EXPECT_EQ(x11_keys::keyModifiers(ControlMask), uint32(B_COMMAND_KEY));
    // Mod1 and Lock are set as well and leave no trace in the result.
    EXPECT_EQ(x11_keys::keyModifiers(ShiftMask | ControlMask | Mod1Mask | LockMask),
              uint32(B_SHIFT_KEY | B_COMMAND_KEY));
}

TEST(X11KeysTest, ButtonsHeldFollowThePressOrReleaseOfTheEvent) {
    struct Case {
        unsigned int state, button;
        bool pressed;
        uint32 buttons;
    };
    // The state of an X event tells the buttons held before it, so the event's own button is added
    // on a press and taken out on a release: Button1Mask with Button1 released gives 0. Button 0
    // means that no button changed.
    const Case cases[] = {
        {0, Button1, true, B_PRIMARY_MOUSE_BUTTON},
        {0, Button3, true, B_SECONDARY_MOUSE_BUTTON},
        {0, Button2, true, B_TERTIARY_MOUSE_BUTTON},
        {Button1Mask, Button1, false, 0},
        {Button1Mask, Button3, true, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON},
        {Button1Mask | Button2Mask, 0, false, B_PRIMARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON},
        {Button1Mask | ShiftMask, 0, false, B_PRIMARY_MOUSE_BUTTON},
    };
    for (const Case& event : cases) {
        EXPECT_EQ(x11_keys::pointerButtons(event.state, event.button, event.pressed), event.buttons)
            << event.state << " " << event.button;
    }
}

} // namespace
