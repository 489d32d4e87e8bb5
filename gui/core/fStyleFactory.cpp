// The prototypes of one style.
#include "fStyleFactory.h"

#include "fClassInfo.h"

// Keeps plain pointers to registered prototypes and creates objects by asking a matching one. It
// never deletes them, so they must stay alive while instances are created. The flag keeps a null
// style name distinct from an empty one.
fStyleFactory::fStyleFactory(const char* styleName)
    : hasStyle(styleName != nullptr), style(styleName != nullptr ? styleName : "") {}

fStyleFactory::~fStyleFactory() = default;

const char* fStyleFactory::getStyleName() const {
    return hasStyle ? style.c_str() : nullptr;
}

void fStyleFactory::registerClass(fClassInfo* prototype) {
    if (prototype != nullptr)
        prototypes.push_back(prototype);
}

fClassInfo* fStyleFactory::createInstance(const char* name) const {
    if (name == nullptr)
        return nullptr;
    std::string className = style + name;
    // Style "f" and name "RowGroup" look for "fRowGroup"; the earliest registered match wins.
    for (const fClassInfo* prototype : prototypes) {
        if (prototype->isOfClass(className.c_str()))
            return prototype->createInstance();
    }
    return nullptr;
}
