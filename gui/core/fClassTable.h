// The table of every class of the library that a description file can create: its name in
// description files, its class and base class identifiers, and its prototype, made and
// registered with the factory when the library loads.
#pragma once

#include <span>

#include "fClassInfo.h"

struct fClassTableEntry {
    const char* name;      // as description files write it, without the style prefix
    const char* className; // the class identifier
    const char* baseName;  // the base class identifier
    fClassInfo* prototype; // kept for the life of the process
};

std::span<const fClassTableEntry> libraryClasses();
