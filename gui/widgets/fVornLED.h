// A lamp that draws itself as a bevelled square light from rectangles and lines in its colour:
// the servers' connection lamps. Description files make it as "VornLED" (red, dark).
//
// Drawing, in the frame inset by the borders (left, top, right, bottom): the square (left + 2,
// top + 2, right − 2, bottom − 2) in the fill colour; a light line up the left side from
// (left + 1, bottom − 1) to (left + 1, top + 1) and along the top to (right − 1, top + 1), and a
// light glint from (left + 3, top + 5) up to (left + 3, top + 3) and on to (left + 5, top + 3);
// a shadow line down the right side from (right − 1, top + 1) to (right − 1, bottom − 1) and
// back along the bottom to (left + 1, bottom − 1), over the light line's ends; the frame's
// outline in black. The colours (fill, light, shadow), lit by colour: red (224, 0, 0),
// (240, 192, 192), (80, 0, 0); green (0, 224, 0), (192, 240, 192), (0, 80, 0); blue (0, 0, 224),
// (192, 192, 240), (0, 0, 80); yellow (224, 224, 0), (240, 240, 192), (80, 80, 0); dark
// (208, 208, 208), (240, 240, 240), (64, 64, 64). A lit lamp of a colour beyond 3 draws in
// whatever front colour the context holds.
#pragma once

#include "fLED.h"

class fVornLED : public fLED {
public:
    explicit fVornLED(Color color);
    explicit fVornLED(fClassInfoDummy1);
    explicit fVornLED(fClassInfoDummy2 tag);
    ~fVornLED() override;

    VORN_ABSTRACT_CLASS_INFO(fVornLED, fLED)
    // A red lamp.
    fClassInfo* createInstance() const override;

    // Nothing: the constructor's limits stay.
    void recalculateSizeLimits() override;
    void drawObject(const fRegion& region, bool remember) override;
};
