// System settings and the screen: defaults, setters, forced failure of get_menu_info, and
// readers on many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "BScreen.h"
#include "Errors.h"
#include "InterfaceSettings.h"
#include "Menu.h"
#include "ScrollBar.h"

namespace {

// Read during static initialisation, before main.
const rgb_color staticNavigationColor = keyboard_navigation_color();

// The settings are shared by the whole process. Resetting before and after each test keeps a test
// independent of the order of running, and keeps its changes out of tests that do not use this
// fixture.
class InterfaceSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { interface_settings::reset(); }
    void TearDown() override { interface_settings::reset(); }
};

// Compares all four bytes, alpha included. This works because rgb_color is exactly four bytes,
// with no padding that could differ between equal colours.
bool sameColor(rgb_color a, rgb_color b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

// The first value was fetched while globals were being initialised, and C++ gives no fixed order
// for that across source files. The default must therefore be available without waiting for
// another file's initialisers. The copy predates every reset(), so the fixture cannot hide a wrong
// value.
TEST_F(InterfaceSettingsTest, KeyboardNavigationColorIsReadyDuringStaticInitialisation) {
    EXPECT_TRUE(sameColor(staticNavigationColor, rgb_color{0, 0, 229, 255}));
    EXPECT_TRUE(sameColor(keyboard_navigation_color(), rgb_color{0, 0, 229, 255}));
    EXPECT_TRUE(sameColor(ui_color(B_KEYBOARD_NAVIGATION_COLOR), rgb_color{0, 0, 229, 255}));
}

TEST_F(InterfaceSettingsTest, DefaultsAreThePlatformsOwn) {
    menu_info menu;
    ASSERT_EQ(get_menu_info(&menu), B_OK);
    EXPECT_EQ(menu.font_size, 12);
    EXPECT_STREQ(menu.f_family, "DejaVu Sans");
    EXPECT_STREQ(menu.f_style, "Book");
    EXPECT_TRUE(sameColor(menu.background_color, rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(menu.separator, 0);
    EXPECT_TRUE(menu.click_to_open);
    EXPECT_FALSE(menu.triggers_always_shown);

    scroll_bar_info scrollBar;
    ASSERT_EQ(get_scroll_bar_info(&scrollBar), B_OK);
    EXPECT_TRUE(scrollBar.proportional);
    EXPECT_TRUE(scrollBar.double_arrows);
    EXPECT_EQ(scrollBar.knob, 1);
    EXPECT_EQ(scrollBar.min_knob_size, 15);

    bigtime_t clickSpeed = 0;
    ASSERT_EQ(get_click_speed(&clickSpeed), B_OK);
    // Times of type bigtime_t are in microseconds, so the default is half a second.
    EXPECT_EQ(clickSpeed, 500000);
    EXPECT_EQ(current_workspace(), 0);
    EXPECT_EQ(B_CURRENT_WORKSPACE, 0u);
    EXPECT_EQ(B_ALL_WORKSPACES, 0xffffffffu);
}

TEST_F(InterfaceSettingsTest, MenuSettingsTakeEffect) {
    menu_info menu;
    // set_menu_info() takes a whole menu_info, so the current one is read first. Fields the test
    // leaves alone then go back with their old values instead of uninitialised ones.
    ASSERT_EQ(get_menu_info(&menu), B_OK);
    menu.font_size = 9;
    strcpy(menu.f_family, "DejaVu Serif");
    menu.background_color = {219, 219, 219, 255};
    menu.separator = 2;
    menu.click_to_open = false;
    ASSERT_EQ(set_menu_info(&menu), B_OK);
    // A second structure is filled, so the checks see what was stored and not the local edits.
    menu_info read;
    ASSERT_EQ(get_menu_info(&read), B_OK);
    EXPECT_EQ(read.font_size, 9);
    EXPECT_STREQ(read.f_family, "DejaVu Serif");
    EXPECT_EQ(read.separator, 2);
    EXPECT_FALSE(read.click_to_open);
}

// The colour in menu_info and B_MENU_BACKGROUND_COLOR must share one stored value. The test writes
// through the structure and reads through ui_color(), then does the reverse with another colour,
// so two separate copies would disagree in at least one direction.
TEST_F(InterfaceSettingsTest, MenuBackgroundIsOneSettingWhicheverWayItIsSetOrRead) {
    menu_info menu;
    ASSERT_EQ(get_menu_info(&menu), B_OK);
    menu.background_color = {219, 219, 219, 255};
    ASSERT_EQ(set_menu_info(&menu), B_OK);
    EXPECT_TRUE(sameColor(ui_color(B_MENU_BACKGROUND_COLOR), rgb_color{219, 219, 219, 255}));
    set_ui_color(B_MENU_BACKGROUND_COLOR, {200, 201, 202, 255});
    menu_info read;
    ASSERT_EQ(get_menu_info(&read), B_OK);
    EXPECT_TRUE(sameColor(read.background_color, rgb_color{200, 201, 202, 255}));
}

TEST_F(InterfaceSettingsTest, ScrollBarSettingsTakeEffect) {
    // The values follow the field order proportional, double_arrows, knob, min_knob_size. Each
    // differs from its default of true, true, 1 and 15, so a field that was not stored would show.
    scroll_bar_info scrollBar = {false, false, 2, 20};
    ASSERT_EQ(set_scroll_bar_info(&scrollBar), B_OK);
    scroll_bar_info readBar;
    ASSERT_EQ(get_scroll_bar_info(&readBar), B_OK);
    EXPECT_FALSE(readBar.proportional);
    EXPECT_FALSE(readBar.double_arrows);
    EXPECT_EQ(readBar.knob, 2);
    EXPECT_EQ(readBar.min_knob_size, 20);
}

TEST_F(InterfaceSettingsTest, ClickSpeedTakesEffectAndANegativeOneIsRefused) {
    ASSERT_EQ(set_click_speed(300000), B_OK);
    // A refused value must leave the earlier setting in place: the read below still finds 300000,
    // neither -1 nor the default 500000.
    EXPECT_EQ(set_click_speed(-1), B_BAD_VALUE);
    bigtime_t clickSpeed = 0;
    get_click_speed(&clickSpeed);
    EXPECT_EQ(clickSpeed, 300000);
}

TEST_F(InterfaceSettingsTest, KeyboardNavigationColorTakesEffect) {
    set_ui_color(B_KEYBOARD_NAVIGATION_COLOR, {255, 0, 0, 255});
    EXPECT_TRUE(sameColor(keyboard_navigation_color(), rgb_color{255, 0, 0, 255}));
}

TEST_F(InterfaceSettingsTest, ResetBringsBackTheDefaults) {
    menu_info menu;
    ASSERT_EQ(get_menu_info(&menu), B_OK);
    menu.font_size = 9;
    ASSERT_EQ(set_menu_info(&menu), B_OK);
    ASSERT_EQ(set_click_speed(300000), B_OK);
    set_ui_color(B_KEYBOARD_NAVIGATION_COLOR, {255, 0, 0, 255});

    // Called here explicitly, although the fixture does it too, so that the effect can be checked
    // within the test. It must restore the menu, the interface colour and the click speed
    // together.
    interface_settings::reset();
    menu_info read;
    ASSERT_EQ(get_menu_info(&read), B_OK);
    EXPECT_EQ(read.font_size, 12);
    EXPECT_TRUE(sameColor(keyboard_navigation_color(), rgb_color{0, 0, 229, 255}));
    bigtime_t clickSpeed = 0;
    get_click_speed(&clickSpeed);
    EXPECT_EQ(clickSpeed, 500000);
}

TEST_F(InterfaceSettingsTest, UnterminatedMenuNamesAreCut) {
    menu_info menu;
    ASSERT_EQ(get_menu_info(&menu), B_OK);
    // Every byte of both names is filled, leaving no terminator, which is what a careless caller
    // could pass.
    memset(menu.f_family, 'f', sizeof menu.f_family);
    memset(menu.f_style, 's', sizeof menu.f_style);
    ASSERT_EQ(set_menu_info(&menu), B_OK);
    menu_info read;
    ASSERT_EQ(get_menu_info(&read), B_OK);
    // The 64th byte has to become the terminator, which leaves 63 characters. Without the cut,
    // strlen() would run on past the end of the field.
    EXPECT_EQ(strlen(read.f_family), 63u);
    EXPECT_EQ(strlen(read.f_style), 63u);
}

TEST_F(InterfaceSettingsTest, ForcedMenuInfoFailureLeavesTheArgumentUntouched) {
    // From here get_menu_info() returns the given status until B_OK is set again, which lets
    // callers' error paths be exercised.
    interface_settings::setMenuInfoFailure(B_ERROR);
    menu_info menu;
    // Filling the structure with a recognisable byte lets the comparison below notice a write to
    // any field, even one that would store zero or a default.
    memset(&menu, 0x5a, sizeof menu);
    menu_info untouched = menu;
    EXPECT_EQ(get_menu_info(&menu), B_ERROR);
    EXPECT_EQ(memcmp(&menu, &untouched, sizeof menu), 0);
    interface_settings::setMenuInfoFailure(B_OK);
    EXPECT_EQ(get_menu_info(&menu), B_OK);
    EXPECT_TRUE(menu.click_to_open);
}

TEST_F(InterfaceSettingsTest, NullArgumentsAndUnknownColoursAreRejected) {
    EXPECT_EQ(get_menu_info(nullptr), B_BAD_VALUE);
    EXPECT_EQ(set_menu_info(nullptr), B_BAD_VALUE);
    EXPECT_EQ(get_scroll_bar_info(nullptr), B_BAD_VALUE);
    EXPECT_EQ(set_scroll_bar_info(nullptr), B_BAD_VALUE);
    EXPECT_EQ(get_click_speed(nullptr), B_BAD_VALUE);
    // Numbers that name no colour read as opaque black, both below and above the known range, so a
    // caller gets a defined colour instead of an error.
    EXPECT_TRUE(sameColor(ui_color(static_cast<color_which>(0)), rgb_color{0, 0, 0, 255}));
    EXPECT_TRUE(sameColor(ui_color(static_cast<color_which>(999)), rgb_color{0, 0, 0, 255}));
    set_ui_color(static_cast<color_which>(999), {1, 2, 3, 4}); // ignored, no crash
}

TEST_F(InterfaceSettingsTest, ScreenFrameIs1024By768UnlessSet) {
    BScreen screen;
    EXPECT_TRUE(screen.IsValid());
    EXPECT_EQ(screen.InitCheck(), B_OK);
    // The frame has inclusive edges, so 1024 by 768 pixels end at 1023 and 767.
    EXPECT_EQ(screen.Frame(), BRect(0, 0, 1023, 767));
    EXPECT_EQ(screen.ColorSpace(), B_RGB32);
    interface_settings::setScreenFrame(BRect(0, 0, 799, 599));
    // The frame is read through a BScreen built after the change, with the null pointer
    // constructor giving the same screen. The reset below must undo the frame as well, so later
    // tests find 767 again.
    EXPECT_EQ(BScreen(nullptr).Frame(), BRect(0, 0, 799, 599));
    interface_settings::reset();
    EXPECT_EQ(BScreen().Frame().bottom, 767);
}

// One writer replaces settings without pause while six readers copy them. The writer ties the font
// size to the red channel, 1 with 1 or 2 with 2, so a reader that sees one half of each write
// finds a mismatch and counts it in torn.
TEST_F(InterfaceSettingsTest, ManyThreadsReadWhileOneWrites) {
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread writer([&stop] {
        bool flip = false;
        while (!stop) {
            // Reading, changing and writing back is three steps, not one atomic update. Nothing is
            // lost here because this is the only thread that writes.
            menu_info menu;
            get_menu_info(&menu);
            menu.background_color = flip ? rgb_color{1, 1, 1, 255} : rgb_color{2, 2, 2, 255};
            menu.font_size = flip ? 1 : 2;
            set_menu_info(&menu);
            set_ui_color(B_KEYBOARD_NAVIGATION_COLOR, menu.background_color);
            flip = !flip;
        }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; t++)
        readers.emplace_back([&torn] {
            for (int i = 0; i < 5000; i++) {
                menu_info menu;
                // Until the writer's first store a reader gets the defaults, size 12 with red 216.
                // Those do not match by design, which is why size 12 is exempt below.
                get_menu_info(&menu);
                // Each read is one whole setting: size and colour come from the same write.
                if (menu.font_size != 12 && menu.background_color.red != menu.font_size)
                    torn++;
                // The results are dropped. These calls matter for running at the same time as the
                // writer, which keeps changing this very colour.
                keyboard_navigation_color();
                scroll_bar_info scrollBar;
                get_scroll_bar_info(&scrollBar);
                BScreen().Frame();
            }
        });
    for (std::thread& reader : readers)
        reader.join();
    // The writer is stopped only after the readers have finished, so they meet changing settings
    // throughout. Both joins must come before the locals go out of scope: the threads hold
    // references to stop and torn, and destroying an unjoined std::thread ends the program.
    stop = true;
    writer.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
