// Readable library values in the GUI tests' failure messages.
#pragma once

#include <ostream>

#include "fColor.h"
#include "fPoint.h"
#include "fRectangle.h"

// GoogleTest finds PrintTo through the argument's namespace, so these overloads must stay in the
// global one, beside the types they print.
inline void PrintTo(const fPoint& point, std::ostream* stream) {
    *stream << "(" << point.x << ", " << point.y << ")";
}
inline void PrintTo(const fRectangle& rectangle, std::ostream* stream) {
    *stream << "(" << rectangle.left << ", " << rectangle.top << ")-(" << rectangle.right << ", "
            << rectangle.bottom << ")";
}
// The int casts print channels as numbers; a byte-sized channel would otherwise come out as a
// character.
inline void PrintTo(const fColor& color, std::ostream* stream) {
    *stream << "(" << int(color.red) << ", " << int(color.green) << ", " << int(color.blue) << ", "
            << int(color.alpha) << ")";
}
