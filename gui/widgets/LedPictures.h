// The built-in lamp pictures of fNiceLED, exported data of the library: 18 × 17 pixels each,
// rows from the top, three bytes (red, green, blue) a pixel and 54 a row, as BBitmap::SetBits
// takes them with B_RGB32. Each shows a round lamp 17 pixels across in columns 0–16 and rows
// 0–16; every pixel outside the disc, and all of column 17, is the background grey
// (216, 216, 216). LedOff is the dark lamp, the others lit in their colour. LedPictures.py
// writes them.
#pragma once

inline constexpr int kLedPictureWidth = 18;
inline constexpr int kLedPictureHeight = 17;
inline constexpr int kLedPictureBytes = kLedPictureWidth * kLedPictureHeight * 3;

extern "C" {
extern const unsigned char LedOff[kLedPictureBytes];
extern const unsigned char LedBlue[kLedPictureBytes];
extern const unsigned char LedRed[kLedPictureBytes];
extern const unsigned char LedGreen[kLedPictureBytes];
extern const unsigned char LedYellow[kLedPictureBytes];
}
