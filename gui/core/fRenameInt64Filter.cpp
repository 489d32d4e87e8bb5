// A message filter that moves one int64 value.
#include "fRenameInt64Filter.h"

#include "fFactory.h"

// Supplies the int64 find and add calls to the base's moveFirstValue, which adds the value before
// it removes the old one.
fRenameInt64Filter::fRenameInt64Filter() = default;

fRenameInt64Filter::fRenameInt64Filter(const char* from, const char* to)
    : fRenameFilter(from, to) {}

// Registration comes last, once the delegated constructor has built the object.
fRenameInt64Filter::fRenameInt64Filter(fClassInfoDummy1) : fRenameInt64Filter(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fRenameInt64Filter::fRenameInt64Filter(fClassInfoDummy2 tag) : fRenameFilter(tag) {}

fRenameInt64Filter::~fRenameInt64Filter() = default;

bool fRenameInt64Filter::filterMessage(BMessage* message) {
    // If both names are equal, the first value goes to the end: 5, 6, 7 becomes 6, 7, 5.
    return moveFirstValue<int64>(
        message,
        [](const BMessage* target, const char* name, int32 index, int64* value) {
            return target->FindInt64(name, index, value);
        },
        [](BMessage* target, const char* name, int64 value) {
            return target->AddInt64(name, value);
        });
}
