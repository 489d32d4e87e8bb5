// The lines a header entry is written as, internal to the support library: the wire and the
// message file take them from here.
#pragma once

#include <string>

#include "mMessage822.h"

// The stored form: entry's lines, each followed by CR LF, appended to content. They are the
// lines headerEntryLine gives wherever reading those back with AddLine gives the same entry.
// Where it would not (a piece of a part that opens with ";", a first part that ends in white
// space, an entry without parts whose line holds more than its name and colon), the stored
// lines are cut and marked so that reading them back gives the same parts and the same line:
// reading, storing and reading again is a fixed point.
void appendStoredHeaderLines(const mMessage822::HeaderEntry& entry, std::string& content);

// The wire form, line index of entry without its line end: "Name: " and the first part, then a
// tab and each further part. Line 0 exists also for an entry without parts; false past the last
// line.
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
