// A node's file type and icons: the MIME type string kept in its "BEOS:TYPE" attribute, and
// the icons in "BEOS:M:STD_ICON" (16 × 16) and "BEOS:L:STD_ICON" (32 × 32).
#pragma once

#include "StorageDefs.h"
#include "SupportDefs.h"

class BBitmap;
class BNode;

// The two icon sizes, as the width and height in pixels.
enum icon_size { B_LARGE_ICON = 32, B_MINI_ICON = 16 };

class BNodeInfo {
public:
    BNodeInfo();
    // The node must stay alive while this object uses it.
    BNodeInfo(BNode* node);
    virtual ~BNodeInfo();

    status_t SetTo(BNode* node);
    status_t InitCheck() const;

    // type holds B_MIME_TYPE_LENGTH bytes; B_ENTRY_NOT_FOUND when the node has no type.
    status_t GetType(char* type) const;
    // Stored with its NUL as B_MIME_STRING_TYPE; NULL removes the type. B_BAD_VALUE for a type
    // of B_MIME_TYPE_LENGTH bytes or more.
    status_t SetType(const char* type);

    // An icon is kept as which × which palette indices into system_colors()->color_list, rows
    // from the top, B_TRANSPARENT_MAGIC_CMAP8 for a transparent pixel: the mini icon with
    // type B_MINI_ICON_TYPE, the large one with type B_LARGE_ICON_TYPE.
    //
    // Fills a B_CMAP8 bitmap with the indices as stored, or a B_RGBA32 bitmap with the
    // palette colours, opaque, and transparent pixels as (0, 0, 0, 0). The status of SetTo
    // without a node (B_NO_INIT for none); B_BAD_VALUE for which not one of the two sizes, a
    // NULL or invalid bitmap, bounds other than which × which or another colour space;
    // B_ENTRY_NOT_FOUND when the node has no such icon; B_BAD_DATA when the attribute has
    // another type or length. The bitmap is left alone on failure.
    status_t GetIcon(BBitmap* icon, icon_size which = B_MINI_ICON) const;
    // Stores a B_CMAP8 bitmap's indices, or a B_RGBA32 bitmap's pixels as their nearest
    // palette colours (alpha below 128 is transparent); NULL removes the icon. B_BAD_VALUE as
    // for GetIcon.
    status_t SetIcon(const BBitmap* icon, icon_size which = B_MINI_ICON);

private:
    BNode* node;
    status_t status;
};
