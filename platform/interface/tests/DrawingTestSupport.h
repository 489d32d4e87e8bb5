// Small canvases for pixel-exact drawing tests: a view in a 32-bit bitmap, and pictures of
// its pixels as rows of characters.
#pragma once

#include <string>

#include "BBitmap.h"
#include "BView.h"
#include "InterfaceDefs.h"

namespace drawing_testing {

inline rgb_color pixelOf(const BBitmap& bitmap, int32 x, int32 y) {
    const uint8* pixel = static_cast<const uint8*>(bitmap.Bits()) +
                         static_cast<size_t>(y) * bitmap.BytesPerRow() + static_cast<size_t>(x) * 4;
    return rgb_color{pixel[2], pixel[1], pixel[0], pixel[3]};
}

inline void setPixelOf(BBitmap& bitmap, int32 x, int32 y, rgb_color color) {
    uint8* pixel = static_cast<uint8*>(bitmap.Bits()) +
                   static_cast<size_t>(y) * bitmap.BytesPerRow() + static_cast<size_t>(x) * 4;
    pixel[0] = color.blue;
    pixel[1] = color.green;
    pixel[2] = color.red;
    pixel[3] = color.alpha;
}

inline bool sameRGB(rgb_color a, rgb_color b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

constexpr rgb_color kWhite = {255, 255, 255, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// A view covering a locked 32-bit bitmap, cleared to white; the view draws black on white.
class Canvas {
public:
    Canvas(int32 width, int32 height, color_space space = B_RGB32)
        : bitmap(BRect(0, 0, width - 1, height - 1), space, true),
          view(new BView(BRect(0, 0, width - 1, height - 1), "canvas", B_FOLLOW_ALL_SIDES,
                         B_WILL_DRAW)) {
        bitmap.AddChild(view);
        bitmap.Lock();
        view->SetHighColor(kWhite);
        view->FillRect(view->Bounds());
        view->SetHighColor(kBlack);
    }
    ~Canvas() { bitmap.Unlock(); }

    rgb_color at(int32 x, int32 y) const { return pixelOf(bitmap, x, y); }

    // '#' for pixels of the ink colour (red, green, blue), '.' for others; rows end in '\n'.
    std::string picture(rgb_color ink = kBlack) const {
        std::string rows;
        BRect bounds = bitmap.Bounds();
        for (int32 y = 0; y <= bounds.bottom; y++) {
            for (int32 x = 0; x <= bounds.right; x++)
                rows += sameRGB(at(x, y), ink) ? '#' : '.';
            rows += '\n';
        }
        return rows;
    }

    BBitmap bitmap;
    BView* view; // owned by the bitmap
};

} // namespace drawing_testing
