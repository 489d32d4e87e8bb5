// BNodeInfo: the "BEOS:TYPE" and icon attributes of a node.
#include "BNodeInfo.h"

#include <cstring>
#include <vector>

#include "BBitmap.h"
#include "BNode.h"
#include "InterfaceDefs.h"
#include "TypeConstants.h"

namespace {

// Reads and writes a node's MIME type and its two icons as attributes of a BNode that the caller
// owns. SetTo records the node and a status, and the attribute methods return that status before
// they touch the node. An icon is stored as one palette byte per pixel with no gaps between rows.
// GetIcon expands those bytes into a bitmap and SetIcon reduces a bitmap to them, both after the
// same size and bitmap checks.
const char kTypeAttribute[] = "BEOS:TYPE";
const char kMiniIconAttribute[] = "BEOS:M:STD_ICON";
const char kLargeIconAttribute[] = "BEOS:L:STD_ICON";

bool isIconSize(icon_size which) {
    return which == B_MINI_ICON || which == B_LARGE_ICON;
}

// A valid bitmap of which × which pixels in one of the two spaces icons convert from and to.
bool fitsIcon(const BBitmap* icon, icon_size which) {
    if (icon == NULL || icon->InitCheck() != B_OK)
        return false;
    BRect bounds = icon->Bounds();
    // BRect gives the distance between the first and last pixel, so a 32-pixel icon has bounds
    // from 0 to 31 and an IntegerWidth of 31; hence the + 1.
    if (bounds.IntegerWidth() + 1 != which || bounds.IntegerHeight() + 1 != which)
        return false;
    return icon->ColorSpace() == B_CMAP8 || icon->ColorSpace() == B_RGBA32;
}

// The opaque palette index nearest to a colour. The colour map never picks the transparent
// index for a colour of its own, but it is another module's table, so that is checked.
uint8 paletteIndexOf(uint8 red, uint8 green, uint8 blue) {
    const color_map* map = system_colors();
    // The table is indexed by the top five bits of each channel: red in bits 0 to 4, green in 5 to
    // 9, blue in 10 to 14. Red 255, green 128, blue 8 gives 31 + 512 + 1024 = 1567; white gives
    // 32767, the largest index.
    uint8 index = map->index_map[(red >> 3) + ((green & 0xF8) << 2) + ((blue & 0xF8) << 7)];
    if (index != B_TRANSPARENT_MAGIC_CMAP8)
        return index;
    // A negative distance means no candidate yet, so the first colour is taken whatever its
    // distance. The loop stops short of the transparent index, and the strict comparison below
    // keeps the lowest index on a tie.
    int bestDistance = -1;
    for (int candidate = 0; candidate < B_TRANSPARENT_MAGIC_CMAP8; candidate++) {
        const rgb_color& colour = map->color_list[candidate];
        int dr = colour.red - red, dg = colour.green - green, db = colour.blue - blue;
        int distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            index = static_cast<uint8>(candidate);
        }
    }
    return index;
}

} // namespace

BNodeInfo::BNodeInfo() : node(NULL), status(B_NO_INIT) {}

BNodeInfo::BNodeInfo(BNode* target) : node(NULL), status(B_NO_INIT) {
    SetTo(target);
}

BNodeInfo::~BNodeInfo() {}

// The pointer is cleared first, so after a failure node is NULL and status holds the reason. The
// other methods rely on this pairing: node is set whenever status is B_OK.
status_t BNodeInfo::SetTo(BNode* target) {
    node = NULL;
    if (target == NULL)
        return status = B_BAD_VALUE;
    if (target->InitCheck() != B_OK)
        return status = target->InitCheck();
    node = target;
    return status = B_OK;
}

status_t BNodeInfo::InitCheck() const {
    return status;
}

status_t BNodeInfo::GetType(char* type) const {
    if (type == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    ssize_t length =
        node->ReadAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, type, B_MIME_TYPE_LENGTH);
    if (length < 0)
        return static_cast<status_t>(length);
    // A value written by other means may lack its NUL or be too long: cut it.
    size_t end = static_cast<size_t>(length) < B_MIME_TYPE_LENGTH ? static_cast<size_t>(length)
                                                                  : B_MIME_TYPE_LENGTH - 1;
    // Ten bytes of "text/plain" stored without a NUL put the terminator at type[10]; a read that
    // fills the buffer loses its last byte to it.
    type[end] = '\0';
    return B_OK;
}

status_t BNodeInfo::SetType(const char* type) {
    if (status != B_OK)
        return status;
    if (type == NULL) {
        // Removing a type that is not there counts as success, so clearing twice is harmless.
        status_t result = node->RemoveAttr(kTypeAttribute);
        return result == B_ENTRY_NOT_FOUND ? B_OK : result;
    }
    // strnlen stops at the limit, so an overlong string is not scanned further. The longest type
    // accepted has B_MIME_TYPE_LENGTH - 1 characters, which leaves room for the NUL that GetType's
    // buffer needs.
    size_t length = strnlen(type, B_MIME_TYPE_LENGTH);
    if (length >= B_MIME_TYPE_LENGTH)
        return B_BAD_VALUE;
    ssize_t written = node->WriteAttr(kTypeAttribute, B_MIME_STRING_TYPE, 0, type, length + 1);
    return written < 0 ? static_cast<status_t>(written) : B_OK;
}

// The value is read into a temporary buffer and fully checked before the first byte goes to the
// bitmap; that order is what keeps the bitmap unchanged on failure.
status_t BNodeInfo::GetIcon(BBitmap* icon, icon_size which) const {
    if (status != B_OK)
        return status;
    if (!isIconSize(which) || !fitsIcon(icon, which))
        return B_BAD_VALUE;
    const char* name = which == B_MINI_ICON ? kMiniIconAttribute : kLargeIconAttribute;
    type_code type = which == B_MINI_ICON ? B_MINI_ICON_TYPE : B_LARGE_ICON_TYPE;
    size_t pixels = static_cast<size_t>(which) * which;
    attr_info info;
    status_t result = node->GetAttrInfo(name, &info);
    if (result != B_OK)
        return result;
    if (info.type != type || info.size != static_cast<off_t>(pixels))
        return B_BAD_DATA;
    // One byte more than an icon holds, so a value that grew meanwhile is noticed.
    std::vector<uint8> indices(pixels + 1);
    // A mini icon has 256 bytes, so 257 are asked for. Getting 257 means the value grew after
    // GetAttrInfo, fewer than 256 that it shrank; both end as B_BAD_DATA.
    ssize_t length = node->ReadAttr(name, type, 0, indices.data(), indices.size());
    if (length < 0)
        return static_cast<status_t>(length);
    if (static_cast<size_t>(length) != pixels)
        return B_BAD_DATA;

    const rgb_color* palette = system_colors()->color_list;
    uint8* bits = static_cast<uint8*>(icon->Bits());
    bool indexed = icon->ColorSpace() == B_CMAP8;
    for (int32 y = 0; y < which; y++) {
        const uint8* from = indices.data() + static_cast<size_t>(y) * which;
        // Bitmap rows may be padded, so they are stepped by BytesPerRow, while the stored rows are
        // exactly which bytes apart.
        uint8* row = bits + static_cast<size_t>(y) * icon->BytesPerRow();
        if (indexed) {
            memcpy(row, from, static_cast<size_t>(which));
            continue;
        }
        for (int32 x = 0; x < which; x++) {
            uint8* pixel = row + x * 4;
            // This has to come before the palette lookup, which would turn the transparent index
            // into an opaque colour.
            if (from[x] == B_TRANSPARENT_MAGIC_CMAP8) {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                continue;
            }
            const rgb_color& colour = palette[from[x]];
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            pixel[3] = 255;
        }
    }
    return B_OK;
}

status_t BNodeInfo::SetIcon(const BBitmap* icon, icon_size which) {
    if (status != B_OK)
        return status;
    if (!isIconSize(which))
        return B_BAD_VALUE;
    const char* name = which == B_MINI_ICON ? kMiniIconAttribute : kLargeIconAttribute;
    // Removal is handled after the size check, because which selects the attribute, and before
    // fitsIcon, which rejects NULL.
    if (icon == NULL) {
        status_t result = node->RemoveAttr(name);
        return result == B_ENTRY_NOT_FOUND ? B_OK : result;
    }
    if (!fitsIcon(icon, which))
        return B_BAD_VALUE;

    size_t pixels = static_cast<size_t>(which) * which;
    std::vector<uint8> indices(pixels);
    const uint8* bits = static_cast<const uint8*>(icon->Bits());
    bool indexed = icon->ColorSpace() == B_CMAP8;
    // Copying row by row drops the bitmap's row padding, so the attribute gets exactly which ×
    // which bytes, the only length GetIcon accepts.
    for (int32 y = 0; y < which; y++) {
        const uint8* row = bits + static_cast<size_t>(y) * icon->BytesPerRow();
        uint8* to = indices.data() + static_cast<size_t>(y) * which;
        if (indexed) {
            memcpy(to, row, static_cast<size_t>(which));
            continue;
        }
        for (int32 x = 0; x < which; x++) {
            const uint8* pixel = row + x * 4;
            // Alpha 127 becomes transparent and 128 opaque. Pixels lie in memory as blue, green,
            // red, alpha, so the channels are passed in reverse to give red first.
            to[x] = pixel[3] < 128 ? B_TRANSPARENT_MAGIC_CMAP8
                                   : paletteIndexOf(pixel[2], pixel[1], pixel[0]);
        }
    }
    type_code type = which == B_MINI_ICON ? B_MINI_ICON_TYPE : B_LARGE_ICON_TYPE;
    ssize_t written = node->WriteAttr(name, type, 0, indices.data(), indices.size());
    return written < 0 ? static_cast<status_t>(written) : B_OK;
}
