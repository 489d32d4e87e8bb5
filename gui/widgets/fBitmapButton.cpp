// The button of three images.
#include "fBitmapButton.h"

#include "fDrawingContext.h"
#include "fFactory.h"
#include "fWidgetDrawing.h"

// Shows one of three owned images according to whether the button is enabled and pressed. The
// setters hand their image to adopt, which replaces the one held and calls updateIfNeeded. The
// size limits cover all the images held, so the button keeps its size when its state changes.
fBitmapButton::fBitmapButton() : fBitmapButton(nullptr, nullptr, nullptr) {}

fBitmapButton::fBitmapButton(fImage* passive, fImage* active, fImage* disabled)
    : fButton(static_cast<const char*>(nullptr)) {
    setPassiveImage(passive);
    setActiveImage(active);
    setDisabledBitmap(disabled);
    setWeights(0.0);
    setBorders(0.0);
}

fBitmapButton::fBitmapButton(fClassInfoDummy1) : fBitmapButton(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fBitmapButton::fBitmapButton(fClassInfoDummy2 tag) : fButton(tag) {}

fBitmapButton::~fBitmapButton() = default;

// Takes ownership and deletes the image held before. The same image must not be put in two slots,
// as each would delete it.
void fBitmapButton::adopt(std::unique_ptr<fImage>& slot, fImage* image) {
    // The image held already stays: resetting to it would delete it.
    if (image != slot.get())
        slot.reset(image);
    updateIfNeeded();
}

void fBitmapButton::setPassiveImage(fImage* image) {
    adopt(passiveImage, image);
}

fImage* fBitmapButton::getPassiveImage() const {
    return passiveImage.get();
}

void fBitmapButton::setActiveImage(fImage* image) {
    adopt(activeImage, image);
}

fImage* fBitmapButton::getActiveImage() const {
    return activeImage.get();
}

void fBitmapButton::setDisabledBitmap(fImage* image) {
    adopt(disabledImage, image);
}

fImage* fBitmapButton::getDisabledImage() const {
    return disabledImage.get();
}

void fBitmapButton::recalculateSizeLimits() {
    fPoint size;
    // Grows size to cover each image present: 16 by 20 and 24 by 10 give 24 by 20. Empty slots are
    // passed over.
    for (const fImage* image : {activeImage.get(), passiveImage.get(), disabledImage.get()}) {
        if (image != nullptr)
            size.setToMaximum(image->getSize());
    }
    setMinimumSize(size);
    setPreferredSize(size);
    // Equal minimum and maximum keep the layout from stretching the button.
    setMaximumSize(size);
}

void fBitmapButton::drawObject(const fRegion& region, bool remember) {
    // 1.-4. The frame inside the borders, its background by the fill rule.
    if (!fWidgetDrawing::beginWithBackground(*this, region, remember))
        return;
    // 5. The image of the state.
    const fImage* image = !getEnabled() ? disabledImage.get()
                          : pressed     ? activeImage.get()
                                        : passiveImage.get();
    // Disabled wins over pressed in the choice above. A state without an image shows only the
    // background; no other state's image stands in for it.
    if (image != nullptr)
        getDrawingContext()->drawImage(image, getPosition(), true);
    // 6.
    postDrawObject();
}
