// The `what` codes of the messages the system itself sends to applications and windows, and
// the system's cursor shapes.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
    B_QUIT_REQUESTED = '_QRQ',
    B_READY_TO_RUN = '_RTR',
    B_PULSE = '_PUL',
    B_ABOUT_REQUESTED = '_ABR',
    B_ARGV_RECEIVED = '_ARG',
    B_REFS_RECEIVED = 'RREF',
    B_NO_REPLY = '_NRP',
    B_MESSAGE_NOT_UNDERSTOOD = '_MNU',

    // Application and window activation share one code on purpose: the receiver (the
    // application object or a window) says which one it is. Never switch on both.
    B_APP_ACTIVATED = '_ACT',
    B_WINDOW_ACTIVATED = '_ACT',

    B_WINDOW_MOVED = '_WMV',
    B_WINDOW_RESIZED = '_WRS',
    B_KEY_DOWN = '_KYD',
    B_KEY_UP = '_KYU',
    B_MOUSE_DOWN = '_MDN',
    B_MOUSE_UP = '_MUP',
    B_MOUSE_MOVED = '_MMV',

    // Not of the '_XYZ' form, so BMessage::IsSystem() is false for these.
    B_NODE_MONITOR = 'NDMN',
    B_QUERY_UPDATE = 'QUPD',
    B_SIMPLE_DATA = 'DATA',
    B_MIME_DATA = 'MIME',
};

// Cursor data, 68 bytes: byte 0 the size (16), byte 1 the depth (1), byte 2 the hot spot's row
// (y) and byte 3 its column (x), both from 0 at the top left; then the image, 16 rows from the
// top of 2 bytes each, the most significant bit the leftmost pixel, set for black and clear
// for white; then the mask in the same layout, set for an opaque pixel and clear for a
// transparent one.
namespace cursor_data {
constexpr size_t kSize = 68;
constexpr uint8 kSide = 16;
constexpr uint8 kDepth = 1;
} // namespace cursor_data
extern const unsigned char B_HAND_CURSOR[cursor_data::kSize]; // the default pointer, an arrow
