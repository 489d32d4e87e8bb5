// A scrolling list of text lines: a vertical list view over a one-column container whose rows
// each hold one fString. Lines are appended from description files ("Line") or code (addLine)
// and keep that order, the first at the top; adding one does not scroll. Clicking a line toggles
// its highlight. Description files make it as "TextDisplay".
//
// Script method: "Line" (a string: addLine); other names go straight to fObject's, so the list
// view's and the group's ("Container", "Transparent", "Child", ...) are not available.
//
// Trace: a row the container refuses is reported on standard error ("fTextDisplay::addLine()
// Error adding row to container.") and deleted.
#pragma once

#include "fVerticalListView.h"

class fTextDisplay : public fVerticalListView {
public:
    fTextDisplay();
    explicit fTextDisplay(fClassInfoDummy1);
    explicit fTextDisplay(fClassInfoDummy2 tag);
    ~fTextDisplay() override;

    VORN_CLASS_INFO(fTextDisplay, fVerticalListView)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // --- Added operations, in the slot order of the class's interface ---
    // The plain font, the one-column container with an unnamed column info, both bars, the
    // limits.
    virtual void initializeObject();
    // Nothing for null. Otherwise a row with an fString of text appended without notification;
    // then the layout (only the new row is measured) and updateIfNeeded.
    virtual void addLine(const char* text);
    // Removes and deletes every row (from the last, so it takes time linear in the rows), then
    // the layout.
    virtual void makeEmpty();
};
