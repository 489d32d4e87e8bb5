// Names a file system entry by its volume, its parent directory and its leaf name.
#pragma once

#include <cstring>
#include <new>

#include "SupportDefs.h"

struct entry_ref {
    // All bits set (-1) means no volume / no directory; name is NULL until set.
    dev_t device;
    ino_t directory;
    char* name; // owned, new[]

    entry_ref() : device(static_cast<dev_t>(-1)), directory(static_cast<ino_t>(-1)), name(NULL) {}
    entry_ref(dev_t dev, ino_t dir, const char* leafName)
        : device(dev), directory(dir), name(NULL) {
        set_name(leafName);
    }
    // A copy whose name cannot be allocated has a NULL name.
    entry_ref(const entry_ref& other)
        : device(other.device), directory(other.directory), name(NULL) {
        set_name(other.name);
    }
    ~entry_ref() { delete[] name; }

    entry_ref& operator=(const entry_ref& other) {
        if (this != &other) {
            device = other.device;
            directory = other.directory;
            set_name(other.name);
        }
        return *this;
    }

    // NULL clears the name. B_NO_MEMORY leaves the name NULL.
    status_t set_name(const char* newName) {
        char* copy = NULL;
        if (newName != NULL) {
            size_t length = strlen(newName) + 1;
            copy = new (std::nothrow) char[length];
            if (copy != NULL)
                memcpy(copy, newName, length);
        }
        delete[] name;
        name = copy;
        return newName != NULL && copy == NULL ? B_NO_MEMORY : B_OK;
    }

    bool operator==(const entry_ref& other) const {
        if (device != other.device || directory != other.directory)
            return false;
        if (name == NULL || other.name == NULL)
            return name == other.name;
        return strcmp(name, other.name) == 0;
    }
    bool operator!=(const entry_ref& other) const { return !(*this == other); }
};
