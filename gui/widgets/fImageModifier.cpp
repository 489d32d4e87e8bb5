// The image modifier.
#include "fImageModifier.h"

#include "BBitmap.h"
#include "fFactory.h"
#include "fPressTracking.h"
#include "fWidgetCodes.h"

namespace {

// The colour map's 15-bit index, and the 15-bit word, of a colour.
uint16 fifteenBits(const fColor& c) {
    // The three five-bit fields do not overlap, so the sum is at most 32767 and the top bit stays
    // clear. The paint colour (231, 227, 231) gives 28 + 896 + 28672 = 29596.
    return static_cast<uint16>((c.red >> 3) + ((c.green & 0xf8) << 2) + ((c.blue & 0xf8) << 7));
}

// Stores the low byte first whatever the processor's own byte order: 29596 is 0x739c and becomes
// 0x9c, 0x73.
void putWord(uint8* bytes, uint16 word) {
    bytes[0] = static_cast<uint8>(word & 0xff);
    bytes[1] = static_cast<uint8>(word >> 8);
}

} // namespace

fImageModifier::fImageModifier() = default;

fImageModifier::fImageModifier(fClassInfoDummy1) : fImageModifier(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fImageModifier::fImageModifier(fClassInfoDummy2 tag) : fImageMagnifier(tag) {}

fImageModifier::~fImageModifier() {
    // This body runs before the base destructor, so the image can still be written here.
    if (image && painted)
        image->saveToFile(nullptr);
}

fReturnValue fImageModifier::doMethod(const char* name, const BList& arguments) {
    if (name == nullptr)
        return fReturnValue();
    return fImageMagnifier::doMethod(name, arguments);
}

void fImageModifier::setImage(fImage* newImage) {
    // The comparison has to come before the base call, while image is still the old one. Setting
    // the same image again keeps the flag, so its pending save is not lost.
    if (newImage != nullptr && newImage != image.get())
        painted = false;
    fImageMagnifier::setImage(newImage);
}

bool fImageModifier::mouseDown(long button, const fPoint& where, long) {
    if (!getEnabled() || button != fPressTracking::kPrimaryButton)
        return false;
    const std::optional<fPoint> cell = cellAt(where);
    if (!cell)
        return false;
    // Only a press on a cell starts a stroke. The pressed pixel is painted at once, without
    // waiting for the pointer to move.
    painting = true;
    execute(*cell);
    return true;
}

void fImageModifier::mouseWithin(const fPoint& where) {
    if (!painting)
        return;
    // A position off the cells paints nothing but leaves the stroke running, so it resumes when
    // the pointer comes back. Cells skipped between two reported positions are not filled in.
    if (const std::optional<fPoint> cell = cellAt(where))
        execute(*cell);
}

bool fImageModifier::mouseUp(long button, const fPoint&, long) {
    if (!painting || button != fPressTracking::kPrimaryButton)
        return false;
    // The position is not looked at, so a release outside the picture ends the stroke too. While
    // painting, execute changes only the bitmap's bytes; this redraw makes them visible.
    painting = false;
    redraw(getObjectFrame());
    return true;
}

bool fImageModifier::dispatchMessage(unsigned long code, BMessage* message) {
    // Reported as handled without any effect, so the magnifier does not see this code.
    if (code == fEvents::SetValue)
        return true;
    return fImageMagnifier::dispatchMessage(code, message);
}

void fImageModifier::execute(const fPoint& cell) {
    if (command != kSetColor && command != kSetAlpha)
        return;
    BBitmap* bitmap = image ? image->getBitmap() : nullptr;
    if (bitmap == nullptr)
        return;
    // The cell must lie inside the bitmap, because column and row go straight into the address.
    // Rows are stepped by BytesPerRow, not by width times pixel size, since a row may be padded.
    const auto column = static_cast<long>(cell.x);
    uint8* row =
        static_cast<uint8*>(bitmap->Bits()) + static_cast<long>(cell.y) * bitmap->BytesPerRow();
    const fColor& c = paintColor;
    switch (bitmap->ColorSpace()) {
    case B_GRAY8:
        // The weights add up to 1000 and the 500 rounds to nearest: (231, 227, 231) gives 229152 /
        // 1000, stored as 229.
        row[column] = static_cast<uint8>((299 * c.red + 587 * c.green + 114 * c.blue + 500) / 1000);
        break;
    case B_CMAP8:
        row[column] = system_colors()->index_map[fifteenBits(c)];
        break;
    case B_RGB24:
        row[3 * column] = c.red;
        row[3 * column + 1] = c.green;
        row[3 * column + 2] = c.blue;
        break;
    case B_RGB32:
    case B_RGBA32: {
        uint8* pixel = row + 4 * column;
        if (bitmap->ColorSpace() == B_RGB32 || command != kSetAlpha) {
            pixel[0] = c.blue;
            pixel[1] = c.green;
            pixel[2] = c.red;
        }
        if (bitmap->ColorSpace() == B_RGBA32)
            pixel[3] = c.alpha;
        break;
    }
    case B_RGB16:
        // Green keeps six bits here, red and blue five: (231, 227, 231) gives 28 + 1792 + 57344 =
        // 59164.
        putWord(row + 2 * column, static_cast<uint16>((c.red >> 3) + ((c.green & 0xfc) << 3) +
                                                      ((c.blue & 0xf8) << 8)));
        break;
    case B_RGB15:
    case B_RGBA15:
        putWord(row + 2 * column, fifteenBits(c));
        break;
    default:
        // Leaves before painted is set, so an image in an unsupported colour space is not saved
        // because of a stroke.
        return;
    }
    painted = true;
}
