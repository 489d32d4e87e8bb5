// The lines a header entry is written as, internal to the support library: the message file
// and the wire take them from here, so the two cannot differ.
#pragma once

#include <string>

#include "mMessage822.h"

// Line index of entry without its line end: "Name: " and the first part, then a tab and each
// further part. Line 0 exists also for an entry without parts; false past the last line.
inline bool headerEntryLine(const mMessage822::HeaderEntry& entry, uint32 index,
                            std::string* line) {
    const char* part = entry.GetHeaderContent(index);
    if (index > 0) {
        if (part == nullptr)
            return false;
        *line = '\t';
        *line += part;
        return true;
    }
    const char* name = entry.GetHeaderName();
    *line = name != nullptr ? name : "";
    *line += ": ";
    if (part != nullptr)
        *line += part;
    return true;
}
