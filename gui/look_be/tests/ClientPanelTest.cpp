// Status panels as the programs make them: a description holding the window "Main", whose
// vertical group "MainGroup" takes the panels, and a panel template of a "Frame" named "Name"
// round labels and two gauges. A looper thread adds two panels under the window's lock, finds
// each one's objects by name and fills them; one is disabled, then removed and deleted, while
// the window draws.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BLooper.h"
#include "BMallocIO.h"
#include "BWindow.h"
#include "ShownWindowTest.h"
#include "fBuilder.h"
#include "fFont.h"
#include "fFrame.h"
#include "fGauge.h"
#include "fGroup.h"
#include "fLabel.h"

namespace {

using gui_testing::ShownWindowTest;
using gui_testing::waitUntil;

constexpr const char* kDescription = R"(
    #define Main Window (
        Name "Main", Title "Status",
        Child VerticalGroup ( Name "MainGroup" )
    )
    #define ClientPanel Frame (
        Name "Name",
        Child VerticalGroup (
            Child HorizontalGroup (
                Child Label ( Text "Messages" ), Child Label ( Name "Messages", Value 0 )
            ),
            Child HorizontalGroup (
                Child Label ( Text "Bytes" ), Child Label ( Name "Bytes", Value 0 )
            ),
            Child Gauge ( Name "Progress" ),
            Child Gauge ( Name "Total" )
        )
    )
)";

constexpr uint32 kAddPanel = 'tADD';
constexpr uint32 kDisablePanel = 'tDIS';
constexpr uint32 kRemovePanel = 'tREM';
constexpr fColor kDisabledText{120, 120, 120, 255};

// What a client does with its panel, in its own looper thread, always under the window's lock.
class PanelLooper : public BLooper {
public:
    PanelLooper(fWindow* window, fBuilder* builder) : window(window), builder(builder) {}

    void MessageReceived(BMessage* message) override {
        BWindow* platformWindow = window->getWindow();
        if (!platformWindow->Lock())
            return;
        int32 index = 0;
        message->FindInt32("index", &index);
        switch (message->what) {
        case kAddPanel:
            addPanel(index);
            break;
        case kDisablePanel:
            panels[index]->setEnabled(false);
            break;
        case kRemovePanel: {
            auto* group = dynamic_cast<fGroup*>(window->findObject("MainGroup"));
            group->removeObject(panels[index]);
            delete panels[index];
            panels[index] = nullptr;
            break;
        }
        default:
            break;
        }
        platformWindow->Unlock();
        handled++;
    }

    fObject* panels[2] = {nullptr, nullptr}; // guarded by the window's lock
    std::atomic<int> handled{0};

private:
    void addPanel(int32 index) {
        auto* panel = dynamic_cast<fObject*>(builder->createInstance("ClientPanel"));
        auto* group = dynamic_cast<fGroup*>(window->findObject("MainGroup"));
        group->addObject(panel);
        panels[index] = panel;
        // Each panel's objects are found through the panel itself.
        dynamic_cast<fFrame*>(panel->findObject("Name"))
            ->setText(index == 0 ? "smtp.example.com" : "pop.example.com");
        dynamic_cast<fLabel*>(panel->findObject("Messages"))->setValue(12 + index);
        dynamic_cast<fLabel*>(panel->findObject("Bytes"))->setValue(4096);
        dynamic_cast<fGauge*>(panel->findObject("Progress"))->setValues(30, 100);
        dynamic_cast<fGauge*>(panel->findObject("Total"))->setValues(60, 100);
    }

    fWindow* window;
    fBuilder* builder;
};

class ClientPanelTest : public ShownWindowTest {
protected:
    ~ClientPanelTest() override {
        if (looper != nullptr && looper->Lock())
            looper->Quit();
    }

    void importDescription() {
        BMallocIO input;
        input.WriteAt(0, kDescription, strlen(kDescription));
        input.Seek(0, SEEK_SET);
        ASSERT_TRUE(builder.importGUIDescription(&input));
    }
    // Posts what to the looper for the panel index and waits until it was handled and the
    // window has drawn what followed.
    void ask(uint32 what, int32 index) {
        int before = looper->handled;
        BMessage message(what);
        message.AddInt32("index", index);
        looper->PostMessage(&message);
        ASSERT_TRUE(waitUntil([&] { return looper->handled > before; }));
        settle();
    }
    fRectangle frameOf(int index) const {
        fRectangle frame;
        locked([&] { frame = looper->panels[index]->getObjectFrame(); });
        return frame;
    }
    // Whether a pixel of color lies inside rectangle.
    bool hasColor(const fRectangle& rectangle, fColor color) const {
        for (int32 y = static_cast<int32>(rectangle.top); y <= rectangle.bottom; y++) {
            for (int32 x = static_cast<int32>(rectangle.left); x <= rectangle.right; x++) {
                if (pixelIs(x, y, color))
                    return true;
            }
        }
        return false;
    }

    fBuilder builder;
    PanelLooper* looper = nullptr;
};

TEST_F(ClientPanelTest, TwoPanelsAddedFromALooperAreFilledDisabledAndRemovedApart) {
    importDescription();
    ASSERT_NE(showDescription(kDescription, "Main"), nullptr);
    looper = new PanelLooper(window, &builder);
    looper->Run();
    ask(kAddPanel, 0);
    ask(kAddPanel, 1);
    snapshot("two panels");

    locked([&] {
        for (int index = 0; index < 2; index++) {
            fObject* panel = looper->panels[index];
            EXPECT_STREQ(dynamic_cast<fFrame*>(panel->findObject("Name"))->getText(),
                         index == 0 ? "smtp.example.com" : "pop.example.com");
            EXPECT_EQ(
                std::string(
                    dynamic_cast<fLabel*>(panel->findObject("Messages"))->getLine(0)->getText()),
                std::to_string(12 + index));
            // The frame is wide enough for its caption.
            fFont* font = panel->getFont();
            EXPECT_GE(panel->getSize().x,
                      font->getTextWidth(dynamic_cast<fFrame*>(panel)->getText()) + 20);
        }
    });
    fRectangle first = frameOf(0);
    fRectangle second = frameOf(1);
    EXPECT_TRUE(hasColor(first, fColor::Black));
    EXPECT_FALSE(hasColor(first, kDisabledText));

    // Disabled: the labels grey, the caption black as before.
    ask(kDisablePanel, 0);
    snapshot("first disabled");
    EXPECT_TRUE(hasColor(first, kDisabledText));
    fRectangle caption(first.left, first.top, first.right, first.top + 14);
    EXPECT_TRUE(hasColor(caption, fColor::Black));
    EXPECT_FALSE(hasColor(second, kDisabledText));

    // Removed and deleted: the other panel is still drawn.
    ask(kRemovePanel, 0);
    snapshot("first removed");
    second = frameOf(1);
    EXPECT_TRUE(hasColor(second, fColor::Black));
    EXPECT_FALSE(hasColor(second, kDisabledText));
}

} // namespace
