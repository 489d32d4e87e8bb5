// An object the factory makes by name, taken as the class the caller needs: what is not of that
// class (or not made, the look add-on missing) is deleted and answers null, so it is never used.
#pragma once

#include "fFactory.h"

template <class T> T* makeFromFactory(const char* name) {
    fClassInfo* made = fFactory::getFactory()->createInstance(name);
    auto* wanted = dynamic_cast<T*>(made);
    if (wanted == nullptr)
        delete made;
    return wanted;
}
