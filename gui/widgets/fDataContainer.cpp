// The data container interface.
#include "fDataContainer.h"

#include "fScriptMethod.h"

namespace {

constexpr fScriptMethod<fDataContainer> containerMethods[] = {
    {"Columns",
     {ScriptLong},
     [](fDataContainer& container, const fScriptValues& values, fReturnValue&) {
         container.setColumnCount(values[0].integer);
     }},
};

} // namespace

fDataContainer::fDataContainer() = default;

// The view is only remembered, not adopted: the container neither calls it here nor deletes it
// later.
fDataContainer::fDataContainer(fVerticalListView* view) : listView(view) {}

fDataContainer::fDataContainer(fClassInfoDummy2 tag) : fClassInfo(tag) {}

fDataContainer::~fDataContainer() = default;

fReturnValue fDataContainer::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(containerMethods, *this, name, arguments,
                                [&] { return fClassInfo::doMethod(name, arguments); });
}

void fDataContainer::setListView(fVerticalListView* view) {
    listView = view;
}

bool fDataContainer::setColumnCount(long n) {
    // The count can be set once: after setColumnCount(3), a call with 4 returns false and leaves
    // 3. Zero means not set yet, which is why n must be at least 1.
    if (columnCount > 0 || n < 1)
        return false;
    columnCount = n;
    // Counted only for an accepted call, so a refused one does not look like a change to the view.
    countChange();
    return true;
}
