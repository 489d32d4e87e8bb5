// A message: a `what` code plus named fields of typed values, and its flattened byte form.
#include "BMessage.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>

// The flattened form, version 1. Integers are little-endian, nothing is padded:
//
//   4 bytes   magic "KMsg"
//   uint32    version, 1
//   uint32    what
//   uint32    flags: bit 0 set when the message was dropped; the other bits are zero
//   float32*4 only when dropped: drop point x, y, drop offset x, y
//   uint32    field count
//   per field, in the order the fields were added:
//     uint32  type code, never B_ANY_TYPE
//     uint8   field flags: bit 0 set for a fixed-size field; the other bits are zero
//     uint32  name length, then the name's bytes without a NUL (the name holds none)
//     uint32  value count, at least 1
//     per value: uint32 length, then that many bytes
//
// The values of the types with their own Add methods are checked:
//   B_BOOL_TYPE 1 byte, 0 or 1; B_INT8/16/32/64_TYPE 1, 2, 4, 8 bytes; B_FLOAT_TYPE and
//   B_DOUBLE_TYPE IEEE 754 in 4 and 8 bytes; B_POINTER_TYPE the pointer's bits in 8 bytes;
//   B_POINT_TYPE x, y and B_RECT_TYPE left, top, right, bottom as float32;
//   B_NODE_REF_TYPE device, node as uint64; B_REF_TYPE device, directory as uint64 followed
//   by the name with its NUL, or by nothing for a NULL name; B_STRING_TYPE the bytes with
//   the terminating NUL as the last one; B_MESSAGE_TYPE a whole flattened message.
//   These types are fixed-size except strings, refs and messages, and their flag must say
//   so. For other types the bytes are kept as they are; in a fixed-size field every value
//   has the length of the first.
//
// Unflatten accepts nothing Flatten could not have written, so a message read back flattens
// to the same bytes. Every count and length is checked against the bytes left before
// anything is allocated for it, and messages nest at most kMaxNestingDepth levels, so
// hostile input can cost neither unbounded memory nor deep recursion.
//
// In memory the values are in host byte order; nested messages are kept flattened.

namespace {

// The array has no terminating NUL, so its sizeof is the 4 bytes that are written and compared.
const char kMagic[4] = {'K', 'M', 's', 'g'};
// A reader accepts this number and no other, so raising it makes messages flattened under the old
// number unreadable.
const uint32 kVersion = 1;
const uint32 kDroppedFlag = 1;
const uint8 kFixedSizeFlag = 1;

// magic, version, what, flags
const size_t kHeaderSize = sizeof(kMagic) + 3 * sizeof(uint32);
// drop point and drop offset, two float32 each
const size_t kDropSize = 4 * sizeof(float);
// With the 16-byte header this makes 20 bytes the size of the smallest message: no drop point and
// no fields.
const size_t kFieldCountSize = sizeof(uint32);
// type, flags, name length, value count
const size_t kSmallestField = sizeof(uint32) + sizeof(uint8) + sizeof(uint32) + sizeof(uint32);
// the value's length
const size_t kSmallestValue = sizeof(uint32);

// Each nesting level of PrintToStream indents by this many spaces.
const int kPrintIndent = 4;
// PrintToStream shows at most this many bytes of a value of an unknown type.
const size_t kPrintedBytes = 32;

// These types are stored as a plain copy of their memory and swapped number by number, so their
// sizes must match what fixedSizeOf returns and they must have no padding. If one of them grows,
// the build stops here instead of the flattened form changing unnoticed.
static_assert(sizeof(BPoint) == 8 && std::is_trivially_copyable_v<BPoint>);
static_assert(sizeof(BRect) == 16 && std::is_trivially_copyable_v<BRect>);
static_assert(sizeof(dev_t) == 8 && sizeof(ino_t) == 8);
static_assert(sizeof(node_ref) == 16 && std::is_trivially_copyable_v<node_ref>);
// Pointers are widened to 64 bits for storage, which would lose bits on a platform with larger
// pointers.
static_assert(sizeof(void*) <= 8);

// The device and the directory of a B_REF_TYPE value, 8 bytes each. A value of exactly this size
// stands for a NULL name; a longer one carries the name after it.
const size_t kRefHeaderSize = 16;

// The size of every value of the type, or 0 when the type has no fixed size or is unknown.
size_t fixedSizeOf(type_code type) {
    // The 0 of the default case doubles as the answer "not fixed", which callers compare against
    // to derive a field's size flag. A new fixed-size type needs an entry here, in elementSizeOf
    // and in printValue.
    switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
        return 1;
    case B_INT16_TYPE:
        return 2;
    case B_INT32_TYPE:
    case B_FLOAT_TYPE:
        return 4;
    case B_INT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINTER_TYPE:
    case B_POINT_TYPE:
        return 8;
    case B_RECT_TYPE:
    case B_NODE_REF_TYPE:
        return 16;
    default:
        return 0;
    }
}

// The types that have rules for their content but no single length. isValidValue holds a check for
// each of them.
bool isVariableKnownType(type_code type) {
    return type == B_STRING_TYPE || type == B_REF_TYPE || type == B_MESSAGE_TYPE;
}

// fixedSizeOf alone can't tell a string from an unknown type, since it gives 0 for both, hence the
// second test.
bool isKnownType(type_code type) {
    return fixedSizeOf(type) != 0 || isVariableKnownType(type);
}

// The size of the numbers a value of the type is made of, for byte order conversion.
size_t elementSizeOf(type_code type) {
    // This differs from fixedSizeOf for values made of several numbers. A point is 8 bytes but two
    // floats; reversing all 8 at once would exchange x and y. Strings and nested messages fall to
    // 1, which leaves them alone: a nested message is stored flattened and so is little-endian
    // already.
    switch (type) {
    case B_INT16_TYPE:
        return 2;
    case B_INT32_TYPE:
    case B_FLOAT_TYPE:
    case B_POINT_TYPE:
    case B_RECT_TYPE:
        return 4;
    case B_INT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINTER_TYPE:
    case B_NODE_REF_TYPE:
        return 8;
    default:
        return 1;
    }
}

// Converts a value between host and little-endian order; the same swap works both ways.
void swapToOrFromLittleEndian(type_code type, char* data, size_t size) {
    // On a little-endian host the stored bytes and the flattened bytes are the same.
    if (std::endian::native == std::endian::little)
        return;
    size_t element = elementSizeOf(type);
    size_t end = size;
    // A ref mixes numbers and text, so only the leading 16 bytes are swapped, as two 8-byte
    // numbers. The name after them has no byte order.
    if (type == B_REF_TYPE) {
        element = 8;
        end = std::min(size, kRefHeaderSize);
    }
    // An element of 1 byte needs no swap. For a B_RECT_TYPE value of 16 bytes the offsets are 0,
    // 4, 8 and 12, and the bytes of each group of 4 are reversed in place.
    for (size_t offset = 0; element > 1 && offset + element <= end; offset += element)
        std::reverse(data + offset, data + offset + element);
}

// A bounds-checked cursor over bytes it doesn't own. A read that would pass the end returns false
// and leaves both the position and the output as they were, so callers can chain reads with || and
// stop at the first failure.
class Reader {
public:
    Reader(const char* data, size_t size) : next(data), left(size) {}

    bool readUint8(uint8* value) {
        if (left < 1)
            return false;
        *value = static_cast<uint8>(*next);
        next++;
        left--;
        return true;
    }

    bool readUint32(uint32* value) {
        if (left < 4)
            return false;
        // The bytes go through unsigned char because a plain char may be signed, and a byte such
        // as 0x80 would then be sign-extended over the higher bits. Shifting gives the same number
        // on any host: 01 02 00 00 reads as 1 + 2 * 256 = 513.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(next);
        *value = uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 |
                 uint32(bytes[3]) << 24;
        next += 4;
        left -= 4;
        return true;
    }

    bool readFloat(float* value) {
        uint32 bits;
        if (!readUint32(&bits))
            return false;
        // Copying the bits avoids reading an integer object through a float pointer, which the
        // language doesn't allow.
        memcpy(value, &bits, sizeof(bits));
        return true;
    }

    // Hands out a pointer into the source buffer instead of a copy, so the result is usable only
    // as long as that buffer is. The size is compared with the bytes left before the pointer
    // moves; a huge length from the input therefore can't carry the pointer past the end.
    bool readBytes(size_t size, const char** bytes) {
        if (left < size)
            return false;
        *bytes = next;
        next += size;
        left -= size;
        return true;
    }

    // Used to bound counts before memory is reserved for them, and at the end of parse to detect
    // trailing bytes.
    size_t remaining() const { return left; }

private:
    const char* next;
    size_t left;
};

// The counterpart of Reader, but without bounds checks: Flatten compares the buffer's size with
// FlattenedSize once, before the first write. Whatever is written through this class must
// therefore be counted in FlattenedSize too.
class Writer {
public:
    explicit Writer(char* buffer) : next(buffer) {}

    void writeUint8(uint8 value) { *next++ = static_cast<char>(value); }

    // Writes the lowest byte first whatever the host's order, so 513 becomes 01 02 00 00, the
    // inverse of readUint32.
    void writeUint32(uint32 value) {
        for (int shift = 0; shift < 32; shift += 8)
            *next++ = static_cast<char>(value >> shift);
    }

    void writeFloat(float value) {
        uint32 bits;
        memcpy(&bits, &value, sizeof(bits));
        writeUint32(bits);
    }

    void writeBytes(const void* bytes, size_t size) {
        // An empty source may come with a null pointer, and memcpy must not be given one even for
        // zero bytes.
        if (size > 0)
            memcpy(next, bytes, size);
        next += size;
    }

private:
    char* next;
};

// What a flattened message says before its fields.
struct MessageHeader {
    uint32 what;
    uint32 flags;
    BPoint dropPoint;
    BPoint dropOffset;
    uint32 fieldCount;
};

// False unless the magic and version are ours, no unknown flag is set, the drop point is
// there when the flags say so, and the field count fits the bytes left.
bool readMessageHeader(Reader& in, MessageHeader* header) {
    // Points into the input, not at a terminated string, which is why it is compared with memcmp
    // over exactly 4 bytes.
    const char* magic;
    uint32 version;
    if (!in.readBytes(sizeof(kMagic), &magic) || memcmp(magic, kMagic, sizeof(kMagic)) != 0)
        return false;
    if (!in.readUint32(&version) || version != kVersion)
        return false;
    // Any bit outside the known one fails the message: flags of 3 leave 2 after the mask and are
    // refused. Ignoring the bit would lose it, and the message would flatten to different bytes
    // than it was read from.
    if (!in.readUint32(&header->what) || !in.readUint32(&header->flags) ||
        (header->flags & ~kDroppedFlag) != 0)
        return false;
    // The order x, y of the point, then x, y of the offset is the order in which Flatten writes
    // them.
    if ((header->flags & kDroppedFlag) != 0 &&
        (!in.readFloat(&header->dropPoint.x) || !in.readFloat(&header->dropPoint.y) ||
         !in.readFloat(&header->dropOffset.x) || !in.readFloat(&header->dropOffset.y)))
        return false;
    // Each field takes at least 13 bytes. With 30 bytes left there is room for 30 / 13 = 2 fields,
    // so a count of 3 is refused before parse reserves anything for it. A count of 0 passes.
    return in.readUint32(&header->fieldCount) &&
           header->fieldCount <= in.remaining() / kSmallestField;
}

// What a flattened field says before its values.
struct FieldHeader {
    type_code type;
    bool fixedSize;
    std::string_view name; // in the flattened bytes
    uint32 valueCount;
};

// False unless the type is a real one whose size flag is right for it, the name holds no NUL,
// and the value count is at least 1 and fits the bytes left.
bool readFieldHeader(Reader& in, FieldHeader* field) {
    uint8 flags;
    uint32 nameLength;
    const char* name;
    // B_ANY_TYPE is the wildcard of the lookup methods. A field stored under it could not be told
    // from a request for every type.
    if (!in.readUint32(&field->type) || field->type == B_ANY_TYPE)
        return false;
    if (!in.readUint8(&flags) || (flags & ~kFixedSizeFlag) != 0)
        return false;
    field->fixedSize = (flags & kFixedSizeFlag) != 0;
    // A known type dictates its flag: an int32 field without the flag fails, and so does a string
    // field with it. An unknown type may have either, since only its sender knows.
    if (isKnownType(field->type) && field->fixedSize != (fixedSizeOf(field->type) != 0))
        return false;
    // A zero length is fine and gives an empty name. A NUL inside is refused because findField
    // compares against C strings, which end at the first NUL, so such a field could never be found
    // again.
    if (!in.readUint32(&nameLength) || !in.readBytes(nameLength, &name) ||
        memchr(name, '\0', nameLength) != NULL)
        return false;
    field->name = std::string_view(name, nameLength);
    // A value needs at least its 4-byte length, so 10 bytes left allow a count of 2 at most. Zero
    // is refused because code that adds to a field reads its first value without asking whether
    // there is one.
    return in.readUint32(&field->valueCount) && field->valueCount != 0 &&
           field->valueCount <= in.remaining() / kSmallestValue;
}

// Builds the stored form of a ref in host order. A NULL name gives 16 bytes, an empty name 17 with
// just the NUL, and the name "ab" 19, so NULL and empty stay distinct. FindRef and printRef rely
// on this layout.
std::string encodeRef(const entry_ref& ref) {
    uint64 numbers[2] = {static_cast<uint64>(ref.device), static_cast<uint64>(ref.directory)};
    std::string value(reinterpret_cast<const char*>(numbers), sizeof(numbers));
    if (ref.name != NULL)
        value.append(ref.name, strlen(ref.name) + 1);
    return value;
}

// Copies the memory of the value as it is, padding included if it had any. The asserts near the
// top of the code exclude that for the structures stored this way.
template <typename T> std::string bytesOf(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

void printTypeCode(FILE* stream, uint32 code) {
    char chars[4];
    bool printable = true;
    for (int i = 0; i < 4; i++) {
        // Takes the highest byte first, so 0x41424344 prints as 'ABCD' on any host. Shifting the
        // number instead of reading its memory makes this independent of byte order.
        chars[i] = static_cast<char>(code >> (24 - 8 * i));
        printable = printable && chars[i] >= 0x20 && chars[i] < 0x7f;
    }
    // The array isn't terminated, so the precision of 4 is what stops fprintf at its end. One
    // unprintable byte sends the whole code to the hex form.
    if (printable)
        fprintf(stream, "'%.4s'", chars);
    else
        fprintf(stream, "0x%08" PRIx32, code);
}

// Works on a counted range and not up to a NUL, so a NUL within the range prints as \x00. Bytes
// from 0x80 up go out unchanged, which keeps UTF-8 text readable.
void printQuoted(FILE* stream, const char* text, size_t size) {
    fputc('"', stream);
    for (size_t i = 0; i < size; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\')
            fprintf(stream, "\\%c", c);
        else if (c < 0x20 || c == 0x7f)
            fprintf(stream, "\\x%02x", c);
        else
            fputc(c, stream);
    }
    fputc('"', stream);
}

// A value of a fixed-size type, copied out of its possibly unaligned bytes.
template <typename T> T copiedValue(const char* data) {
    // A std::string makes no promise to align its bytes for a double or an int64, so the value is
    // copied with memcpy and not read through a cast pointer.
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    memcpy(&value, data, sizeof(value));
    return value;
}

// Expects a value of at least 16 bytes, which isValidValue and encodeRef see to.
void printRef(FILE* stream, const std::string& value) {
    const char* data = value.data();
    fprintf(stream, "entry_ref(%" PRIu64 ", %" PRIu64 ", ", copiedValue<uint64>(data),
            copiedValue<uint64>(data + sizeof(uint64)));
    // The extra 1 leaves out the stored NUL. A value of 17 bytes has a length of 17 - 16 - 1 = 0
    // and prints as "", while one of 16 bytes prints as NULL.
    if (value.size() > kRefHeaderSize)
        printQuoted(stream, data + kRefHeaderSize, value.size() - kRefHeaderSize - 1);
    else
        fputs("NULL", stream);
    fputc(')', stream);
}

// The size and the first bytes in hex.
void printBytes(FILE* stream, const std::string& value) {
    fprintf(stream, "%zu bytes", value.size());
    if (!value.empty())
        fputc(':', stream);
    for (size_t b = 0; b < std::min(value.size(), kPrintedBytes); b++)
        fprintf(stream, " %02x", static_cast<unsigned char>(value[b]));
    if (value.size() > kPrintedBytes)
        fputs(" ...", stream);
}

} // namespace

BMessage::BMessage() : BMessage(0) {}

// The drop point and offset need no value here, since DropPoint and Flatten look at them only when
// dropped is set.
BMessage::BMessage(uint32 what) : what(what), dropped(false) {}

// Member-wise copying is enough because nested messages are held as flattened bytes within the
// values, so a copy shares no data with the original. A copied B_POINTER_TYPE value still points
// at the same object.
BMessage::BMessage(const BMessage& other) = default;

BMessage::~BMessage() = default;

BMessage& BMessage::operator=(const BMessage& other) = default;

// True for a code whose four characters are an underscore and three capital letters: '_ABC'
// passes, '_AbC' and 'ABCD' don't. The top byte is tested first, then the others from high to low
// with shifts of 16, 8 and 0.
bool BMessage::IsSystem() const {
    if ((what >> 24) != '_')
        return false;
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint32 c = (what >> shift) & 0xff;
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

bool BMessage::WasDropped() const {
    return dropped;
}

// A message that wasn't dropped reports a default point for both values, whatever the members
// hold. The offset is optional.
BPoint BMessage::DropPoint(BPoint* offset) const {
    if (offset != NULL)
        *offset = dropped ? dropOffset : BPoint();
    return dropped ? dropPoint : BPoint();
}

// Setting the flag together with the points also makes the flattened form 16 bytes longer.
void BMessage::setDropPoint(BPoint where, BPoint offset) {
    dropped = true;
    dropPoint = where;
    dropOffset = offset;
}

// Counts fields, not values: one name with five strings counts once. A name occurs in one field
// only, as addValue and parse both ensure, so the number of fields is the number of names.
int32 BMessage::CountNames(type_code type) const {
    if (type == B_ANY_TYPE)
        return static_cast<int32>(fields.size());
    return static_cast<int32>(std::count_if(fields.begin(), fields.end(),
                                            [type](const Field& f) { return f.type == type; }));
}

// The index counts the fields of the wanted type in the order they were added, not all fields. The
// name handed out belongs to the message and is good only until the message's fields change.
status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const {
    if (index < 0)
        return B_BAD_INDEX;
    for (const Field& field : fields) {
        if (type != B_ANY_TYPE && field.type != type)
            continue;
        // Fields of other types are skipped before this line, so they don't use up the index. With
        // index 1 the first match sees 1 > 0 and is passed over, leaving 0; the second sees 0 > 0,
        // fails the test and is reported.
        if (index-- > 0)
            continue;
        if (nameFound != NULL)
            *nameFound = field.name.c_str();
        if (typeFound != NULL)
            *typeFound = field.type;
        if (countFound != NULL)
            *countFound = static_cast<int32>(field.values.size());
        return B_OK;
    }
    return B_BAD_INDEX;
}

// Looks up by name what the indexed form looks up by position. The outputs are optional here as
// well and are left alone on failure.
status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const {
    if (name == NULL)
        return B_BAD_VALUE;
    const Field* field = findField(name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    if (typeFound != NULL)
        *typeFound = field->type;
    if (countFound != NULL)
        *countFound = static_cast<int32>(field->values.size());
    return B_OK;
}

bool BMessage::IsEmpty() const {
    return fields.empty();
}

status_t BMessage::RemoveName(const char* name) {
    if (name == NULL)
        return B_BAD_VALUE;
    Field* field = findField(name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    // The fields lie in one contiguous block, so the distance from its start is the index to
    // erase. Later fields move down by one and keep their order, which makes earlier Field
    // pointers stale.
    fields.erase(fields.begin() + (field - fields.data()));
    return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index) {
    if (name == NULL)
        return B_BAD_VALUE;
    Field* field = findField(name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= field->values.size())
        return B_BAD_INDEX;
    // A field must not be left without values: the flattened form needs at least one, and addValue
    // reads the first to learn the fixed size. Removing the last value therefore removes the name
    // too.
    if (field->values.size() == 1)
        return RemoveName(name);
    field->values.erase(field->values.begin() + index);
    return B_OK;
}

void BMessage::MakeEmpty() {
    // Only the fields go; the what code and the drop information stay.
    fields.clear();
}

// A linear search in the order of adding, with exact, case-sensitive comparison. The name must not
// be NULL, so public methods test it first. The pointer returned is valid until a field is added
// or removed.
const BMessage::Field* BMessage::findField(const char* name) const {
    for (const Field& field : fields) {
        if (field.name == name)
            return &field;
    }
    return NULL;
}

BMessage::Field* BMessage::findField(const char* name) {
    // Casting const away is fine here because this overload is called only on a message that isn't
    // const.
    return const_cast<Field*>(std::as_const(*this).findField(name));
}

// The common lookup behind the Find and Has methods. The order of the checks decides the error: an
// unknown name is reported before a wrong type, and that before a bad index. On success the caller
// gets a pointer to the stored value, not a copy, which a later change to the message can
// invalidate.
status_t BMessage::findValue(const char* name, type_code type, int32 index,
                             const std::string** value) const {
    if (name == NULL)
        return B_BAD_VALUE;
    const Field* field = findField(name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field->values.size())
        return B_BAD_INDEX;
    *value = &field->values[index];
    return B_OK;
}

status_t BMessage::addValue(const char* name, type_code type, bool fixedSize, std::string value) {
    if (name == NULL)
        return B_BAD_VALUE;
    return addValue(findField(name), name, type, fixedSize, std::move(value));
}

// Expects field to be what findField returned for this name, or NULL if there is none; AddData has
// looked it up already and saves a second search. The content of the value isn't examined here, so
// callers pass bytes they have checked or encoded themselves.
status_t BMessage::addValue(Field* field, const char* name, type_code type, bool fixedSize,
                            std::string value) {
    // The flattened form stores lengths in 32 bits, and a larger one would be cut off when
    // written.
    if (value.size() > UINT32_MAX)
        return B_BAD_VALUE;
    if (field != NULL) {
        if (field->type != type)
            return B_BAD_TYPE;
        // The first value sets the length for the whole field. For an unknown type added with 12
        // bytes and the fixed-size flag, a later value of 8 bytes is refused.
        if (field->fixedSize && value.size() != field->values.front().size())
            return B_BAD_VALUE;
        field->values.push_back(std::move(value));
        return B_OK;
    }
    if (strlen(name) > UINT32_MAX)
        return B_BAD_VALUE;
    // This may move all fields to a new block, so Field pointers taken before are no longer
    // usable. The new field gets its first value before control returns, which keeps the rule that
    // no field is empty.
    Field& added = fields.emplace_back();
    added.name = name;
    added.type = type;
    added.fixedSize = fixedSize;
    added.values.push_back(std::move(value));
    return B_OK;
}

// Needs the exact type. B_ANY_TYPE fails with B_BAD_TYPE, as no field is stored under it. The
// position of the field and the index of the value stay the same.
status_t BMessage::replaceValue(const char* name, type_code type, int32 index, std::string value) {
    if (name == NULL)
        return B_BAD_VALUE;
    Field* field = findField(name);
    if (field == NULL)
        return B_NAME_NOT_FOUND;
    if (field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field->values.size())
        return B_BAD_INDEX;
    if (value.size() > UINT32_MAX)
        return B_BAD_VALUE;
    // Even a field with a single value keeps its length. To change it, the field has to be removed
    // and added again.
    if (field->fixedSize && value.size() != field->values.front().size())
        return B_BAD_VALUE;
    field->values[index] = std::move(value);
    return B_OK;
}

// Copies a value into the caller's variable, which stays untouched on any failure. The size passed
// must be that of the variable behind the pointer.
status_t BMessage::findFixed(const char* name, type_code type, int32 index, void* value,
                             size_t size) const {
    if (value == NULL)
        return B_BAD_VALUE;
    const std::string* found;
    status_t status = findValue(name, type, index, &found);
    if (status != B_OK)
        return status;
    if (found->size() != size)
        return B_BAD_DATA;
    memcpy(value, found->data(), size);
    return B_OK;
}

// The level is the depth of the message that holds the value, 1 for the outermost. It calls parse
// for a nested message and parse calls it for each value, so the level handed on is what ends the
// recursion.
bool BMessage::isValidValue(type_code type, const char* data, size_t size, int32 level) {
    size_t fixedSize = fixedSizeOf(type);
    if (fixedSize != 0) {
        if (size != fixedSize)
            return false;
        // A bool of any other byte would be undefined when read through a bool*.
        return type != B_BOOL_TYPE || static_cast<uint8>(data[0]) <= 1;
    }
    switch (type) {
    case B_STRING_TYPE:
        // FindString hands out the stored bytes as a C string, so the final NUL is required.
        // Testing the size first keeps data[size - 1] within the value.
        return size > 0 && data[size - 1] == '\0';
    case B_REF_TYPE:
        // Exactly 16 bytes mean a NULL name. Anything longer must end in the name's NUL because
        // FindRef passes the name on as a C string.
        return size == kRefHeaderSize || (size > kRefHeaderSize && data[size - 1] == '\0');
    case B_MESSAGE_TYPE:
        // Passing NULL makes parse check the bytes without storing anything.
        return parse(data, size, level + 1, NULL) == B_OK;
    default:
        return true;
    }
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count) {
    // A NULL pointer is accepted together with a size of 0, which gives an empty value for types
    // that allow one. A negative size is refused before the cast to an unsigned type would turn it
    // into a huge one.
    if (name == NULL || numBytes < 0 || (data == NULL && numBytes > 0))
        return B_BAD_VALUE;
    if (type == B_ANY_TYPE)
        return B_BAD_TYPE;
    if (static_cast<size_t>(numBytes) > UINT32_MAX)
        return B_BAD_VALUE;
    const char* bytes = static_cast<const char*>(data);
    size_t size = static_cast<size_t>(numBytes);
    // Looked up before the value is checked, so a type clash is reported as B_BAD_TYPE and no
    // nested message is parsed in vain.
    Field* existing = findField(name);
    if (existing != NULL && existing->type != type)
        return B_BAD_TYPE;
    if (!isValidValue(type, bytes, size, 1))
        return B_BAD_VALUE;
    // The caller's flag counts only for unknown types. For an int32 it is true and for a string
    // false whatever was passed, as otherwise parse would refuse the flattened message. When the
    // field exists already, its own flag stays.
    bool fixedSize = isKnownType(type) ? fixedSizeOf(type) != 0 : isFixedSize;
    status_t status = addValue(existing, name, type, fixedSize, std::string(bytes, size));
    if (status == B_OK && existing == NULL && count > 1) {
        // The new field is the last one. The count is only a hint; a large one must not
        // reserve memory that is never used.
        fields.back().values.reserve(std::min<size_t>(static_cast<size_t>(count), 1024));
    }
    return status;
}

// Gives access to the stored bytes without copying. They belong to the message, are in host byte
// order and can move or vanish when the message changes. B_ANY_TYPE accepts whatever type the
// field has.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
    if (data == NULL || numBytes == NULL)
        return B_BAD_VALUE;
    const std::string* found;
    status_t status = findValue(name, type, index, &found);
    if (status != B_OK)
        return status;
    *data = found->data();
    *numBytes = static_cast<ssize_t>(found->size());
    return B_OK;
}

// The forms without an index mean the first value, here and in the typed methods below.
status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
    return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
    if (name == NULL || numBytes < 0 || (data == NULL && numBytes > 0))
        return B_BAD_VALUE;
    if (type == B_ANY_TYPE)
        return B_BAD_TYPE;
    const char* bytes = static_cast<const char*>(data);
    size_t size = static_cast<size_t>(numBytes);
    // Lengths beyond 32 bits can't be flattened, so they are refused before the bytes are examined
    // or copied.
    if (size > UINT32_MAX)
        return B_BAD_VALUE;
    const std::string* old;
    // The value found isn't used; the lookup makes a missing name, wrong type or bad index come
    // out as such, before the new bytes are checked. replaceValue searches again and adds the test
    // for a fixed-size field.
    status_t status = findValue(name, type, index, &old);
    if (status != B_OK)
        return status;
    if (!isValidValue(type, bytes, size, 1))
        return B_BAD_VALUE;
    return replaceValue(name, type, index, std::string(bytes, size));
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data,
                               ssize_t numBytes) {
    return ReplaceData(name, type, 0, data, numBytes);
}

// A NULL name, wrong type or bad index simply gives false.
bool BMessage::HasData(const char* name, type_code type, int32 index) const {
    const std::string* found;
    return findValue(name, type, index, &found) == B_OK;
}

// The typed accessors of the types stored as their own bytes.
#define FIXED_SIZE_ACCESSORS(Name, Type, typeCode)                                                 \
    status_t BMessage::Add##Name(const char* name, Type value) {                                   \
        return addValue(name, typeCode, true, bytesOf(value));                                     \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const {              \
        return findFixed(name, typeCode, index, value, sizeof(Type));                              \
    }                                                                                              \
    status_t BMessage::Find##Name(const char* name, Type* value) const {                           \
        return Find##Name(name, 0, value);                                                         \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, int32 index, Type value) {                  \
        return replaceValue(name, typeCode, index, bytesOf(value));                                \
    }                                                                                              \
    status_t BMessage::Replace##Name(const char* name, Type value) {                               \
        return Replace##Name(name, 0, value);                                                      \
    }                                                                                              \
    bool BMessage::Has##Name(const char* name, int32 index) const {                                \
        return HasData(name, typeCode, index);                                                     \
    }

// Each line defines six methods. It suits only types whose memory is exactly the stored form and
// for which any bit pattern is a value, as the bytes are stored without isValidValue. The C++ type
// must have the size fixedSizeOf gives for the code, or Find would fail with B_BAD_DATA for values
// read by Unflatten.
FIXED_SIZE_ACCESSORS(Int8, int8, B_INT8_TYPE)
FIXED_SIZE_ACCESSORS(Int16, int16, B_INT16_TYPE)
FIXED_SIZE_ACCESSORS(Int32, int32, B_INT32_TYPE)
FIXED_SIZE_ACCESSORS(Int64, int64, B_INT64_TYPE)
FIXED_SIZE_ACCESSORS(Float, float, B_FLOAT_TYPE)
FIXED_SIZE_ACCESSORS(Double, double, B_DOUBLE_TYPE)
FIXED_SIZE_ACCESSORS(Point, BPoint, B_POINT_TYPE)
FIXED_SIZE_ACCESSORS(Rect, BRect, B_RECT_TYPE)

#undef FIXED_SIZE_ACCESSORS

status_t BMessage::AddBool(const char* name, bool value) {
    // The byte is built from the value because the language doesn't fix the size or the bits of a
    // bool, while the stored form is one byte of 0 or 1.
    return addValue(name, B_BOOL_TYPE, true, std::string(1, value ? 1 : 0));
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
    // The byte is read into an integer and converted, so the bool is never written as raw memory.
    uint8 byte;
    if (value == NULL)
        return B_BAD_VALUE;
    status_t status = findFixed(name, B_BOOL_TYPE, index, &byte, 1);
    if (status == B_OK)
        *value = byte != 0;
    return status;
}

status_t BMessage::FindBool(const char* name, bool* value) const {
    return FindBool(name, 0, value);
}

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value) {
    return replaceValue(name, B_BOOL_TYPE, index, std::string(1, value ? 1 : 0));
}

status_t BMessage::ReplaceBool(const char* name, bool value) {
    return ReplaceBool(name, 0, value);
}

bool BMessage::HasBool(const char* name, int32 index) const {
    return HasData(name, B_BOOL_TYPE, index);
}

status_t BMessage::AddString(const char* name, const char* string) {
    if (string == NULL)
        return B_BAD_VALUE;
    // The NUL is stored as part of the value: "abc" takes 4 bytes and "" takes 1. isValidValue,
    // FindString and printValue count on it.
    return addValue(name, B_STRING_TYPE, false, std::string(string, strlen(string) + 1));
}

// The string handed out is the message's own storage, so it must not be freed and must be copied
// if it is to outlive a change to the message.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const {
    if (string == NULL)
        return B_BAD_VALUE;
    const std::string* found;
    status_t status = findValue(name, B_STRING_TYPE, index, &found);
    if (status == B_OK)
        *string = found->data();
    return status;
}

status_t BMessage::FindString(const char* name, const char** string) const {
    return FindString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string) {
    if (string == NULL)
        return B_BAD_VALUE;
    // A string field isn't fixed-size, so the new string may be longer or shorter than the old
    // one.
    return replaceValue(name, B_STRING_TYPE, index, std::string(string, strlen(string) + 1));
}

status_t BMessage::ReplaceString(const char* name, const char* string) {
    return ReplaceString(name, 0, string);
}

bool BMessage::HasString(const char* name, int32 index) const {
    return HasData(name, B_STRING_TYPE, index);
}

status_t BMessage::AddPointer(const char* name, const void* pointer) {
    // Going through 64 bits gives 32-bit and 64-bit programs the same form. Only the address is
    // stored: the message neither owns the object nor keeps it alive.
    uint64 bits = reinterpret_cast<uintptr_t>(pointer);
    return addValue(name, B_POINTER_TYPE, true, bytesOf(bits));
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const {
    uint64 bits;
    if (pointer == NULL)
        return B_BAD_VALUE;
    status_t status = findFixed(name, B_POINTER_TYPE, index, &bits, sizeof(bits));
    // The narrowing to uintptr_t undoes the widening done by AddPointer. The output is written
    // only on success.
    if (status == B_OK)
        *pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
    return status;
}

status_t BMessage::FindPointer(const char* name, void** pointer) const {
    return FindPointer(name, 0, pointer);
}

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer) {
    uint64 bits = reinterpret_cast<uintptr_t>(pointer);
    return replaceValue(name, B_POINTER_TYPE, index, bytesOf(bits));
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer) {
    return ReplacePointer(name, 0, pointer);
}

bool BMessage::HasPointer(const char* name, int32 index) const {
    return HasData(name, B_POINTER_TYPE, index);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref) {
    if (ref == NULL)
        return B_BAD_VALUE;
    // Marked as not fixed-size because the length depends on the name, so refs with different
    // names fit in one field.
    return addValue(name, B_REF_TYPE, false, encodeRef(*ref));
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const {
    if (ref == NULL)
        return B_BAD_VALUE;
    const std::string* found;
    status_t status = findValue(name, B_REF_TYPE, index, &found);
    if (status != B_OK)
        return status;
    // The two numbers are read without further tests below, so there must be 16 bytes for them.
    if (found->size() < kRefHeaderSize)
        return B_BAD_DATA;
    uint64 numbers[2];
    memcpy(numbers, found->data(), sizeof(numbers));
    ref->device = static_cast<dev_t>(numbers[0]);
    ref->directory = static_cast<ino_t>(numbers[1]);
    // A value of just 16 bytes gives set_name a NULL, the counterpart of encodeRef leaving the
    // name out. The status of set_name becomes the result.
    return ref->set_name(found->size() > kRefHeaderSize ? found->data() + kRefHeaderSize : NULL);
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const {
    return FindRef(name, 0, ref);
}

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref) {
    if (ref == NULL)
        return B_BAD_VALUE;
    return replaceValue(name, B_REF_TYPE, index, encodeRef(*ref));
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref) {
    return ReplaceRef(name, 0, ref);
}

bool BMessage::HasRef(const char* name, int32 index) const {
    return HasData(name, B_REF_TYPE, index);
}

status_t BMessage::AddNodeRef(const char* name, const node_ref* ref) {
    if (ref == NULL)
        return B_BAD_VALUE;
    // A node_ref has no name, only two 8-byte numbers, so unlike an entry_ref it can be stored as
    // it lies in memory and counts as fixed-size.
    return addValue(name, B_NODE_REF_TYPE, true, bytesOf(*ref));
}

status_t BMessage::FindNodeRef(const char* name, int32 index, node_ref* ref) const {
    // A NULL ref is caught by findFixed.
    return findFixed(name, B_NODE_REF_TYPE, index, ref, sizeof(node_ref));
}

status_t BMessage::FindNodeRef(const char* name, node_ref* ref) const {
    return FindNodeRef(name, 0, ref);
}

status_t BMessage::ReplaceNodeRef(const char* name, int32 index, const node_ref* ref) {
    if (ref == NULL)
        return B_BAD_VALUE;
    return replaceValue(name, B_NODE_REF_TYPE, index, bytesOf(*ref));
}

status_t BMessage::ReplaceNodeRef(const char* name, const node_ref* ref) {
    return ReplaceNodeRef(name, 0, ref);
}

bool BMessage::HasNodeRef(const char* name, int32 index) const {
    return HasData(name, B_NODE_REF_TYPE, index);
}

// Turns a message into a value that can be stored. The result is a snapshot: later changes to the
// nested message don't reach the one that holds it.
status_t BMessage::flattenNested(const BMessage* message, std::string* bytes) const {
    if (message == NULL)
        return B_BAD_VALUE;
    // Asked before flattening, so a message too large for a 32-bit length is refused without first
    // allocating its bytes.
    if (message->FlattenedSize() > static_cast<ssize_t>(UINT32_MAX))
        return B_BAD_VALUE;
    status_t status = message->Flatten(bytes);
    if (status != B_OK)
        return status;
    // Checks that the message, one level down, stays within kMaxNestingDepth.
    if (!isValidValue(B_MESSAGE_TYPE, bytes->data(), bytes->size(), 1))
        return B_BAD_VALUE;
    return B_OK;
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
    // Tested here although addValue tests it again, which saves flattening the message for
    // nothing.
    if (name == NULL)
        return B_BAD_VALUE;
    std::string bytes;
    status_t status = flattenNested(message, &bytes);
    if (status != B_OK)
        return status;
    // The bytes are complete before any field is touched, so a message can be added to itself and
    // then contains its former state.
    return addValue(name, B_MESSAGE_TYPE, false, std::move(bytes));
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
    if (message == NULL)
        return B_BAD_VALUE;
    const std::string* found;
    status_t status = findValue(name, B_MESSAGE_TYPE, index, &found);
    if (status != B_OK)
        return status;
    // Each call builds a new message from the bytes, so changing the result doesn't change what is
    // stored; ReplaceMessage has to put it back. The depth starts at 1 again for the message read.
    return message->Unflatten(found->data(), static_cast<ssize_t>(found->size()));
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const {
    return FindMessage(name, 0, message);
}

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message) {
    if (name == NULL)
        return B_BAD_VALUE;
    std::string bytes;
    status_t status = flattenNested(message, &bytes);
    if (status != B_OK)
        return status;
    return replaceValue(name, B_MESSAGE_TYPE, index, std::move(bytes));
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) {
    return ReplaceMessage(name, 0, message);
}

bool BMessage::HasMessage(const char* name, int32 index) const {
    return HasData(name, B_MESSAGE_TYPE, index);
}

void BMessage::PrintToStream() const {
    printTo(stderr, 0);
    // printTo ends without a newline because a nested message continues the line of the value it
    // belongs to, so the final one is added here.
    fputc('\n', stderr);
}

// The opening line isn't indented, since a nested message starts right after the "= " of its
// value. The indent applies to the lines inside, plus 4, and to the closing brace.
void BMessage::printTo(FILE* stream, int indent) const {
    fputs("BMessage(", stream);
    printTypeCode(stream, what);
    fputs(") {\n", stream);
    int inner = indent + kPrintIndent;
    if (dropped) {
        // The %*s with an empty string prints as many spaces as inner says.
        fprintf(stream, "%*sdropped at (%g, %g), offset (%g, %g)\n", inner, "", dropPoint.x,
                dropPoint.y, dropOffset.x, dropOffset.y);
    }
    // One line per value: name, type and index, then the value as its type reads.
    for (const Field& field : fields) {
        for (size_t i = 0; i < field.values.size(); i++) {
            fprintf(stream, "%*s%s ", inner, "", field.name.c_str());
            printTypeCode(stream, field.type);
            fprintf(stream, "[%zu] = ", i);
            // Passing inner makes a nested message line up with its value: the fields of the
            // outermost message stand at 4 spaces, those of a message within it at 8, and the
            // inner closing brace at 4.
            printValue(stream, field.type, field.values[i], inner);
            fputc('\n', stream);
        }
    }
    fprintf(stream, "%*s}", indent, "");
}

void BMessage::printValue(FILE* stream, type_code type, const std::string& value, int indent) {
    // Every value was checked when added, so its size fits its type.
    const char* data = value.data();
    switch (type) {
    case B_BOOL_TYPE:
        fputs(data[0] != 0 ? "true" : "false", stream);
        break;
    case B_INT8_TYPE:
        // The cast to int8 comes first because plain char is unsigned on some platforms, where the
        // byte 0xff would print as 255 instead of -1.
        fprintf(stream, "%d", static_cast<int>(static_cast<int8>(data[0])));
        break;
    case B_INT16_TYPE:
        fprintf(stream, "%d", static_cast<int>(copiedValue<int16>(data)));
        break;
    case B_INT32_TYPE:
        fprintf(stream, "%" PRId32, copiedValue<int32>(data));
        break;
    case B_INT64_TYPE:
        fprintf(stream, "%" PRId64, copiedValue<int64>(data));
        break;
    case B_FLOAT_TYPE:
        fprintf(stream, "%g", static_cast<double>(copiedValue<float>(data)));
        break;
    case B_DOUBLE_TYPE:
        fprintf(stream, "%g", copiedValue<double>(data));
        break;
    case B_POINTER_TYPE:
        fprintf(stream, "0x%" PRIx64, copiedValue<uint64>(data));
        break;
    case B_POINT_TYPE: {
        BPoint point = copiedValue<BPoint>(data);
        fprintf(stream, "(%g, %g)", point.x, point.y);
        break;
    }
    case B_RECT_TYPE: {
        BRect rect = copiedValue<BRect>(data);
        fprintf(stream, "(%g, %g, %g, %g)", rect.left, rect.top, rect.right, rect.bottom);
        break;
    }
    case B_NODE_REF_TYPE: {
        node_ref ref = copiedValue<node_ref>(data);
        fprintf(stream, "node_ref(%" PRIu64 ", %" PRIu64 ")", static_cast<uint64>(ref.device),
                static_cast<uint64>(ref.node));
        break;
    }
    case B_REF_TYPE:
        printRef(stream, value);
        break;
    case B_STRING_TYPE:
        // The stored NUL is left out; a valid string has at least that one byte, so the size can't
        // wrap below zero.
        printQuoted(stream, data, value.size() - 1);
        break;
    case B_MESSAGE_TYPE: {
        // Nested messages exist only in flattened form, so one has to be read back before it can
        // be printed. This recursion is bounded by the depth checked when the value was stored.
        BMessage nested;
        if (nested.Unflatten(data, static_cast<ssize_t>(value.size())) == B_OK)
            nested.printTo(stream, indent);
        else
            fputs("(unreadable message)", stream);
        break;
    }
    default:
        printBytes(stream, value);
        break;
    }
}

// Must match Flatten byte for byte. An undropped message with one int32 named "id" takes 16 + 4
// for the header and field count, 13 + 2 for the field and its name, and 4 + 4 for the value, 43
// in all.
ssize_t BMessage::FlattenedSize() const {
    size_t size = kHeaderSize + (dropped ? kDropSize : 0) + kFieldCountSize;
    for (const Field& field : fields) {
        size += kSmallestField + field.name.size();
        for (const std::string& value : field.values)
            size += kSmallestValue + value.size();
    }
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
    // This is the only bounds check of the writing. A larger buffer is accepted and its rest left
    // untouched, so the length to pass on is FlattenedSize, not the buffer's size.
    if (buffer == NULL || size < FlattenedSize())
        return B_BAD_VALUE;
    Writer out(buffer);
    out.writeBytes(kMagic, sizeof(kMagic));
    out.writeUint32(kVersion);
    out.writeUint32(what);
    out.writeUint32(dropped ? kDroppedFlag : 0);
    if (dropped) {
        out.writeFloat(dropPoint.x);
        out.writeFloat(dropPoint.y);
        out.writeFloat(dropOffset.x);
        out.writeFloat(dropOffset.y);
    }
    // Fields go out in the order they were added and values in index order, so both survive a
    // round trip.
    out.writeUint32(static_cast<uint32>(fields.size()));
    for (const Field& field : fields) {
        out.writeUint32(field.type);
        out.writeUint8(field.fixedSize ? kFixedSizeFlag : 0);
        out.writeUint32(static_cast<uint32>(field.name.size()));
        out.writeBytes(field.name.data(), field.name.size());
        out.writeUint32(static_cast<uint32>(field.values.size()));
        for (const std::string& value : field.values) {
            out.writeUint32(static_cast<uint32>(value.size()));
            if constexpr (std::endian::native == std::endian::little) {
                out.writeBytes(value.data(), value.size());
            } else {
                // The message is const and keeps its values in host order, so a copy is swapped
                // instead of the value itself.
                std::string swapped = value;
                swapToOrFromLittleEndian(field.type, swapped.data(), swapped.size());
                out.writeBytes(swapped.data(), swapped.size());
            }
        }
    }
    return B_OK;
}

status_t BMessage::Flatten(std::string* buffer) const {
    if (buffer == NULL)
        return B_BAD_VALUE;
    // Resizing to the exact length replaces what the string held and meets the size check of the
    // other Flatten.
    buffer->resize(static_cast<size_t>(FlattenedSize()));
    return Flatten(buffer->data(), static_cast<ssize_t>(buffer->size()));
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size) {
    if (buffer == NULL || size < 0)
        return B_BAD_VALUE;
    // Everything is read into a temporary first, so input that fails halfway leaves this message
    // as it was. It also allows the bytes to lie in one of this message's own values, because they
    // are no longer needed when the fields are swapped.
    BMessage read;
    status_t status = parse(buffer, static_cast<size_t>(size), 1, &read);
    if (status != B_OK)
        return status;
    what = read.what;
    // Swapping moves the parsed fields in without copying; the old ones are freed with the
    // temporary.
    fields.swap(read.fields);
    dropped = read.dropped;
    dropPoint = read.dropPoint;
    dropOffset = read.dropOffset;
    return B_OK;
}

// Both the reader and the checker of flattened messages: with a NULL into it stores nothing, which
// is how isValidValue checks nested ones. After a failure into may be partly filled, so callers
// hand in a message they can throw away.
status_t BMessage::parse(const char* data, size_t size, int32 level, BMessage* into) {
    // Comes before any reading, so input nested too deeply ends the recursion at once.
    if (level > kMaxNestingDepth)
        return B_BAD_DATA;
    Reader in(data, size);
    MessageHeader header;
    if (!readMessageHeader(in, &header))
        return B_BAD_DATA;

    // Holds views into the input, not copies, which works because data outlives this call. The
    // reservations rest on the count that readMessageHeader compared with the bytes left.
    std::unordered_set<std::string_view> names;
    names.reserve(header.fieldCount);
    if (into != NULL)
        into->fields.reserve(header.fieldCount);
    for (uint32 f = 0; f < header.fieldCount; f++) {
        // The field's description, under a name no other field has.
        FieldHeader field;
        // insert reports whether the name is new. Two fields of one name are refused because
        // findField would return only the first.
        if (!readFieldHeader(in, &field) || !names.insert(field.name).second)
            return B_BAD_DATA;

        Field* stored = NULL;
        if (into != NULL) {
            // The pointer is used only until the next round of the loop adds another field, so it
            // can't go stale.
            stored = &into->fields.emplace_back();
            stored->name.assign(field.name);
            stored->type = field.type;
            stored->fixedSize = field.fixedSize;
            // The count has been checked by readFieldHeader against the bytes left, at least 4 for
            // each value.
            stored->values.reserve(field.valueCount);
        }
        // Its values: all of one length in a fixed-size field, each valid for the type.
        uint32 firstLength = 0;
        for (uint32 v = 0; v < field.valueCount; v++) {
            uint32 length;
            const char* value;
            if (!in.readUint32(&length) || !in.readBytes(length, &value))
                return B_BAD_DATA;
            // The first value sets the length: in a fixed-size field, lengths of 12, 12 and 8 fail
            // at the third. Known types are held to their own size by isValidValue as well.
            if (v == 0)
                firstLength = length;
            else if (field.fixedSize && length != firstLength)
                return B_BAD_DATA;
            // Runs before the swap to host order, which is fine as it looks only at lengths,
            // single bytes and nested messages, and those stay little-endian. The level passed is
            // that of this message; isValidValue adds the 1 for a nested one.
            if (!isValidValue(field.type, value, length, level))
                return B_BAD_DATA;
            if (stored != NULL) {
                std::string& bytes = stored->values.emplace_back(value, length);
                swapToOrFromLittleEndian(field.type, bytes.data(), bytes.size());
            }
        }
    }
    // Nothing may follow the last field.
    if (in.remaining() != 0)
        return B_BAD_DATA;
    // Reached only when the whole input has been accepted. The points have a meaning only if the
    // drop flag was set.
    if (into != NULL) {
        into->what = header.what;
        into->dropped = (header.flags & kDroppedFlag) != 0;
        into->dropPoint = header.dropPoint;
        into->dropOffset = header.dropOffset;
    }
    return B_OK;
}
