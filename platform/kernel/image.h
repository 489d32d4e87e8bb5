// Add-on images: shared objects loaded into the running program, and the symbols they export.
#pragma once

#include "OS.h"

enum {
    B_SYMBOL_TYPE_DATA = 1, // an object (variable, constant array)
    B_SYMBOL_TYPE_TEXT = 2, // a function
    B_SYMBOL_TYPE_ANY = 5
};

// Loads the shared object at path (a name without '/' is taken relative to the working
// folder, never searched for) with every symbol bound at once and kept local to it; its static
// constructors run before this returns. Each call gives a new id, even for a path already
// loaded. B_BAD_VALUE for NULL, B_ENTRY_NOT_FOUND when nothing is at path, B_NOT_AN_EXECUTABLE
// when it cannot be loaded.
image_id load_add_on(const char* path);
// Releases what load_add_on took; B_BAD_IMAGE_ID for an id not loaded (or already unloaded).
status_t unload_add_on(image_id image);
// Finds a symbol defined by the image itself (not by a library it depends on). A TEXT request
// finds only functions and a DATA request only objects; B_ENTRY_NOT_FOUND when the image has
// no such symbol of that kind, B_BAD_IMAGE_ID for an unknown id, B_BAD_VALUE for an unknown
// symbol type or a NULL argument.
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);
