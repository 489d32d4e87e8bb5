// Every class of the library a description file can create. Each row's prototype registers
// itself with the factory while the table is built at load, in table order; a new concrete
// class gets its row here.
#include "fClassTable.h"

#include "fDeleteNameFilter.h"
#include "fFont.h"
#include "fImage.h"
#include "fRenameInt32Filter.h"
#include "fRenameInt64Filter.h"
#include "fRenameStringFilter.h"
#include "fWhatFilter.h"

namespace {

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
};

} // namespace

std::span<const fClassTableEntry> libraryClasses() {
    return classes;
}
