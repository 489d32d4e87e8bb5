// Reading settings files into tokens, and the reference count that lets a settings object
// outlive its replacement until its last reader is done.
#include "sSettings.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sString.h"

sSettings::sSettings() : lineNumber(0), useCount(1) {}

sSettings::~sSettings() {}

bool sSettings::validateSettings() {
    return true;
}

void sSettings::printMessage(const char* text) const {
    if (text != NULL)
        fprintf(stderr, "Error in line %lld: %s\n", static_cast<long long>(lineNumber), text);
    else
        fprintf(stderr, "Error in line %lld.\n", static_cast<long long>(lineNumber));
}

bool sSettings::readSettings(const char* path) {
    cleanUp();
    lineNumber = 0;
    FILE* file = path != NULL ? fopen(path, "r") : NULL;
    if (file == NULL) {
        validateSettings();
        return false;
    }
    for (;;) {
        std::unique_ptr<char[]> line(sString::ReadLine(file, 0));
        if (line == NULL)
            break;
        lineNumber++;
        // A comment character ends the line even inside quotes: no value can hold one.
        char* comment = strpbrk(line.get(), "#;");
        if (comment != NULL)
            *comment = '\0';
        std::unique_ptr<char*[]> tokens(sString::getArguments(line.get(), 0));
        if (tokens != NULL) {
            if (!decodeSettingsLine(const_cast<const char**>(tokens.get())))
                fprintf(stderr, "Parse error in line %lld.\n", static_cast<long long>(lineNumber));
        } else {
            const char* none[] = {NULL};
            decodeSettingsLine(none);
        }
    }
    fclose(file);
    return validateSettings();
}

bool sSettings::writeSettings(BFile*) {
    return false;
}

sSettings* sSettings::obtainSettings() const {
    // Only a holder can obtain another reference, so the count was not yet down to 0.
    int64 before = useCount.fetch_add(1, std::memory_order_relaxed);
    assert(before > 0);
    (void)before;
    return const_cast<sSettings*>(this);
}

void sSettings::releaseSettings() const {
    // acq_rel: the deleting thread must see every write the other holders made before they
    // let go.
    int64 before = useCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0);
    if (before == 1)
        delete this;
}
