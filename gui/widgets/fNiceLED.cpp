// The lamp of built-in pictures.
#include "fNiceLED.h"

#include "BBitmap.h"
#include "LedPictures.h"
#include "fDrawingContext.h"
#include "fFactory.h"
#include "fImage.h"
#include "fWidgetDrawing.h"

namespace {

// The pictures' bounds, whose right-bottom corner is also the lamp's content size.
const BRect kPictureBounds(0, 0, kLedPictureWidth - 1, kLedPictureHeight - 1);
// Sizes here are the distance between opposite corners, one less than the pixel count: a picture
// 18 by 17 pixels gives (17, 16).
const fPoint kPictureContent(kLedPictureWidth - 1, kLedPictureHeight - 1);

// The lit picture by colour value.
const unsigned char* const kLitPictures[] = {LedRed, LedGreen, LedBlue, LedYellow};
constexpr int32 kColorCount = sizeof kLitPictures / sizeof kLitPictures[0];

bool hasPicture(fLED::Color color) {
    // Guards each index into kLitPictures: 3 is the last colour with a picture, and 4 or a
    // negative value has none.
    return color >= 0 && color < kColorCount;
}

// A new bitmap holding the picture.
BBitmap* bitmapOf(const unsigned char* picture) {
    auto* bitmap = new BBitmap(kPictureBounds, B_RGB32);
    // SetBits copies the pixels, so the bitmap can be freed without touching the static picture.
    bitmap->SetBits(picture, kLedPictureBytes, 0, B_RGB32);
    return bitmap;
}

} // namespace

fNiceLED::fNiceLED(Color initial)
    : fLED(initial), onImage(std::make_unique<fImage>()), offImage(std::make_unique<fImage>()) {
    // The fLED constructor cannot reach this class's setColor, so the lit picture is chosen here.
    onBitmap = bitmapOf(hasPicture(initial) ? kLitPictures[initial] : LedOff);
    onImage->setBitmap(onBitmap);
    // A second bitmap even when the lit one also holds LedOff, since each image deletes its own.
    offBitmap = bitmapOf(LedOff);
    offImage->setBitmap(offBitmap);
    setMinimumSize(kPictureContent);
    setMaximumSize(kPictureContent);
    setPreferredSize(kPictureContent);
}

fNiceLED::fNiceLED(fClassInfoDummy1) : fNiceLED(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fNiceLED::fNiceLED(fClassInfoDummy2 tag) : fLED(tag) {}

fNiceLED::~fNiceLED() = default;

fClassInfo* fNiceLED::createInstance() const {
    return new fNiceLED(Red);
}

void fNiceLED::setColor(Color newColor) {
    fLED::setColor(newColor);
    // The prototype has no images, so there the colour is stored and nothing more happens.
    if (!hasPicture(newColor) || !onImage)
        return;
    onBitmap = bitmapOf(kLitPictures[newColor]);
    onImage->setBitmap(onBitmap);
}

void fNiceLED::recalculateSizeLimits() {}

void fNiceLED::drawObject(const fRegion& region, bool remember) {
    fRectangle frame = fWidgetDrawing::innerFrame(*this);
    // The frame is tested first, so an empty one leaves without a preDrawObject that would need
    // its postDrawObject.
    if (!frame.isValid() || !preDrawObject(region, remember))
        return;
    getDrawingContext()->drawImage(isLit() ? onImage.get() : offImage.get(), frame.getLeftTop(),
                                   true);
    postDrawObject();
}
