// The image magnifier.
#include "fImageMagnifier.h"

#include <algorithm>
#include <cmath>

#include "BBitmap.h"
#include "fDrawingContext.h"
#include "fFactory.h"
#include "fScriptMethod.h"
#include "fWidgetCodes.h"
#include "fWidgetDrawing.h"

namespace {

// Draws an image as a grid of enlarged pixels and maps points back to them. The setters store a
// value and call updateIfNeeded; recalculateSizeLimits derives the magnified size from image,
// factor and grid, and setSize then uses that size to place the picture. Drawing and cellAt both
// start from the resulting origin and step by factor plus grid, so a change to the geometry must
// be made in both. pixelColor hides the bitmap's format from the drawing loop.
constexpr fPoint kSizeWithoutImage{5, 5};
constexpr fPoint kMaximumSize{4000, 4000};
constexpr uint16 kFifteenBits = 0x7fff;

constexpr fScriptMethod<fImageMagnifier> magnifierMethods[] = {
    {"Image",
     {ScriptObject<fImage>},
     [](fImageMagnifier& magnifier, const fScriptValues& values, fReturnValue&) {
         // The cast relies on the fImage type demanded in the argument list. The magnifier owns
         // the image from here on.
         magnifier.setImage(static_cast<fImage*>(values[0].object));
     }},
    {"Factor",
     {ScriptDouble},
     [](fImageMagnifier& magnifier, const fScriptValues& values, fReturnValue&) {
         magnifier.setScaleFactor(values[0].number);
     }},
    {"Grid",
     {ScriptDouble},
     [](fImageMagnifier& magnifier, const fScriptValues& values, fReturnValue&) {
         magnifier.setGridSize(values[0].number);
     }},
};

uint16 wordAt(const uint8* bytes) {
    // Low byte first: the bytes 0x34, 0x12 give 0x1234. Reading bytewise makes the result
    // independent of the processor's byte order and of alignment.
    return static_cast<uint16>(bytes[0] | (bytes[1] << 8));
}

// The colour map's colour for a 15-bit index.
fColor mapped(uint16 index) {
    const color_map* map = system_colors();
    // Two lookups: the 15-bit colour selects a palette index, and that index selects the colour.
    // The mask keeps the first lookup inside its table of 32,768 entries.
    const rgb_color colour = map->color_list[map->index_map[index & kFifteenBits]];
    return fColor{colour.red, colour.green, colour.blue, 255};
}

} // namespace

fImageMagnifier::fImageMagnifier() {
    setHorizontalAlignment(AlignHorizontalCenter);
    setVerticalAlignment(AlignVerticalCenter);
    // Sets the limits for the state without an image, so a new magnifier has a size before
    // setImage is called.
    fImageMagnifier::recalculateSizeLimits();
}

fImageMagnifier::fImageMagnifier(fClassInfoDummy1) : fImageMagnifier(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fImageMagnifier::fImageMagnifier(fClassInfoDummy2 tag) : fObject(tag) {}

fImageMagnifier::~fImageMagnifier() = default;

fReturnValue fImageMagnifier::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(magnifierMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fImageMagnifier::setImage(fImage* newImage) {
    if (newImage == nullptr)
        return;
    // Resetting the pointer to the image it already holds would delete that image and keep a
    // dangling pointer.
    if (newImage != image.get())
        image.reset(newImage);
    updateIfNeeded();
}

void fImageMagnifier::setScaleFactor(double factor) {
    // Zero is accepted, so the code that divides by the pitch or draws cells has to check for it.
    if (!std::isfinite(factor) || factor < 0)
        return;
    scaleFactor = factor;
    updateIfNeeded();
}

void fImageMagnifier::setGridSize(double grid) {
    if (!std::isfinite(grid) || grid < 0)
        return;
    gridSize = grid;
    updateIfNeeded();
}

fPoint fImageMagnifier::magnifiedSizeOf(const fPoint& pixels) const {
    // A row of n pixels has n + 1 grid lines: 3 pixels at factor 4 and grid 2 measure 12 + 8 = 20.
    return pixels * scaleFactor + (pixels + fPoint(1, 1)) * gridSize;
}

void fImageMagnifier::recalculateSizeLimits() {
    // magnifiedSize is not touched here; setSize returns before reading it when there is no image.
    if (!image) {
        setMinimumSize(kSizeWithoutImage);
        setPreferredSize(kSizeWithoutImage);
        setMaximumSize(kMaximumSize);
        return;
    }
    magnifiedSize = magnifiedSizeOf(image->getSize());
    setMinimumSize(magnifiedSize);
    setPreferredSize(magnifiedSize);
    setMaximumSize(kMaximumSize);
}

void fImageMagnifier::setSize(const fPoint& newSize) {
    // Must come first, because getSize below reads the size it stores.
    fObject::setSize(newSize);
    const fPoint borders(getHorizontalBorder(), getVerticalBorder());
    const fPoint inner = getSize() - borders * 2;
    imageOrigin = borders;
    if (!image)
        return;
    const fPoint room = inner - magnifiedSize;
    auto share = [](double space, int alignment) {
        // Alignment 1 puts half of the spare room before the picture, 2 puts all of it there, and
        // other values none. With 200 available for a picture of 145, the shift is 27.5 or 55.
        // Room is negative when the picture does not fit, and centring then shifts it outward on
        // both sides.
        return alignment == 1 ? space / 2 : alignment == 2 ? space : 0;
    };
    imageOrigin +=
        fPoint(share(room.x, getHorizontalAlignment()), share(room.y, getVerticalAlignment()));
    // Lasts until recalculateSizeLimits next runs, which sets the preferred size back to the
    // magnified size.
    setPreferredSize(inner);
}

void fImageMagnifier::mouseWithin(const fPoint&) {}

bool fImageMagnifier::dispatchMessage(unsigned long code, BMessage* message) {
    if (code == fEvents::SetValue)
        return true;
    return fObject::dispatchMessage(code, message);
}

fColor fImageMagnifier::pixelColor(long column, long row) const {
    const BBitmap* bitmap = image ? image->getBitmap() : nullptr;
    if (bitmap == nullptr)
        return fColor::White;
    // Rows are stepped by BytesPerRow, since they may carry padding after the last pixel. Column
    // and row are not checked here, so the caller must keep them inside the bitmap.
    const auto* start = static_cast<const uint8*>(bitmap->Bits()) + row * bitmap->BytesPerRow();
    switch (bitmap->ColorSpace()) {
    case B_GRAY8: {
        const uint8 level = start[column];
        return fColor{level, level, level, 255};
    }
    case B_CMAP8: {
        // The byte is already a palette index, so it goes straight to the colour list without the
        // 15-bit map.
        const rgb_color colour = system_colors()->color_list[start[column]];
        return fColor{colour.red, colour.green, colour.blue, 255};
    }
    case B_RGB24: {
        const uint8* pixel = start + 3 * column;
        return fColor{pixel[0], pixel[1], pixel[2], 255};
    }
    case B_RGB32:
    case B_RGBA32: {
        const uint8* pixel = start + 4 * column;
        // The fourth byte counts as alpha only in B_RGBA32; for B_RGB32 it is unused and the pixel
        // is made opaque.
        const uint8 alpha = bitmap->ColorSpace() == B_RGBA32 ? pixel[3] : 255;
        return fColor{pixel[2], pixel[1], pixel[0], alpha};
    }
    case B_RGB16: {
        // Red and blue keep their five bits; green loses its lowest of six.
        const uint16 word = wordAt(start + 2 * column);
        // Moves 5-6-5 fields to 5-5-5 places: pure red 0xF800 becomes 0x7C00, and pure green
        // 0x07E0 becomes 0x03E0.
        const uint16 index = static_cast<uint16>((word & 0x1f) | (((word >> 6) & 0x1f) << 5) |
                                                 (((word >> 11) & 0x1f) << 10));
        return mapped(index);
    }
    case B_RGB15:
    case B_RGBA15:
        return mapped(wordAt(start + 2 * column));
    default:
        return fColor::White;
    }
}

std::optional<fPoint> fImageMagnifier::cellAt(const fPoint& point) const {
    const double pitch = scaleFactor + gridSize;
    // Rules out a zero pitch before the divisions below.
    if (!image || pitch <= 0)
        return std::nullopt;
    // Measures from the first cell's corner, past the leading grid line. At factor 8 and grid 1
    // the pitch is 9, so an offset of 20 falls in column 2, and 8.5, on the line after the first
    // cell, still counts as column 0.
    const fPoint d = point - getPosition() - imageOrigin - fPoint(gridSize, gridSize);
    const double column = std::trunc(d.x / pitch);
    const double row = std::trunc(d.y / pitch);
    const fPoint pixels = image->getSize();
    if (!(column >= 0 && row >= 0 && column < pixels.x && row < pixels.y))
        return std::nullopt;
    return fPoint(column, row);
}

void fImageMagnifier::drawObject(const fRegion& region, bool remember) {
    // 1. and 2.
    const fRectangle frame = fWidgetDrawing::innerFrame(*this);
    if (!frame.isValid() || !preDrawObject(region, remember))
        return;
    fDrawingContext& context = *getDrawingContext();
    // 3. The background, always.
    fWidgetDrawing::useBackgroundColor(context, *this);
    context.fillRectangle(frame, fDrawingContext::BackPattern);
    // 4. A black block under the whole picture, which the cells leave showing as the grid.
    fPoint corner = getPosition() + imageOrigin;
    const fPoint pixels = image ? image->getSize() : fPoint();
    const fPoint size = magnifiedSizeOf(pixels);
    context.setFrontColor(fColor::Black);
    // Rectangles include both edges, hence the minus one: a size of 145 covers offsets 0 to 144.
    context.fillRectangle(fRectangle(corner, corner + size - fPoint(1, 1)),
                          fDrawingContext::FrontPattern);
    // 5. The cells, only those that meet the region.
    const double pitch = scaleFactor + gridSize;
    if (image && image->getBitmap() != nullptr && scaleFactor > 0 && pitch > 0) {
        // Steps over the leading grid line, so cell (0, 0) starts at the corner.
        corner += fPoint(gridSize, gridSize);
        const BRect bounds = region.getBeRegion().Frame();
        auto firstAndEnd = [&](double low, double high, double origin, double count) {
            // Turns a span of the region into a half-open cell range. With origin 1 and pitch 9, a
            // span from 20 to 50 gives first 2 and end 6, so cells 2 to 5 are drawn. Clamping to
            // the pixel count keeps pixelColor's arguments within the image size and comes before
            // the conversion to long.
            const double first = std::clamp(std::floor((low - origin) / pitch), 0.0, count);
            const double end = std::clamp(std::floor((high - origin) / pitch) + 1, 0.0, count);
            return std::pair{static_cast<long>(first), static_cast<long>(end)};
        };
        const auto [firstColumn, endColumn] =
            firstAndEnd(bounds.left, bounds.right, corner.x, pixels.x);
        const auto [firstRow, endRow] = firstAndEnd(bounds.top, bounds.bottom, corner.y, pixels.y);
        for (long row = firstRow; row < endRow; row++) {
            for (long column = firstColumn; column < endColumn; column++) {
                const fPoint cell = corner + fPoint(column * pitch, row * pitch);
                context.setFrontColor(pixelColor(column, row));
                context.movePenTo(cell);
                // Each square covers factor units, offsets 0 to 7 at factor 8, and leaves the
                // black block visible in the gap up to the next cell.
                context.fillRectangle(
                    fRectangle(cell, cell + fPoint(scaleFactor - 1, scaleFactor - 1)),
                    fDrawingContext::FrontPattern);
            }
        }
    }
    // 6.
    postDrawObject();
}
