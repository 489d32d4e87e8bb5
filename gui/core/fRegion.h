// An area for clipping and updates: one platform region, with fRectangle and fPoint arguments
// narrowed to the platform's single precision (whose regions round edges to whole pixels).
#pragma once

#include "BRegion.h"

class fPoint;
class fRectangle;

class fRegion {
public:
    fRegion();
    fRegion(const fRectangle& rectangle);
    fRegion(const fRegion& region);
    fRegion& operator=(const fRegion& region);

    bool contains(const fPoint& point) const;
    void include(const fRectangle& rectangle);
    void include(const fRegion& region);
    void exclude(const fRectangle& rectangle);
    void exclude(const fRegion& region);
    bool intersects(const fRectangle& rectangle) const;
    // A null region changes nothing.
    void intersectWith(const fRegion* region);
    void makeEmpty();

    void convertToBRegion(BRegion& region) const;
    BRegion getBeRegion() const;

    // The prefix (when not null) on standard error, then the platform region's own dump,
    // which goes to standard output.
    void printToStream(const char* prefix = nullptr) const;

private:
    BRegion region;
};
