// Displays of one shown window updated from two threads under the window's lock, as the
// programs' client loopers do, while the window's own thread handles set-value commands and
// draws.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BMessage.h"
#include "ShownWindowTest.h"
#include "fGauge.h"
#include "fHorizontalGroup.h"
#include "fLabel.h"
#include "fVerticalGroup.h"
#include "fVornLED.h"
#include "fWidgetCodes.h"

namespace {

using gui_testing::ShownWindowTest;

constexpr int kUpdates = 300;

// One client's displays: a counter, a gauge and a lamp.
struct Panel {
    fLabel* counter;
    fGauge* gauge;
    fVornLED* lamp;
};

Panel addPanel(fVerticalGroup& column, const std::string& name) {
    auto* row = new fHorizontalGroup;
    Panel panel{new fLabel("0"), new fGauge(100L), new fVornLED(fLED::Green)};
    panel.counter->setName((name + "Counter").c_str());
    row->addObject(panel.counter);
    row->addObject(panel.gauge);
    row->addObject(panel.lamp);
    column.addObject(row);
    return panel;
}

using WidgetThreadsTest = ShownWindowTest;

TEST_F(WidgetThreadsTest, TwoThreadsUpdateDisplaysWhileTheWindowDraws) {
    auto* column = new fVerticalGroup;
    Panel panels[] = {addPanel(*column, "first"), addPanel(*column, "second")};
    show(column);

    auto client = [&](const Panel& panel) {
        for (int update = 1; update <= kUpdates; update++) {
            locked([&] {
                panel.counter->setValue(update);
                panel.gauge->setValue(update % 101);
                if (update % 2 == 1)
                    panel.lamp->activate();
                else
                    panel.lamp->deActivate();
            });
        }
    };
    std::thread first(client, panels[0]);
    std::thread second(client, panels[1]);
    // Meanwhile the window thread draws the commands it is sent.
    for (int update = 0; update < kUpdates / 10; update++) {
        BMessage value;
        value.AddString(fFields::Value, std::to_string(update + 1000).c_str());
        sendAction("firstCounter", fEvents::SetValue, value);
    }
    first.join();
    second.join();
    settle();

    locked([&] {
        for (const Panel& panel : panels) {
            EXPECT_EQ(panel.gauge->getValue(), kUpdates % 101);
            EXPECT_FALSE(panel.lamp->isLit());
        }
        EXPECT_STREQ(panels[1].counter->getLine(0)->getText(), std::to_string(kUpdates).c_str());
    });
}

} // namespace
