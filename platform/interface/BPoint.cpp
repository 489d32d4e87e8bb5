// Debug output of points.
#include "BPoint.h"

#include <cstdio>

void BPoint::PrintToStream() const {
    printf("BPoint(x:%.1f, y:%.1f)\n", x, y);
}
