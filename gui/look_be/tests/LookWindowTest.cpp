// The fixture of the look tests that use a shown window.
#include "LookWindowTest.h"

#include "BFont.h"
#include "BWindow.h"
#include "InputDevices.h"
#include "InterfaceDefs.h"
#include "fEventCodes.h"
#include "fFont.h"
#include "fHorizontalGroup.h"

namespace look_testing {

fFont testFaceFont(const char* family, float leading, const std::map<uint32, float>& widths) {
    font_testing::TestFace face;
    face.family = family;
    face.leading = leading;
    face.widths = widths;
    // emplace leaves an existing entry alone, so a caller who passes a width for "M" keeps it;
    // without one, "M" gets 9.
    face.widths.emplace('M', 9);
    // The face is installed first because SetFamilyAndStyle below looks it up by the same family
    // and style.
    EXPECT_EQ(font_testing::installTestFace(face), B_OK);
    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle(family, face.style), B_OK);
    font.SetSize(face.size);
    return fFont(&font);
}

fColor grey(int level) {
    const auto value = static_cast<uint8>(level);
    return fColor{value, value, value, 255};
}

LookWindowTest::~LookWindowTest() {
    input_devices::reset();
}

void LookWindowTest::showActive(fObject* tree) {
    show(tree);
    // Polls instead of reading once, since the window's own thread handles the activation. The
    // lock is taken afresh in each round, so that thread can run between two looks.
    EXPECT_TRUE(gui_testing::waitUntil([&] {
        bool active = false;
        locked([&] { active = window->getWindowActivated(); });
        return active;
    }));
    settle();
}

// Posts a RequestFocus route instead of calling the window directly, so the window's thread
// handles the request; the window goes in as target, the object as source.
void LookWindowTest::focus(const fObject* object) {
    BMessage route(fEvents::RouteMessage);
    route.AddInt32(fFields::Action, static_cast<int32>(fEvents::RequestFocus));
    route.AddPointer(fFields::TargetPointer, window);
    route.AddPointer(fFields::SourcePointer, object);
    window->getWindow()->PostMessage(&route);
    settle();
}

void LookWindowTest::key(uint32 what, const char* character) {
    BMessage message;
    input_devices::makeKeyMessage(&message, what, character);
    window->getWindow()->PostMessage(&message);
    settle();
}

// The injected pointer is placed on the screen, hence the window's origin added to where. done
// runs again in each poll until it returns true, so it should only look at state and change
// nothing.
void LookWindowTest::pointer(fPoint where, uint32 buttons, const std::function<bool()>& done) {
    input_devices::setPointer(
        BPoint(static_cast<float>(kWindowLeft + where.x), static_cast<float>(kWindowTop + where.y)),
        buttons);
    EXPECT_TRUE(gui_testing::waitUntil([&] {
        bool reached = false;
        locked([&] { reached = done(); });
        return reached;
    }));
    settle();
}

bool LookWindowTest::shows(double x, double y, fColor color) const {
    return pixelIs(static_cast<int32>(x), static_cast<int32>(y), color);
}

fRectangle LookWindowTest::frameOf(const fObject& object) const {
    fRectangle frame;
    locked([&] { frame = object.getObjectFrame(); });
    return frame;
}

fHorizontalGroup* LookWindowTest::showInRow(std::initializer_list<fObject*> objects,
                                            fColor background) {
    auto* row = new fHorizontalGroup;
    row->setBackgroundColor(background);
    for (fObject* object : objects)
        row->addObject(object);
    showActive(row);
    return row;
}

} // namespace look_testing
