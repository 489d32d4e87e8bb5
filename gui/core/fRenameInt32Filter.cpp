// A message filter that moves one int32 value.
#include "fRenameInt32Filter.h"

#include "fFactory.h"

// Supplies the int32 find and add calls to the base's moveFirstValue, which does the checks and
// the move.
fRenameInt32Filter::fRenameInt32Filter() = default;

fRenameInt32Filter::fRenameInt32Filter(const char* from, const char* to)
    : fRenameFilter(from, to) {}

// The delegated constructor finishes the object before its pointer is handed to the factory.
fRenameInt32Filter::fRenameInt32Filter(fClassInfoDummy1) : fRenameInt32Filter(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fRenameInt32Filter::fRenameInt32Filter(fClassInfoDummy2 tag) : fRenameFilter(tag) {}

fRenameInt32Filter::~fRenameInt32Filter() = default;

bool fRenameInt32Filter::filterMessage(BMessage* message) {
    // With 1, 2, 3 in the old field and 9 in the new, the result is 2, 3 and 9, 1.
    return moveFirstValue<int32>(
        message,
        [](const BMessage* target, const char* name, int32 index, int32* value) {
            return target->FindInt32(name, index, value);
        },
        [](BMessage* target, const char* name, int32 value) {
            return target->AddInt32(name, value);
        });
}
