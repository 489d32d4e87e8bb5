// A lamp that shows one of two built-in pictures (LedPictures.h): a round lamp lit in its
// colour, or the same lamp dark. Description files make it as "NiceLED" (red, dark).
//
// Its limits are always the picture's size, content (17, 16) plus twice the borders, whatever
// else is asked. Drawing puts the lit picture while the lamp is lit, else the dark one, at the
// left-top corner of the frame inset by the borders; the background is not filled, the picture
// covers the frame. A lamp built with a colour beyond 3 shows the dark picture also when lit;
// setColor with such a colour keeps the lit picture it had.
#pragma once

#include <memory>

#include "fLED.h"

class BBitmap;
class fImage;

class fNiceLED : public fLED {
public:
    explicit fNiceLED(Color color);
    explicit fNiceLED(fClassInfoDummy1);
    explicit fNiceLED(fClassInfoDummy2 tag);
    // Deletes both images, which delete their bitmaps.
    ~fNiceLED() override;

    VORN_ABSTRACT_CLASS_INFO(fNiceLED, fLED)
    // A red lamp.
    fClassInfo* createInstance() const override;

    // Stores the colour; for 0 to 3 the lit picture becomes that colour's (the previous bitmap
    // is freed). No redraw.
    void setColor(Color color) override;
    // Nothing: the constructor's limits stay.
    void recalculateSizeLimits() override;
    void drawObject(const fRegion& region, bool remember) override;

    // Owned by the images.
    const BBitmap* getOnBitmap() const { return onBitmap; }
    const BBitmap* getOffBitmap() const { return offBitmap; }
    const fImage* getOnImage() const { return onImage.get(); }
    const fImage* getOffImage() const { return offImage.get(); }

private:
    BBitmap* onBitmap = nullptr;  // owned by onImage
    BBitmap* offBitmap = nullptr; // owned by offImage
    std::unique_ptr<fImage> onImage;
    std::unique_ptr<fImage> offImage;
};
