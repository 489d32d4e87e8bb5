// The application object: the shared fonts and colour, finding objects, mouse samples copied to
// every listed window, and quitting the windows it still lists when it is destroyed.
#include <atomic>

#include <gtest/gtest.h>

#include "BFont.h"
#include "BMessage.h"
#include "GuiTestSupport.h"
#include "InterfaceSettings.h"
#include "fEventCodes.h"
#include "fFont.h"

namespace {

using gui_testing::ApplicationTest;
using gui_testing::closeWindow;
using gui_testing::ProbeObject;
using gui_testing::RecordingWindow;
using gui_testing::showWindowWith;
using gui_testing::syncWindow;

using fApplicationTest = ApplicationTest;

TEST_F(fApplicationTest, SharedFontsAndColourComeFromThePlatform) {
    EXPECT_EQ(fApplication::getApplication(), application.get());
    ASSERT_NE(fFont::PlainFont, nullptr);
    ASSERT_NE(fFont::BoldFont, nullptr);
    ASSERT_NE(fFont::FixedFont, nullptr);
    EXPECT_EQ(fFont::PlainFont->getSize(), be_plain_font->Size());
    EXPECT_EQ(fFont::FixedFont->getBeFont().Size(), be_fixed_font->Size());
    EXPECT_EQ(fColor::KeyboardNavigation, fColor(keyboard_navigation_color()));
}

// Both probes carry the name "shared", one in each window, so a lookup by name depends on the
// order of the windows while a lookup by address does not.
TEST_F(fApplicationTest, ObjectsAreLocatedInTheFirstWindowHoldingThem) {
    auto* first = new ProbeObject("shared");
    auto* second = new ProbeObject("shared");
    fWindow* firstWindow = showWindowWith(first);
    fWindow* secondWindow = showWindowWith(second);
    EXPECT_EQ(application->locateObject("shared"), firstWindow->getWindow());
    EXPECT_EQ(application->locateObject(second), secondWindow->getWindow());
    EXPECT_EQ(application->locateObject(secondWindow), secondWindow->getWindow());
    // The cast picks the overload that takes a name, since a bare nullptr would fit a pointer to
    // an object just as well.
    EXPECT_EQ(application->locateObject(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(application->locateObject("nowhere"), nullptr);
    EXPECT_EQ(application->locateObject(gui_testing::TestApplication::uniqueSignature().c_str()),
              application.get());
    EXPECT_EQ(application->locateObject(reinterpret_cast<const fObject*>(application.get())),
              application.get());
    // With the first window gone, the same name has to lead to the second one, so a closed window
    // must no longer take part in the search.
    closeWindow(firstWindow);
    EXPECT_EQ(application->locateObject("shared"), secondWindow->getWindow());
    closeWindow(secondWindow);
}

TEST_F(fApplicationTest, MouseSamplesReachEveryListedWindow) {
    auto* first = new RecordingWindow;
    auto* second = new RecordingWindow;
    auto* child = new RecordingWindow;
    showWindowWith(new ProbeObject, nullptr, first);
    showWindowWith(new ProbeObject, nullptr, second);
    showWindowWith(new ProbeObject, nullptr, child);
    first->addWindow(child);
    application->PostMessage(fEvents::MouseSample);
    // The waits follow the path of the sample: the application has to pass it on before a window
    // can have it in its queue. Syncing the child too makes its count of 0 mean that nothing came,
    // not that a sample was still waiting.
    application->sync();
    for (fWindow* window : {static_cast<fWindow*>(first), static_cast<fWindow*>(second),
                            static_cast<fWindow*>(child)})
        syncWindow(window);
    EXPECT_EQ(first->samples(), 1u);
    EXPECT_EQ(second->samples(), 1u);
    // A child window is not listed, and gets no samples of its own.
    EXPECT_EQ(child->samples(), 0u);
    closeWindow(first);
    closeWindow(second);
}

TEST_F(fApplicationTest, DestroyedApplicationQuitsEveryWindowItStillLists) {
    // Atomic because each window runs a thread of its own, so the count may be raised outside the
    // test's thread.
    std::atomic<int> destroyed{0};
    for (int index = 0; index < 3; index++) {
        auto* window = new RecordingWindow;
        window->destroyed = &destroyed;
        window->setObject(new ProbeObject);
        // The window with index 1 is never shown, yet it counts among the three that must go:
        // being listed does not depend on being shown.
        if (index != 1)
            window->showWindow();
    }
    // The count is read right after this without any waiting, so the application's destructor may
    // return only once the windows are destroyed.
    application.reset();
    EXPECT_EQ(destroyed.load(), 3);
}

} // namespace
