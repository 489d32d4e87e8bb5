// Every class of the library a description file can create. Each row's prototype registers
// itself with the factory while the table is built at load, in table order; a new concrete
// class gets its row here.
#include "fClassTable.h"

#include "fBaseColumnInfo.h"
#include "fBaseContainer.h"
#include "fBaseRow.h"
#include "fBeBufferContext.h"
#include "fBeDrawingContext.h"
#include "fBeListViewHeaderButton.h"
#include "fBeListViewHeaderResizer.h"
#include "fBitmapButton.h"
#include "fDeleteNameFilter.h"
#include "fEqualHorizontalGroup.h"
#include "fEventRoute.h"
#include "fFont.h"
#include "fGauge.h"
#include "fGroupDispatcher.h"
#include "fHorizontalGroup.h"
#include "fHorizontalSpace.h"
#include "fImage.h"
#include "fImageMagnifier.h"
#include "fImageModifier.h"
#include "fLabel.h"
#include "fMenuWindow.h"
#include "fMultiColumnGroup.h"
#include "fNiceLED.h"
#include "fRenameInt32Filter.h"
#include "fRenameInt64Filter.h"
#include "fRenameStringFilter.h"
#include "fRowGroup.h"
#include "fScrollBarButton.h"
#include "fScrollPane.h"
#include "fString.h"
#include "fTextDisplay.h"
#include "fTextInput.h"
#include "fVerticalGroup.h"
#include "fVerticalListView.h"
#include "fVerticalSpace.h"
#include "fVornLED.h"
#include "fWhatFilter.h"
#include "fWindow.h"

namespace {

// Building this array has a side effect: each makePrototype call runs the registering constructor
// of its class, and rows are initialised from top to bottom, so moving a row changes the order of
// registration. A class must be concrete to stand here, since makePrototype creates it with new.
// The three texts are written by hand and not checked against the template argument: the name
// without style prefix, the class's identifier and its base's. For fBeDrawingContext these are
// "DrawingContext", "fBeDrawingContext" and "fDrawingContext". A base may lack a row of its own,
// as fLED does.
const fClassTableEntry classes[] = {
    {"Font", "fFont", "fClassInfo", makePrototype<fFont>()},
    {"Image", "fImage", "fClassInfo", makePrototype<fImage>()},
    {"DeleteNameFilter", "fDeleteNameFilter", "fMessageFilter", makePrototype<fDeleteNameFilter>()},
    {"RenameInt32Filter", "fRenameInt32Filter", "fRenameFilter",
     makePrototype<fRenameInt32Filter>()},
    {"RenameInt64Filter", "fRenameInt64Filter", "fRenameFilter",
     makePrototype<fRenameInt64Filter>()},
    {"RenameStringFilter", "fRenameStringFilter", "fRenameFilter",
     makePrototype<fRenameStringFilter>()},
    {"WhatFilter", "fWhatFilter", "fMessageFilter", makePrototype<fWhatFilter>()},
    {"Window", "fWindow", "fContainer", makePrototype<fWindow>()},
    {"HorizontalGroup", "fHorizontalGroup", "fBaseGroup", makePrototype<fHorizontalGroup>()},
    {"VerticalGroup", "fVerticalGroup", "fBaseGroup", makePrototype<fVerticalGroup>()},
    {"EqualHorizontalGroup", "fEqualHorizontalGroup", "fHorizontalGroup",
     makePrototype<fEqualHorizontalGroup>()},
    {"RowGroup", "fRowGroup", "fBaseGroup", makePrototype<fRowGroup>()},
    {"EventRoute", "fEventRoute", "fClassInfo", makePrototype<fEventRoute>()},
    {"GroupDispatcher", "fGroupDispatcher", "fClassInfo", makePrototype<fGroupDispatcher>()},
    // The widgets the library draws itself.
    {"Label", "fLabel", "fObject", makePrototype<fLabel>()},
    {"String", "fString", "fObject", makePrototype<fString>()},
    {"Gauge", "fGauge", "fObject", makePrototype<fGauge>()},
    {"VornLED", "fVornLED", "fLED", makePrototype<fVornLED>()},
    {"NiceLED", "fNiceLED", "fLED", makePrototype<fNiceLED>()},
    {"HorizontalSpace", "fHorizontalSpace", "fObject", makePrototype<fHorizontalSpace>()},
    {"VerticalSpace", "fVerticalSpace", "fObject", makePrototype<fVerticalSpace>()},
    {"BitmapButton", "fBitmapButton", "fButton", makePrototype<fBitmapButton>()},
    {"ScrollBarButton", "fScrollBarButton", "fBitmapButton", makePrototype<fScrollBarButton>()},
    {"ScrollPane", "fScrollPane", "fContainer", makePrototype<fScrollPane>()},
    {"ImageMagnifier", "fImageMagnifier", "fObject", makePrototype<fImageMagnifier>()},
    {"ImageModifier", "fImageModifier", "fImageMagnifier", makePrototype<fImageModifier>()},
    {"TextInput", "fTextInput", "fObject", makePrototype<fTextInput>()},
    {"BaseContainer", "fBaseContainer", "fDataContainer", makePrototype<fBaseContainer>()},
    {"BaseRow", "fBaseRow", "fRow", makePrototype<fBaseContainer::fBaseRow>()},
    {"BaseColumnInfo", "fBaseColumnInfo", "fColumnInfo",
     makePrototype<fBaseContainer::fBaseColumnInfo>()},
    {"MultiColumnGroup", "fMultiColumnGroup", "fBaseGroup", makePrototype<fMultiColumnGroup>()},
    {"VerticalListView", "fVerticalListView", "fBaseGroup", makePrototype<fVerticalListView>()},
    {"TextDisplay", "fTextDisplay", "fVerticalListView", makePrototype<fTextDisplay>()},
    {"MenuWindow", "fMenuWindow", "fMenu", makePrototype<fMenuWindow>()},
    // The library's own contexts, under the look's style.
    {"DrawingContext", "fBeDrawingContext", "fDrawingContext", makePrototype<fBeDrawingContext>()},
    {"BufferContext", "fBeBufferContext", "fDrawingContext", makePrototype<fBeBufferContext>()},
    // The list header's objects, drawn by the library, under the look's style.
    {"ListViewHeaderButton", "fBeListViewHeaderButton", "fButton",
     makePrototype<fBeListViewHeaderButton>()},
    {"ListViewHeaderResizer", "fBeListViewHeaderResizer", "fButton",
     makePrototype<fBeListViewHeaderResizer>()},
};

} // namespace

// The span takes its size from the array, so a new row is included without a count to update. It
// refers to the array itself and copies nothing; the array has static storage, so callers may keep
// the span after this returns. The rows are filled in during this file's dynamic initialisation,
// and C++ leaves the order between source files open, so code that runs in another file's static
// initialisers cannot count on finding the prototypes in place.
std::span<const fClassTableEntry> libraryClasses() {
    return classes;
}
