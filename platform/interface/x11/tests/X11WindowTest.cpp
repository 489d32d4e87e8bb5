// Windows on a display: what the display shows of them, their pixels, the display's moves,
// resizes, focus and close box, and the clipboard shared with other programs.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "BClipboard.h"
#include "BView.h"
#include "Presenter.h"
#include "ScratchFolder.h"
#include "X11TestSupport.h"

// Last: its macros clash with the names above.
#include <X11/Xlib.h>

namespace {

using namespace x11_test;

DisplayEnvironment* display =
    static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

// A scene of a few shapes and some text.
class SceneView : public BView {
public:
    explicit SceneView(BRect frame) : BView(frame, "scene", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {
        SetViewColor(230, 232, 236);
    }
    // The scene depends on nothing but these constants, so each pass gives the same pixels. The
    // shapes fit the 160 × 100 window they are shown in.
    void Draw(BRect) override {
        SetHighColor(200, 30, 40);
        FillRect(BRect(10, 10, 70, 40));
        SetHighColor(20, 90, 200);
        StrokeLine(BPoint(0, 60), BPoint(150, 95));
        FillEllipse(BRect(90, 8, 140, 50));
        SetHighColor(0, 0, 0);
        DrawString("Grüße", BPoint(12, 80));
    }
};

RecordingWindow* shownWindow(BRect frame, const char* title, window_type type = B_TITLED_WINDOW,
                             uint32 flags = 0) {
    // The caller must end the window with quit() and not delete it. Show() may return before the
    // display has the window, so callers look it up with windowId() and wait for its map state.
    auto* window = new RecordingWindow(frame, title, type, flags);
    window->Show();
    return window;
}

// Waits until the display shows the window mapped or unmapped.
bool waitForMapState(const std::string& id, const std::string& state) {
    return waitUntil([&] { return field(windowInfo(id), "Map State:") == state; }, kLongWait);
}

// Sends the window manager's close request, as a window manager does.
void sendDeleteWindow(const std::string& id) {
    // A connection of its own makes this a separate client, as a window manager is. It goes to the
    // display named by DISPLAY.
    Display* connection = XOpenDisplay(nullptr);
    ASSERT_NE(connection, nullptr);
    // xwininfo prints the id in hexadecimal, and base 16 accepts its "0x".
    Window target = std::stoul(id, nullptr, 16);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    // Format 32 means the data is read from the long array l, also where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(connection, target, False, NoEventMask, &event);
    // Closing also flushes the connection; until then the event may only sit in its buffer.
    XCloseDisplay(connection);
}

TEST(X11WindowTest, ShownWindowIsMappedWithItsFrameTitleAndSizeLimits) {
    auto* window = new RecordingWindow(BRect(100, 120, 339, 279), "Status — é");
    // The arguments are least and greatest width, then least and greatest height. They are
    // distances between edge pixels, so 120 and 40 reach the display as 121 by 41 pixels, just as
    // the frame from 100 to 339 makes 240.
    window->SetSizeLimits(120, 500, 40, 300);
    window->Show();
    ASSERT_TRUE(presenter::moduleLoaded());
    std::string id = windowId("Status — é");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(waitForMapState(id, "IsViewable"));

    std::string info = windowInfo(id);
    EXPECT_EQ(field(info, "Absolute upper-left X:"), "100");
    EXPECT_EQ(field(info, "Absolute upper-left Y:"), "120");
    EXPECT_EQ(field(info, "Width:"), "240");
    EXPECT_EQ(field(info, "Height:"), "160");
    std::string properties = run("xprop -id " + id);
    EXPECT_EQ(field(properties, "_NET_WM_NAME(UTF8_STRING) ="), "\"Status — é\"");
    EXPECT_EQ(field(properties, "program specified minimum size:"), "121 by 41");
    EXPECT_EQ(field(properties, "program specified maximum size:"), "501 by 301");
    EXPECT_NE(properties.find("WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW"),
              std::string::npos);
    EXPECT_EQ(field(properties, "Client accepts input or input focus:"), "True");

    window->SetTitle("Renamed");
    EXPECT_FALSE(windowId("Renamed").empty());
    // Hiding unmaps the X window and keeps it: the same id is viewable again after Show().
    window->Hide();
    EXPECT_TRUE(waitForMapState(id, "IsUnMapped"));
    window->Show();
    EXPECT_TRUE(waitForMapState(id, "IsViewable"));
    quit(window);
}

TEST(X11WindowTest, PopUpWindowIsOverrideRedirectAndNeverFocused) {
    RecordingWindow* main = shownWindow(BRect(10, 10, 209, 109), "Main");
    std::string mainId = windowId("Main");
    ASSERT_TRUE(waitForMapState(mainId, "IsViewable"));
    RecordingWindow* popUp =
        shownWindow(BRect(40, 40, 139, 99), "Pop-up", B_BORDERED_WINDOW, B_AVOID_FOCUS);
    // A titled window with the same flag tells the two effects apart: the pop-up is expected to
    // bypass the window manager, while this one stays managed and only declines the focus.
    RecordingWindow* avoiding =
        shownWindow(BRect(300, 40, 399, 99), "Avoiding", B_TITLED_WINDOW, B_AVOID_FOCUS);
    std::string popUpId = windowId("Pop-up"), avoidingId = windowId("Avoiding");
    ASSERT_TRUE(waitForMapState(popUpId, "IsViewable"));
    ASSERT_TRUE(waitForMapState(avoidingId, "IsViewable"));

    EXPECT_EQ(field(windowInfo(popUpId, "-all"), "Override Redirect State:"), "yes");
    EXPECT_EQ(field(windowInfo(avoidingId, "-all"), "Override Redirect State:"), "no");
    EXPECT_EQ(field(run("xprop -id " + avoidingId), "Client accepts input or input focus:"),
              "False");
    // The main window keeps the focus.
    ASSERT_TRUE(waitUntil([&] { return main->IsActive(); }));
    // xdotool prints the id in decimal and xwininfo in hexadecimal, so both are compared as
    // numbers.
    EXPECT_EQ(std::stoul(run("xdotool getwindowfocus")), std::stoul(mainId, nullptr, 16));
    EXPECT_FALSE(popUp->IsActive());
    EXPECT_FALSE(avoiding->IsActive());
    quit(popUp);
    quit(avoiding);
    quit(main);
}

TEST(X11WindowTest, DisplayShowsExactlyTheSurfaceAndAnswersExposuresFromItsCopy) {
    testing_support::ScratchFolder folder;
    RecordingWindow* window = shownWindow(BRect(200, 150, 359, 249), "Scene");
    ASSERT_TRUE(window->Lock());
    window->AddChild(new SceneView(window->Bounds()));
    window->Unlock();
    std::string id = windowId("Scene");
    ASSERT_TRUE(waitForMapState(id, "IsViewable"));
    ASSERT_TRUE(waitUntil([&] { return window->countDrawingPasses() > 0; }));
    // Sync returns once the display shows what was drawn.
    ASSERT_TRUE(window->Lock());
    window->Sync();
    window->Unlock();

    std::string png = folder.path("scene.png"), dump = folder.path("scene.xwd");
    // The PNG holds the surface the window drew and the dump below what the display shows, so a
    // comparison of the two tests the path between them.
    ASSERT_EQ(window->writeToPNG(png.c_str()), B_OK);
    // KESSALY_PYTHON must be set in the environment, as a string cannot be built from the null
    // pointer getenv() gives otherwise.
    std::string compare = std::string(getenv("KESSALY_PYTHON")) + " " + XWD_EQUALS_PNG + " " +
                          dump + " " + png + " 2>&1";
    int status = -1;
    run("xwd -silent -id " + id + " > " + dump, &status);
    ASSERT_EQ(status, 0);
    std::string difference = run(compare, &status);
    EXPECT_EQ(status, 0) << difference;

    // Another window covers it and goes away: the exposed area comes from the presenter's copy.
    int32 passes = window->countDrawingPasses();
    // The cover spans 150 to 449 by 100 to 349 and so hides all of the scene's 200 to 359 by 150
    // to 249. The pass count taken just before shows at the end that the repair needed no drawing
    // by the window.
    RecordingWindow* cover = shownWindow(BRect(150, 100, 449, 349), "Cover");
    std::string coverId = windowId("Cover");
    ASSERT_TRUE(waitForMapState(coverId, "IsViewable"));
    quit(cover);
    // The scene is exposed once the cover is gone, so its disappearance is awaited first;
    // otherwise the dump could catch the cover.
    ASSERT_TRUE(waitUntil(
        [&] { return run("xwininfo -name Cover 2>&1").find("No window") != std::string::npos; }));
    // The exposed area is filled in some time later, so the dump is taken again for each try. The
    // comma runs the comparison for its status and returns only whether that is 0.
    ASSERT_TRUE(waitUntil([&] {
        run("xwd -silent -id " + id + " > " + dump);
        return run(compare, &status), status == 0;
    })) << run(compare);
    EXPECT_EQ(window->countDrawingPasses(), passes);
    quit(window);
}

// The "bytes" and "modifiers" of the key downs a window got.
std::vector<std::pair<std::string, int32>> keyDowns(const RecordingWindow* window) {
    std::vector<std::pair<std::string, int32>> keys;
    for (const BMessage& message : window->received(B_KEY_DOWN)) {
        const char* bytes = "";
        // -1 marks a message without the field, which no expected key matches; a key pressed
        // without modifiers has 0.
        int32 modifiers = -1;
        message.FindString("bytes", &bytes);
        message.FindInt32("modifiers", &modifiers);
        keys.emplace_back(bytes, modifiers);
    }
    return keys;
}

TEST(X11WindowTest, KeysOfTheDisplayBecomeKeyMessages) {
    RecordingWindow* window = shownWindow(BRect(100, 100, 299, 199), "Keys");
    std::string id = windowId("Keys");
    ASSERT_TRUE(waitForMapState(id, "IsViewable"));
    // Keys go to whatever window has the focus, so the display itself is asked. xdotool prints the
    // id in decimal with a newline, which is why the hexadecimal id is converted.
    ASSERT_TRUE(waitUntil([&] {
        return run("xdotool getwindowfocus") == std::to_string(std::stoul(id, nullptr, 16)) + "\n";
    }));

    window->clear();
    // xdotool types "é" by mapping it to a spare key for a moment; the pause keeps that mapping
    // in place until the presenter has read the key, even on a slow machine.
    run("xdotool type --delay 400 'aé'");
    ASSERT_TRUE(waitUntil([&] { return window->received(B_KEY_UP).size() >= 2; }));
    using Key = std::pair<std::string, int32>;
    EXPECT_EQ(keyDowns(window), (std::vector<Key>{{"a", 0}, {"é", 0}}));

    struct Case {
        const char* keys;
        Key typed;
    };
    const Case cases[] = {
        {"Tab", {"\t", 0}},
        {"shift+Tab", {"\t", B_SHIFT_KEY}},
        {"Return", {"\n", 0}},
        {"KP_Enter", {"\n", 0}},
        {"Escape", {"\x1b", 0}},
        {"Left", {"\x1c", 0}},
        {"Right", {"\x1d", 0}},
        {"Up", {"\x1e", 0}},
        {"Down", {"\x1f", 0}},
        {"Home", {"\x01", 0}},
        {"End", {"\x04", 0}},
        {"Delete", {"\x7f", 0}},
        {"shift+a", {"A", B_SHIFT_KEY}},
        {"ctrl+c", {"c", B_COMMAND_KEY}},
    };
    for (const Case& key : cases) {
        window->clear();
        run(std::string("xdotool key ") + key.keys);
        // The release follows the press, so the key down is recorded by then. Exactly one is
        // expected: Shift or Control pressed along with a key must make none of its own.
        ASSERT_TRUE(waitUntil([&] { return !window->received(B_KEY_UP).empty(); })) << key.keys;
        EXPECT_EQ(keyDowns(window), std::vector<Key>{key.typed}) << key.keys;
        // The message carries the display's key number and the first byte.
        BMessage down = window->received(B_KEY_DOWN).front();
        int32 number = 0, rawChar = -1;
        EXPECT_EQ(down.FindInt32("key", &number), B_OK);
        EXPECT_GT(number, 0) << key.keys;
        EXPECT_EQ(down.FindInt32("raw_char", &rawChar), B_OK);
        EXPECT_EQ(rawChar, static_cast<unsigned char>(key.typed.first[0])) << key.keys;
    }

    // A key held down repeats its presses without releases in between.
    window->clear();
    run("xdotool keydown x sleep 0.8 keyup x");
    ASSERT_TRUE(waitUntil([&] { return !window->received(B_KEY_UP).empty(); }));
    // One release for the whole time the key is held: repeats that came with releases of their own
    // would give more than one here.
    EXPECT_EQ(window->received(B_KEY_UP).size(), 1u);
    quit(window);
}

TEST(X11WindowTest, FocusFromTheDisplayActivatesWindows) {
    RecordingWindow* first = shownWindow(BRect(10, 10, 209, 109), "First");
    RecordingWindow* second = shownWindow(BRect(300, 10, 499, 109), "Second");
    std::string firstId = windowId("First"), secondId = windowId("Second");
    ASSERT_TRUE(waitForMapState(firstId, "IsViewable"));
    ASSERT_TRUE(waitForMapState(secondId, "IsViewable"));
    ASSERT_TRUE(waitUntil([&] { return second->IsActive(); }));

    // Gives the latest activation a window recorded, 1 or 0, and -1 when it recorded none or one
    // without the field, so a missing message is not taken for a deactivation.
    auto lastActivation = [](RecordingWindow* window) {
        std::vector<BMessage> all = window->received(B_WINDOW_ACTIVATED);
        bool active = false;
        if (all.empty() || all.back().FindBool("active", &active) != B_OK)
            return -1;
        return int(active);
    };
    // Drops the activations that came with showing the windows, so what is read next was caused by
    // the focus changes below.
    first->clear();
    second->clear();
    run("xdotool windowfocus --sync " + firstId);
    ASSERT_TRUE(
        waitUntil([&] { return lastActivation(first) == 1 && lastActivation(second) == 0; }));
    EXPECT_TRUE(first->IsActive());
    EXPECT_FALSE(second->IsActive());
    run("xdotool windowfocus --sync " + secondId);
    ASSERT_TRUE(
        waitUntil([&] { return lastActivation(first) == 0 && lastActivation(second) == 1; }));
    // Being activated by the display asks nothing back of it: the focus stays where it was put.
    snooze(100000);
    // An unwanted answer cannot be waited for, so the 100 ms pause above gives one time to arrive.
    EXPECT_EQ(std::stoul(run("xdotool getwindowfocus")), std::stoul(secondId, nullptr, 16));
    quit(first);
    quit(second);
}

TEST(X11WindowTest, DisplayMovesAndResizesWithinTheSizeLimits) {
    auto* window = new RecordingWindow(BRect(50, 50, 249, 149), "Moved");
    window->SetSizeLimits(100, 600, 50, 400);
    window->Show();
    std::string id = windowId("Moved");
    ASSERT_TRUE(waitForMapState(id, "IsViewable"));

    run("xdotool windowmove --sync " + id + " 300 200");
    ASSERT_TRUE(waitUntil([&] { return !window->received(B_WINDOW_MOVED).empty(); }));
    BPoint where;
    EXPECT_EQ(window->received(B_WINDOW_MOVED).back().FindPoint("where", &where), B_OK);
    EXPECT_EQ(where, BPoint(300, 200));
    EXPECT_EQ(window->Frame(), BRect(300, 200, 499, 299));

    // 400 × 250 pixels arrive as 399 and 249 in the message, and the far corner becomes 300 + 399
    // and 200 + 249.
    run("xdotool windowsize --sync " + id + " 400 250");
    ASSERT_TRUE(waitUntil([&] { return !window->received(B_WINDOW_RESIZED).empty(); }));
    BMessage resized = window->received(B_WINDOW_RESIZED).back();
    int32 width = 0, height = 0;
    EXPECT_EQ(resized.FindInt32("width", &width), B_OK);
    EXPECT_EQ(resized.FindInt32("height", &height), B_OK);
    EXPECT_EQ(width, 399);
    EXPECT_EQ(height, 249);
    EXPECT_EQ(window->Frame(), BRect(300, 200, 699, 449));
    EXPECT_TRUE(waitUntil([&] { return window->Bounds() == BRect(0, 0, 399, 249); }));

    // Below the limits: the window takes its smallest size and gives it back to the display.
    window->clear();
    // No --sync here, as the display shows 40 × 20 only until the window answers. The least width
    // of 100 and height of 50 come back as 101 × 51 pixels.
    run("xdotool windowsize " + id + " 40 20");
    EXPECT_TRUE(waitUntil([&] {
        std::string info = windowInfo(id);
        return field(info, "Width:") == "101" && field(info, "Height:") == "51";
    }));
    EXPECT_EQ(window->Frame(), BRect(300, 200, 400, 250));
    quit(window);
}

TEST(X11WindowTest, WindowsOwnMovesReachTheDisplay) {
    RecordingWindow* window = shownWindow(BRect(20, 30, 119, 79), "Own moves");
    std::string id = windowId("Own moves");
    ASSERT_TRUE(waitForMapState(id, "IsViewable"));
    window->MoveTo(400, 300);
    window->ResizeTo(199, 99);
    EXPECT_TRUE(waitUntil([&] {
        std::string info = windowInfo(id);
        return field(info, "Absolute upper-left X:") == "400" &&
               field(info, "Absolute upper-left Y:") == "300" && field(info, "Width:") == "200" &&
               field(info, "Height:") == "100";
    }));
    // The display's notices of our own changes are not taken for changes of its own.
    snooze(100000);
    // The one message of each kind comes from MoveTo() and ResizeTo() themselves; a display notice
    // taken for a new change would add a second.
    EXPECT_EQ(window->received(B_WINDOW_MOVED).size(), 1u);
    EXPECT_EQ(window->received(B_WINDOW_RESIZED).size(), 1u);
    quit(window);
}

TEST(X11WindowTest, CloseBoxQuitsOnlyWindowsThatAgree) {
    // Atomic because a window's destructor can set its flag on another thread while this one polls
    // it.
    std::atomic<bool> refusingDeleted{false}, agreeingDeleted{false};
    RecordingWindow* refusing = shownWindow(BRect(10, 10, 109, 59), "Refusing");
    refusing->agreesToQuit = false;
    refusing->deletedFlag = &refusingDeleted;
    RecordingWindow* agreeing = shownWindow(BRect(200, 10, 299, 59), "Agreeing");
    agreeing->deletedFlag = &agreeingDeleted;
    std::string refusingId = windowId("Refusing"), agreeingId = windowId("Agreeing");
    ASSERT_FALSE(refusingId.empty());
    ASSERT_FALSE(agreeingId.empty());

    sendDeleteWindow(refusingId);
    // The refusing window was asked first, so by the time the other is gone its request has had
    // time to be answered; the pause below adds to that.
    sendDeleteWindow(agreeingId);
    EXPECT_TRUE(waitUntil([&] { return agreeingDeleted.load(); }));
    EXPECT_TRUE(waitUntil([&] {
        return run("xwininfo -name Agreeing 2>&1").find("No window") != std::string::npos;
    }));
    snooze(100000);
    EXPECT_FALSE(refusingDeleted);
    EXPECT_EQ(field(windowInfo(refusingId), "Map State:"), "IsViewable");
    refusing->agreesToQuit = true;
    quit(refusing);
}

TEST(X11WindowTest, ClipboardIsSharedWithTheDisplayBothWays) {
    // A window makes the presenter; the clipboard works through it.
    RecordingWindow* window = shownWindow(BRect(10, 10, 109, 59), "Clipboard");
    ASSERT_FALSE(windowId("Clipboard").empty());

    const std::string ours = "Grüße aus Kessaly";
    ASSERT_TRUE(be_clipboard->Lock());
    be_clipboard->Clear();
    // The size leaves out the closing zero byte, so the tools below give back exactly this text.
    be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, ours.data(), ours.size(), false);
    be_clipboard->Commit();
    be_clipboard->Unlock();
    EXPECT_EQ(run("xclip -selection clipboard -o -target UTF8_STRING"), ours);
    // The STRING target is Latin-1, so iconv turns the output into UTF-8 before the comparison;
    // every letter of the text exists in Latin-1.
    EXPECT_EQ(run("xclip -selection clipboard -o -target STRING | iconv -f latin1 -t utf-8"), ours);
    EXPECT_NE(run("xclip -selection clipboard -o -target TARGETS").find("UTF8_STRING"),
              std::string::npos);

    // Another program takes the clipboard; locking it brings that program's text.
    run("printf 'from élsewhere' | xclip -selection clipboard -i -loops 1 >/dev/null 2>&1 &");
    std::string theirs;
    // The other program starts in the background and takes the clipboard at a time of its own,
    // hence the repeated tries.
    ASSERT_TRUE(waitUntil([&] {
        if (!be_clipboard->Lock())
            return false;
        const void* data = nullptr;
        ssize_t size = 0;
        // The bytes are copied before Unlock(), as the pointer leads into the clipboard's data,
        // which may change once the lock is given up.
        if (be_clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK)
            theirs.assign(static_cast<const char*>(data), size);
        be_clipboard->Unlock();
        return theirs == "from élsewhere";
    })) << theirs;
    quit(window);
}

} // namespace
