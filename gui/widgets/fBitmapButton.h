// A push button that the library draws itself from three owned images: passive, active (while
// pressed) and disabled. It has no caption (its text is ""), weights 0 and borders 0, and its
// limits are the largest of its images' sizes, (0, 0) without any. Description files make it as
// "BitmapButton"; its images are set in code (it has no script methods of its own beside
// fButton's "Text"). The scroll bars' arrow buttons derive from it.
//
// Drawing, in the frame inset by the borders: the background by the fill rule (not in a tree
// drawn after a layout when the parent has the same colour), then the image of the state, when
// set, at the button's position: enabled and pressed the active one, enabled the passive one,
// disabled the disabled one.
#pragma once

#include <memory>

#include "fButton.h"
#include "fImage.h"

class fBitmapButton : public fButton {
public:
    fBitmapButton();
    // Adopts the three images (each may be null).
    fBitmapButton(fImage* passive, fImage* active, fImage* disabled);
    explicit fBitmapButton(fClassInfoDummy1);
    explicit fBitmapButton(fClassInfoDummy2 tag);
    // Deletes the three images.
    ~fBitmapButton() override;

    VORN_CLASS_INFO(fBitmapButton, fButton)

    // --- Added operations, in the slot order of the class's interface ---
    // Each deletes the image held so far (unless it is the one given, which is kept), adopts
    // the new one (null allowed) and updates the limits (updateIfNeeded).
    virtual void setPassiveImage(fImage* image);
    virtual fImage* getPassiveImage() const;
    virtual void setActiveImage(fImage* image);
    virtual fImage* getActiveImage() const;
    virtual void setDisabledBitmap(fImage* image);
    virtual fImage* getDisabledImage() const;

    // --- Overrides ---
    void recalculateSizeLimits() override;
    void drawObject(const fRegion& region, bool remember) override;

private:
    void adopt(std::unique_ptr<fImage>& slot, fImage* image);

    std::unique_ptr<fImage> passiveImage;
    std::unique_ptr<fImage> activeImage;
    std::unique_ptr<fImage> disabledImage;
};
