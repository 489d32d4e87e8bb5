// An entry of a pop-up menu in the look ("MenuItem"): a check-mark column, the text, and on the
// right the submenu mark or the shortcut preceded by images of its modifier keys. The pointer
// entering it highlights it and opens its submenu to its right, kept on the screen. Chosen by a
// click or by Enter or Space, it blinks (its highlight flips at 50, 100 and 150 ms: 'fBMI') and
// then activates at 200 ms ('fAMI'): a checkable item checks or toggles itself, 'fSMI' reports
// the choice (with a bool "fChecked" for a toggle) and 'fCME' closes the whole tree. A click on
// an item with a submenu or on a disabled one, or Enter or Space on such an item, only closes
// the tree; a mutually exclusive item already checked raises no 'fSMI' but closes the tree.
//
// One choice per click: a release starts the blink only when the press before it on this item
// did not, and only while the item's menu is shown, so a press held past the blink and released
// after the tree closed chooses nothing more.
//
// The blink alarm sends through the root menu's window, set before each start: its messages are
// handled in the root window's thread, like every other operation on the tree, and never in a
// pop-up's thread, which must not wait for the root window's lock.
//
// Images. Five images shared by every item of the process ("CheckMark", "SubMenu", "AltImage",
// "ShiftImage", "ControlImage": one fImage object each, which the class then owns), held with
// shared ownership under a mutex: drawing takes a reference of its own, so an image replaced
// while another window draws it lives until that drawing ends; the image a slot holds already
// changes nothing; one image given to two slots is freed once, after both let it go. Setting an
// image recomputes the size limits of the item it was set through; other items keep theirs
// until their own next recomputation.
//
// Layout (h the font's line height, w(s) a text width): centre part (w(text), h); left part the
// check-mark image's size + (3, 0), else (13, h); right part the submenu image's size +
// (0, descent + leading), else (40, 9), for an item with a submenu, and otherwise 6 +
// w(shortcut) + each taking part modifier image's gap (5 Alt, 1 Shift and Control) and width +
// 32 wide, h (or a taller image) high; the size is (the three widths, the tallest part + 3);
// (5, 5) without a parent menu or a font. The drawing and blending modes of the text, the check
// mark and the submenu mark stay set for what follows: the shortcut is drawn in the modes left.
#pragma once

#include <memory>

#include "fAlarm.h"
#include "fBeLook.h"
#include "fMenuItem.h"

class fImage;

class fBeMenuItem : public fMenuItem {
public:
    enum ImageSlot { CheckMarkSlot, SubMenuSlot, AltSlot, ShiftSlot, ControlSlot, kImageSlots };

    // fMenuItem(text), the blink alarm, the menu font and colours when the settings can be read,
    // borders 0, the limits.
    explicit fBeMenuItem(const char* text = nullptr);
    // Stops and deletes the blink alarm.
    ~fBeMenuItem() override;

    VORN_LOOK_CLASS(fBeMenuItem, fMenuItem)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // The class takes image (null clears the slot), then this item's limits and positions are
    // recomputed.
    void setCheckMarkImage(const fImage* image) { setImage(CheckMarkSlot, image); }
    void setSubMenuImage(const fImage* image) { setImage(SubMenuSlot, image); }
    void setAltImage(const fImage* image) { setImage(AltSlot, image); }
    void setShiftImage(const fImage* image) { setImage(ShiftSlot, image); }
    void setControlImage(const fImage* image) { setImage(ControlSlot, image); }
    void setImage(ImageSlot slot, const fImage* image);
    // A reference of the caller's own to the image of slot, or null.
    static std::shared_ptr<const fImage> image(ImageSlot slot);

    virtual void calculateColors();

    void recalculateSizeLimits() override;
    void setSize(const fPoint& size) override;
    bool mouseDown(long button, const fPoint& where, long clicks) override;
    bool mouseUp(long button, const fPoint& where, long clicks) override;
    void mouseEntered(const fPoint& where) override;
    bool keyDown(const char* bytes, long length) override;
    bool dispatchMessage(unsigned long code, BMessage* message) override;
    void drawObject(const fRegion& region, bool clip) override;
    bool setHighlighted(bool on) override;
    void setShowSubMenu(bool show) override;

    fPoint getCheckMarkPosition() const { return checkMarkPosition; }
    fPoint getRightPartPosition() const { return rightPartPositionPoint; }
    fPoint getTextPosition() const { return textPosition; }
    fColor getShadowColor() const { return shadow; }
    fAlarm* getBlinkAlarm() const { return blinkAlarm.get(); }

private:
    // The blink, through the root menu's window; false when one runs already.
    bool startBlink();
    // A click or key that chooses: the blink for an enabled item without a submenu, else the
    // tree closes.
    void choose(bool mayStartBlink);
    void activate();
    // The shortcut's modifier images, in the order Alt, Shift, Control, with their gaps.
    void drawModifierImages(fDrawingContext& context, const fPoint& start) const;

    fPoint checkMarkPosition;
    fPoint rightPartPositionPoint;
    fPoint textPosition;
    std::unique_ptr<fAlarm> blinkAlarm; // none in the prototypes
    fColor shadow{255, 255, 255, 255};
    bool pressStartedBlink = false; // the last press on this item started the blink
};
