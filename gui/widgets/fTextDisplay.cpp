// The scrolling list of text lines.
#include "fTextDisplay.h"

#include <cstdio>

#include "fBaseColumnInfo.h"
#include "fBaseRow.h"
#include "fFactory.h"
#include "fFont.h"
#include "fScriptMethod.h"
#include "fString.h"

namespace {

constexpr fScriptMethod<fTextDisplay> textDisplayMethods[] = {
    {"Line",
     {ScriptString},
     [](fTextDisplay& display, const fScriptValues& values, fReturnValue&) {
         display.addLine(values[0].text);
     }},
};

} // namespace

fTextDisplay::fTextDisplay() {
    // A virtual call made in a constructor reaches this class's initializeObject, so an override
    // in a derived class does not run here and that class has to do its own set-up.
    initializeObject();
}

// Does not go through initializeObject, so it sets no font, container or scroll bars; addLine and
// makeEmpty test getContainer() for null.
fTextDisplay::fTextDisplay(fClassInfoDummy1) : fTextDisplay(fClassInfoDummy2()) {
    fFactory::getFactory()->registerClass(this, "f");
}

fTextDisplay::fTextDisplay(fClassInfoDummy2 tag) : fVerticalListView(tag) {}

fTextDisplay::~fTextDisplay() = default;

fReturnValue fTextDisplay::doMethod(const char* name, const BList& arguments) {
    return dispatchScriptMethod(textDisplayMethods, *this, name, arguments,
                                [&] { return fObject::doMethod(name, arguments); });
}

void fTextDisplay::initializeObject() {
    setFont(fFont::PlainFont);
    auto* lines = new fBaseContainer();
    lines->setColumnCount(1);
    lines->addColumnInfo(new fBaseContainer::fBaseColumnInfo(nullptr), -1);
    setContainer(lines);
    setHorizontalScrollBar(true);
    setVerticalScrollBar(true);
    recalculateSizeLimits();
}

void fTextDisplay::addLine(const char* text) {
    if (text == nullptr)
        return;
    auto* row = new fBaseContainer::fBaseRow(nullptr);
    row->addColumn(new fString(text));
    fDataContainer* lines = getContainer();
    if (lines == nullptr || !lines->addRow(row, -1, false)) {
        fprintf(stderr, "fTextDisplay::addLine() Error adding row to container.\n");
        // Only a refused row is deleted here. An accepted one stays with the container until
        // makeEmpty takes it out and deletes it.
        delete row;
    }
    layoutContainer();
    updateIfNeeded();
}

void fTextDisplay::makeEmpty() {
    if (fDataContainer* lines = getContainer()) {
        // count - 1 is the index of the last row: with three rows, 2, 1 and 0 go in turn.
        for (long count = lines->getRowCount(); count > 0; count--)
            delete lines->removeRow(count - 1, false);
    }
    layoutContainer();
}
