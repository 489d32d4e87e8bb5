// The root menu of a window, always shown. While one of its items is highlighted it is its
// window's active menu, so the window hands every mouse event to the object its containsPoint
// names anywhere over the open tree; Left and Right move the highlight along the items. The
// look add-on lays it out and draws it ("MenuBar").
//
// Keys (every key is reported handled): keyboard control goes on; Escape drops the highlight,
// which closes the open branch and clears the active menu; Left and Right, while an item is
// highlighted, highlight the previous or next item (wrapping) and open its submenu.
#pragma once

#include "fMenu.h"

class fMenuBar : public fMenu {
public:
    // Shown; the menu background colour from the menu settings when they can be read.
    fMenuBar();
    explicit fMenuBar(fClassInfoDummy2 tag);
    ~fMenuBar() override;

    VORN_ABSTRACT_CLASS_INFO(fMenuBar, fMenu)

    // (5, 5), (5, 5) and (4000, 4000).
    void recalculateSizeLimits() override;
    // Nothing; true.
    bool showMenu(const fPoint& where) override;
    // The highlighted item, if any, loses its highlight (closing its branch) and the highlight
    // is cleared, which clears the active menu; true.
    bool hideMenu() override;
    bool keyDown(const char* bytes, long length) override;
    bool keyUp(const char* bytes, long length) override;
    // The menu's rule; then, in a window, the bar becomes its active menu for an item and stops
    // being it for null, and a focus object within the closed tree loses the focus.
    void setHighlightedItem(fMenuItem* item) override;
    // The frame in the background colour; the look draws the items.
    void drawObject(const fRegion& region, bool clip) override;
};
