// The shown-window fixture.
#include "ShownWindowTest.h"

#include <algorithm>
#include <cstdlib>

#include "BMallocIO.h"
#include "BWindow.h"
#include "WindowSupport.h"
#include "fBuilder.h"
#include "fEventCodes.h"
#include "fEventRoute.h"

namespace gui_testing {

ShownWindowTest::ShownWindowTest() : ApplicationTest(SystemFonts::TestFace) {}

fWindow* ShownWindowTest::show(fObject* tree) {
    window = new fWindow;
    window->moveWindowTo(fPoint(kWindowLeft, kWindowTop));
    return showWindowWith(tree, nullptr, window);
}

fWindow* ShownWindowTest::showDescription(const std::string& text, const char* name) {
    BMallocIO input;
    input.WriteAt(0, text.data(), text.size());
    input.Seek(0, SEEK_SET);
    fBuilder builder;
    EXPECT_TRUE(builder.importGUIDescription(&input)) << text;
    fClassInfo* made = builder.createInstance(name);
    window = dynamic_cast<fWindow*>(made);
    if (window == nullptr) {
        delete made;
        ADD_FAILURE() << name << " is no window";
        return nullptr;
    }
    window->moveWindowTo(fPoint(kWindowLeft, kWindowTop));
    window->showWindow();
    BWindow* platformWindow = window->getWindow();
    waitUntil([&] { return platformWindow->countDrawingPasses() > 0; });
    return window;
}

rgb_color ShownWindowTest::pixel(int32 x, int32 y) const {
    return window->getWindow()->pixelAt(x, y);
}

bool ShownWindowTest::pixelIs(int32 x, int32 y, fColor color) const {
    rgb_color found = pixel(x, y);
    return found.red == color.red && found.green == color.green && found.blue == color.blue;
}

fRectangle ShownWindowTest::boundsOf(fColor color) const {
    BRect frame = window->getWindow()->Bounds();
    fRectangle bounds;
    bool found = false;
    for (int32 y = 0; y <= static_cast<int32>(frame.bottom); y++) {
        for (int32 x = 0; x <= static_cast<int32>(frame.right); x++) {
            if (!pixelIs(x, y, color))
                continue;
            if (!found)
                bounds = fRectangle(x, y, x, y);
            bounds.left = std::min<double>(bounds.left, x);
            bounds.right = std::max<double>(bounds.right, x);
            bounds.top = std::min<double>(bounds.top, y);
            bounds.bottom = std::max<double>(bounds.bottom, y);
            found = true;
        }
    }
    return bounds;
}

void ShownWindowTest::sendAction(const char* target, uint32 action, const BMessage& fields) const {
    BMessage route(fields);
    route.what = fEvents::RouteMessage;
    route.AddInt32(fFields::Action, static_cast<int32>(action));
    route.AddString(fFields::TargetName, target);
    window->getWindow()->PostMessage(&route);
    settle();
}

void ShownWindowTest::settle() const {
    syncWindow(window);
}

void ShownWindowTest::snapshot(const char* name) const {
    const char* directory = getenv("KESSALY_SNAPSHOT_DIR");
    if (directory == nullptr || *directory == '\0')
        return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string path = std::string(directory) + "/" + test->test_suite_name() + "." + test->name() +
                       "-" + name + ".png";
    window->getWindow()->writeToPNG(path.c_str());
}

CapturingFilter* ShownWindowTest::captureRoutes(fObject& widget, uint32 event) const {
    auto* route = new fEventRoute(event);
    auto* filter = new CapturingFilter;
    route->adoptMessageFilter(filter);
    route->setTargetPointer(window);
    widget.addEventRoute(route);
    return filter;
}

} // namespace gui_testing
