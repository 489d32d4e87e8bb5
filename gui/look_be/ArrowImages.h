// The built-in arrow images of the look's scroll bars, exported read-only data of the add-on:
// rows from the top, three bytes (red, green, blue) a pixel, no row padding, every pixel a
// grey. Left and right are 14 × 13 pixels, up and down 13 × 14; each comes passive, pressed
// ("Active") and disabled. tools/make_arrow_images.py writes ArrowImages.cpp.
#pragma once

inline constexpr int kArrowImageLong = 14;
inline constexpr int kArrowImageShort = 13;
inline constexpr int kArrowImageBytes = kArrowImageLong * kArrowImageShort * 3;

extern "C" {
extern const unsigned char BeScrollBarLeft[kArrowImageBytes];
extern const unsigned char BeScrollBarLeftActive[kArrowImageBytes];
extern const unsigned char BeScrollBarLeftDisabled[kArrowImageBytes];
extern const unsigned char BeScrollBarRight[kArrowImageBytes];
extern const unsigned char BeScrollBarRightActive[kArrowImageBytes];
extern const unsigned char BeScrollBarRightDisabled[kArrowImageBytes];
extern const unsigned char BeScrollBarUp[kArrowImageBytes];
extern const unsigned char BeScrollBarUpActive[kArrowImageBytes];
extern const unsigned char BeScrollBarUpDisabled[kArrowImageBytes];
extern const unsigned char BeScrollBarDown[kArrowImageBytes];
extern const unsigned char BeScrollBarDownActive[kArrowImageBytes];
extern const unsigned char BeScrollBarDownDisabled[kArrowImageBytes];
}
