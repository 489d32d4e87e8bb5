// Type codes, translator descriptions and the bitmap stream header of the translators.
#pragma once

#include "BRect.h"
#include "InterfaceDefs.h"
#include "SupportDefs.h"

enum : uint32 {
    // The platform's bitmap stream: a TranslatorBitmap header and the pixel bytes.
    B_TRANSLATOR_BITMAP = 'bits',
    B_PNG_FORMAT = 'PNG ',
    B_JPEG_FORMAT = 'JPEG',
};

enum {
    B_TRANSLATION_NAME_LENGTH = 251,
    B_TRANSLATION_MIME_LENGTH = 251,
};

// The translators, by id.
enum : int32 {
    B_BITMAP_STREAM_TRANSLATOR = 1, // 'bits' to 'bits', and to PNG
    B_PNG_TRANSLATOR = 2,           // PNG to 'bits'
    B_JPEG_TRANSLATOR = 3,          // JPEG to 'bits'
};

struct translator_info {
    type_code type; // of the data
    int32 translator;
    type_code group;
    float quality;
    float capability;
    char name[B_TRANSLATION_NAME_LENGTH];
    char MIME[B_TRANSLATION_MIME_LENGTH];
};

// The header of a bitmap stream, 32 bytes, every field big-endian on the stream:
//   0  uint32 magic      'bits'
//   4  float  left       IEEE 754 single precision, as the bits of a uint32
//   8  float  top
//  12  float  right
//  16  float  bottom     the bounds are inclusive: (0, 0, w − 1, h − 1)
//  20  uint32 rowBytes   bytes from the start of one row to the next, at least w × pixel size
//  24  uint32 colors     the color_space of the pixels
//  28  uint32 dataSize   rowBytes × h
// followed by dataSize bytes of pixels, rows from the top.
struct TranslatorBitmap {
    uint32 magic;
    BRect bounds;
    uint32 rowBytes;
    color_space colors;
    uint32 dataSize;
};

enum { B_TRANSLATOR_BITMAP_HEADER_SIZE = 32 };
