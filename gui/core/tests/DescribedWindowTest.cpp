// A window from a description file driven end to end: the pointer moved and pressed through the
// library's own mouse thread and keys posted as the keyboard does, its routes reaching an object
// in a second window and a second process by signature, its pixels read back.
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "BPath.h"
#include "BWindow.h"
#include "FindDirectory.h"
#include "GuiTestSupport.h"
#include "InputDevices.h"
#include "InterfaceDefs.h"
#include "TestFiles.h"
#include "fDrawingContext.h"
#include "fFactory.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::closeWindow;
using gui_testing::ProbeObject;
using gui_testing::showWindowWith;
using gui_testing::waitUntil;

constexpr uint32 kPadPressed = 'fPAD';
constexpr uint32 kPadKey = 'fKEY';
const fColor kIdle(180, 180, 180, 255);
const fColor kPressed(200, 30, 30, 255);

// A widget of the test: drawn in one colour, another while button 1 holds it down. A press
// raises 'fPAD', a key 'fKEY'; both are reported taken.
class fTestPad : public fObject {
public:
    fTestPad() { recalculateSizeLimits(); }
    explicit fTestPad(fClassInfoDummy1) : fObject(fClassInfoDummy2()) {
        fFactory::getFactory()->registerClass(this, "f");
    }
    VORN_CLASS_INFO(fTestPad, fObject)

    void calculateMinimumSize() override { setMinimumSize(fPoint(40, 30)); }
    void calculatePreferredSize() override { setPreferredSize(fPoint(40, 30)); }
    void calculateMaximumSize() override { setMaximumSize(fPoint(40, 30)); }

    bool mouseDown(long button, const fPoint&, long) override {
        if (button != 1)
            return false;
        pressed = true;
        redraw(getObjectFrame());
        processEvent(kPadPressed, nullptr);
        return true;
    }
    bool mouseUp(long button, const fPoint&, long) override {
        if (button != 1 || !pressed)
            return false;
        pressed = false;
        redraw(getObjectFrame());
        return true;
    }
    bool keyDown(const char*, long) override {
        processEvent(kPadKey, nullptr);
        return true;
    }
    void drawObject(const fRegion& region, bool remember) override {
        if (!preDrawObject(region, remember))
            return;
        getDrawingContext()->setFrontColor(pressed ? kPressed : kIdle);
        getDrawingContext()->fillRectangle(getObjectFrame(), fDrawingContext::FrontPattern);
        postDrawObject();
    }

private:
    bool pressed = false; // guarded by the window's lock
};

[[maybe_unused]] fClassInfo* const padPrototype = makePrototype<fTestPad>();

constexpr const char* kPeerSignature = "application/x-vnd.Kessaly-gui-route-peer";

const char* const kDescription = R"(
    #define MainWindow Window (
        Name "Main", Title "Main",
        Child HorizontalGroup (
            Child TestPad (
                Name "Pad",
                EventRoute EventRoute ( Event 'fMBD', Action 'fRGF', TargetName "Main" ),
                EventRoute EventRoute ( Event 'fPAD', Action 'fRCV', TargetName "Receiver" )
            ),
            Child TestPad (
                Name "Keys",
                EventRoute EventRoute ( Event 'fMBD', Action 'fRGF', TargetName "Main" ),
                EventRoute EventRoute (
                    Event 'fKEY', Action 'fPNG',
                    TargetSignature "application/x-vnd.Kessaly-gui-route-peer",
                    TargetName "PeerTarget"
                )
            )
        )
    )
)";

class DescribedWindowTest : public ApplicationTest {
protected:
    DescribedWindowTest()
        : log(volume.path("peer.log")),
          peerEnvironment(KESSALY_ROUTE_PEER_TABLE, kPeerSignature, log, {kPeerSignature}) {}
    ~DescribedWindowTest() override { input_devices::reset(); }

    // Writes the description file into the user settings folder's "Vorn" sub-folder.
    void writeDescription(const char* name) {
        BPath settings;
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true), B_OK);
        std::string folder = std::string(settings.Path()) + "/Vorn";
        mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/" + name) << kDescription;
    }

    bool peerNoted(const std::string& line) const {
        return testing_support::readFile(log).find(line + "\n") != std::string::npos;
    }

    std::string log;
    gui_testing::RoutePeerEnvironment peerEnvironment;
};

bool sameColor(rgb_color pixel, fColor color) {
    return pixel.red == color.red && pixel.green == color.green && pixel.blue == color.blue;
}

TEST_F(DescribedWindowTest, ADescribedWindowAnswersThePointerAndTheKeyboardThroughItsRoutes) {
    // The second window, shown first so that the described one is the active window.
    auto* receiver = new ProbeObject("Receiver", fPoint(20, 20), fPoint(20, 20), fPoint(20, 20));
    auto* second = new fWindow;
    second->moveWindowTo(fPoint(400, 300));
    showWindowWith(receiver, nullptr, second);

    writeDescription("described_gui");
    ASSERT_TRUE(fFactory::getFactory()->importGUIDescription("described_gui"));
    auto* main = dynamic_cast<fWindow*>(fFactory::getFactory()->createInstance("MainWindow"));
    ASSERT_NE(main, nullptr);
    main->moveWindowTo(fPoint(100, 100));
    main->showWindow();
    BWindow* platformWindow = main->getWindow();
    ASSERT_TRUE(waitUntil([&] { return platformWindow->countDrawingPasses() > 0; }));
    auto underLock = [&](auto read) {
        platformWindow->Lock();
        auto value = read();
        platformWindow->Unlock();
        return value;
    };
    ASSERT_TRUE(waitUntil([&] { return underLock([&] { return main->getWindowActivated(); }); }));
    fObject* pad = main->findObject("Pad");
    fObject* keys = main->findObject("Keys");
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(keys, nullptr);
    fRectangle padFrame = pad->getObjectFrame();
    BPoint padCentre((padFrame.left + padFrame.right) / 2, (padFrame.top + padFrame.bottom) / 2);
    auto pixel = [&](BPoint where) {
        return platformWindow->pixelAt(static_cast<int32>(where.x), static_cast<int32>(where.y));
    };
    ASSERT_TRUE(sameColor(pixel(padCentre), kIdle));

    // Pressed through the mouse thread: drawn pressed, its route reaches the other window.
    BPoint onScreen(padCentre.x + 100, padCentre.y + 100);
    input_devices::setPointer(onScreen, 0);
    input_devices::setPointer(onScreen, B_PRIMARY_MOUSE_BUTTON);
    ASSERT_TRUE(waitUntil([&] { return sameColor(pixel(padCentre), kPressed); }));
    ASSERT_TRUE(waitUntil([&] { return receiver->countReceived('fRCV') == 1; }));
    input_devices::setPointer(onScreen, 0);
    ASSERT_TRUE(waitUntil([&] { return sameColor(pixel(padCentre), kIdle); }));

    // A press on the other pad takes the focus there; a key then reaches the peer process.
    fRectangle keysFrame = keys->getObjectFrame();
    BPoint keysOnScreen((keysFrame.left + keysFrame.right) / 2 + 100,
                        (keysFrame.top + keysFrame.bottom) / 2 + 100);
    input_devices::setPointer(keysOnScreen, B_PRIMARY_MOUSE_BUTTON);
    input_devices::setPointer(keysOnScreen, 0);
    ASSERT_TRUE(
        waitUntil([&] { return underLock([&] { return main->getFocusObject() == keys; }); }));
    ASSERT_EQ(input_devices::pressKey(platformWindow, "k"), B_OK);
    EXPECT_TRUE(waitUntil([&] { return peerNoted("event fPNG"); }));
    EXPECT_EQ(receiver->countReceived('fRCV'), 1u);

    closeWindow(main);
    closeWindow(second);
}

} // namespace
