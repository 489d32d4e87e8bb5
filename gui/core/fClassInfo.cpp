// The root of the GUI classes.
#include "fClassInfo.h"

#include "BList.h"

fClassInfo::~fClassInfo() = default;

const char* fClassInfo::getClassName() const {
    return "fClassInfo";
}

const char* fClassInfo::getBaseClassName() const {
    return nullptr;
}

bool fClassInfo::isOfClass(const char* name) const {
    return sameName(name, "fClassInfo");
}

bool fClassInfo::isOfType(const char* name) const {
    // The qualified name bypasses virtual dispatch. A plain call would reach the most derived
    // class, which tests its own name, and "fClassInfo" would never match.
    return fClassInfo::isOfClass(name);
}

fReturnValue fClassInfo::doMethod(const char*, const BList&) {
    return fReturnValue();
}
