// An area for clipping and updates.
#include "fRegion.h"

#include <cstdio>

#include "fPoint.h"
#include "fRectangle.h"

// Passes each operation on to the single platform region it holds, converting rectangles and
// points to the platform's types on the way in. It keeps no other state, so copying a region is
// copying that member.
fRegion::fRegion() = default;

fRegion::fRegion(const fRectangle& rectangle) : region(BRect(rectangle)) {}

fRegion::fRegion(const fRegion& other) = default;

fRegion& fRegion::operator=(const fRegion& other) = default;

bool fRegion::contains(const fPoint& point) const {
    return region.Contains(BPoint(point));
}

void fRegion::include(const fRectangle& rectangle) {
    region.Include(BRect(rectangle));
}

void fRegion::include(const fRegion& other) {
    region.Include(&other.region);
}

void fRegion::exclude(const fRectangle& rectangle) {
    region.Exclude(BRect(rectangle));
}

void fRegion::exclude(const fRegion& other) {
    region.Exclude(&other.region);
}

bool fRegion::intersects(const fRectangle& rectangle) const {
    return region.Intersects(BRect(rectangle));
}

void fRegion::intersectWith(const fRegion* other) {
    // Null is turned away here because the next line reads through the pointer; the area is kept,
    // not emptied.
    if (other != nullptr)
        region.IntersectWith(&other->region);
}

void fRegion::makeEmpty() {
    region.MakeEmpty();
}

void fRegion::convertToBRegion(BRegion& target) const {
    // The target's former area is replaced, not added to.
    target = region;
}

BRegion fRegion::getBeRegion() const {
    return region;
}

void fRegion::printToStream(const char* prefix) const {
    if (prefix != nullptr)
        fprintf(stderr, "%s", prefix);
    // Flushed before the dump, since the two go to different streams.
    fflush(stderr);
    region.PrintToStream();
}
