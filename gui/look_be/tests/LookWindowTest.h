// The fixture of the look tests that use a shown window: the window's surface and input as the
// shown-window fixture gives them, plus waiting for the window to be active, focus requests,
// key messages and the injected pointer.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>

#include "ShownWindowTest.h"

class fHorizontalGroup;

namespace look_testing {

// The opaque grey of level.
fColor grey(int level);
// A font of a test face installed as family at size 12: ascent 10, descent 3, the leading
// given, "M" 9 wide and every other character 6 wide unless widths says otherwise.
fFont testFaceFont(const char* family, float leading, const std::map<uint32, float>& widths = {});

class LookWindowTest : public gui_testing::ShownWindowTest {
protected:
    ~LookWindowTest() override;

    // tree shown, with the window active (keys go to the active window).
    void showActive(fObject* tree);
    // Asks the window to give object the focus, as a route would.
    void focus(const fObject* object);
    // A key message of what for character, handled by the window.
    void key(uint32 what, const char* character);
    // Puts the pointer over where (window coordinates) with buttons held, and waits until done
    // (checked under the window's lock) holds.
    void pointer(fPoint where, uint32 buttons, const std::function<bool()>& done);

    // Whether the window pixel at (x, y), both whole numbers, has color (alpha aside).
    bool shows(double x, double y, fColor color) const;
    // The object's frame, read under the window's lock.
    fRectangle frameOf(const fObject& object) const;
    // The objects in a row of background, shown with the window active.
    fHorizontalGroup* showInRow(std::initializer_list<fObject*> objects, fColor background);
};

} // namespace look_testing
