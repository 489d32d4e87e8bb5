// The library's column info.
#include "fBaseColumnInfo.h"

#include "fFactory.h"

// Lets the factory make column infos: constructing one with the first dummy tag registers it, and
// createInstance then returns new ones, which the caller owns.
fBaseContainer::fBaseColumnInfo::fBaseColumnInfo(const char* name) : fColumnInfo(name) {}

fBaseContainer::fBaseColumnInfo::fBaseColumnInfo(fClassInfoDummy1)
    : fBaseColumnInfo(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fBaseContainer::fBaseColumnInfo::fBaseColumnInfo(fClassInfoDummy2 tag) : fColumnInfo(tag) {}

fBaseContainer::fBaseColumnInfo::~fBaseColumnInfo() = default;

fClassInfo* fBaseContainer::fBaseColumnInfo::createInstance() const {
    // The cast selects the constructor that takes a name, which registers nothing.
    return new fBaseColumnInfo(static_cast<const char*>(nullptr));
}
