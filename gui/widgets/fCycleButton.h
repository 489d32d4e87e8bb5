// The abstract cycle button: a button that steps through a list of texts, one step per click or
// release of Enter or Space, raising 'fBUT' at every step. The look add-on's subclass draws the
// text at index (reading texts, count, index and pressed) and stores each text's width in
// textWidths; description files get that subclass for "CycleButton". A new cycle button has the
// background (235, 235, 235) and vertical weight 0.
//
// Mouse and keys as fButton's, except what a trigger does: the index advances (modulo the
// count) and 'fBUT' is raised before the redraw that clears pressed, so the redraw shows the new
// text. A cycle button without texts keeps index 0 and raises nothing (no step was made), while
// the release is still taken. A disabled one takes every key and lets mouse presses go to its
// parent.
//
// textWidths has one entry per text, zero until the look writes it: it is reallocated, filled
// with zeros, whenever a text is added, since the look may read it before it has a font.
//
// Script method: "Text" (string: addText, appending a choice; the first one added is shown).
// Cycle buttons take the focus.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fObject.h"

class fCycleButton : public fObject {
public:
    // No texts, then initializeObject.
    fCycleButton();
    // The base part of a look class's prototype: no texts, nothing else set up.
    explicit fCycleButton(fClassInfoDummy2 tag);
    ~fCycleButton() override;

    VORN_ABSTRACT_CLASS_INFO(fCycleButton, fObject)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // Not tracking, not pressed, count and index 0, the plain font, no widths, the background
    // (235, 235, 235), vertical weight 0.
    virtual void initializeObject();
    // Null is ignored; otherwise a copy is appended, the widths reallocated (zeros), then
    // recalculateSizeLimits and updateIfNeeded.
    virtual void addText(const char* text);

    // --- Overrides ---
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    void mouseExited(const fPoint& where) override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;

    bool getTracking() const { return tracking; }
    bool getPressed() const { return pressed; }
    long getCount() const { return count; }
    long getIndex() const { return index; }
    // Null past the last text.
    const char* getText(long position) const;
    // count entries, or null without texts.
    const double* getTextWidths() const { return textWidths.get(); }

protected:
    // One step: the next index and 'fBUT'; nothing without texts.
    void step();

    bool tracking = false;
    bool pressed = false;
    std::unique_ptr<double[]> textWidths; // count entries; the look's to fill
    std::vector<std::string> texts;       // in the order added
    long count = 0;
    long index = 0;
};
