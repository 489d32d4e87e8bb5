// A message: a `what` code plus named fields, each holding one or more values of one type,
// that can be flattened to bytes and rebuilt from them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "BPoint.h"
#include "BRect.h"
#include "SupportDefs.h"
#include "TypeConstants.h"
#include "entry_ref.h"
#include "node_ref.h"

// A BMessage is not locked: share one between threads only under the caller's lock.
//
// Errors of every lookup: NULL name B_BAD_VALUE, no field of that name B_NAME_NOT_FOUND, a
// field of that name with another type B_BAD_TYPE, an index past the last value B_BAD_INDEX.
// An Add with a name already used by a field of another type is refused with B_BAD_TYPE.
class BMessage {
public:
    uint32 what;

    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    virtual ~BMessage();

    BMessage& operator=(const BMessage& other);

    // True for codes of the form '_' followed by three capitals, the system's own messages.
    bool IsSystem() const;

    // A message is dropped when the window code that delivers a drag and drop gives it a drop
    // point with setDropPoint() (our extension). DropPoint is in screen coordinates; offset is
    // where, inside the dragged image, the pointer held it. Both are BPoint() when not dropped.
    bool WasDropped() const;
    BPoint DropPoint(BPoint* offset = NULL) const;
    void setDropPoint(BPoint where, BPoint offset = BPoint());

    // Field information. GetInfo by index walks the fields of one type (B_ANY_TYPE: all) in
    // the order they were added; nameFound stays valid while that field exists.
    int32 CountNames(type_code type = B_ANY_TYPE) const;
    status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
                     int32* countFound = NULL) const;
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
    bool IsEmpty() const;

    // Removing the last value of a field removes the field. MakeEmpty keeps `what` and the
    // drop point.
    status_t RemoveName(const char* name);
    status_t RemoveData(const char* name, int32 index = 0);
    void MakeEmpty();

    // Raw data. For an unknown type, isFixedSize on the first Add makes every later value of
    // the field have the size of the first. The fixed sizes of the types below are enforced,
    // strings must end in their NUL, and B_MESSAGE_TYPE data must be a flattened message.
    // count is only a hint of how many values will follow. FindData's pointer stays valid
    // while the field is unchanged; B_ANY_TYPE finds a field of any type.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    bool HasData(const char* name, type_code type, int32 index = 0) const;

    status_t AddBool(const char* name, bool value);
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceBool(const char* name, bool value);
    bool HasBool(const char* name, int32 index = 0) const;

    status_t AddInt8(const char* name, int8 value);
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceInt8(const char* name, int8 value);
    bool HasInt8(const char* name, int32 index = 0) const;

    status_t AddInt16(const char* name, int16 value);
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceInt16(const char* name, int16 value);
    bool HasInt16(const char* name, int32 index = 0) const;

    status_t AddInt32(const char* name, int32 value);
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceInt32(const char* name, int32 value);
    bool HasInt32(const char* name, int32 index = 0) const;

    status_t AddInt64(const char* name, int64 value);
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceInt64(const char* name, int64 value);
    bool HasInt64(const char* name, int32 index = 0) const;

    status_t AddFloat(const char* name, float value);
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceFloat(const char* name, float value);
    bool HasFloat(const char* name, int32 index = 0) const;

    status_t AddDouble(const char* name, double value);
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplaceDouble(const char* name, double value);
    bool HasDouble(const char* name, int32 index = 0) const;

    // The string is copied; FindString's pointer stays valid while the field is unchanged.
    status_t AddString(const char* name, const char* string);
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, const char** string) const;
    status_t ReplaceString(const char* name, int32 index, const char* string);
    status_t ReplaceString(const char* name, const char* string);
    bool HasString(const char* name, int32 index = 0) const;

    // A pointer is kept as its bits, even through Flatten: the receiver of a flattened message
    // must never dereference a pointer it did not put there itself.
    status_t AddPointer(const char* name, const void* pointer);
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);
    status_t ReplacePointer(const char* name, const void* pointer);
    bool HasPointer(const char* name, int32 index = 0) const;

    status_t AddPoint(const char* name, BPoint point);
    status_t FindPoint(const char* name, int32 index, BPoint* point) const;
    status_t FindPoint(const char* name, BPoint* point) const;
    status_t ReplacePoint(const char* name, int32 index, BPoint point);
    status_t ReplacePoint(const char* name, BPoint point);
    bool HasPoint(const char* name, int32 index = 0) const;

    status_t AddRect(const char* name, BRect rect);
    status_t FindRect(const char* name, int32 index, BRect* rect) const;
    status_t FindRect(const char* name, BRect* rect) const;
    status_t ReplaceRect(const char* name, int32 index, BRect rect);
    status_t ReplaceRect(const char* name, BRect rect);
    bool HasRect(const char* name, int32 index = 0) const;

    // Type B_REF_TYPE. A ref with a NULL name comes back with a NULL name.
    status_t AddRef(const char* name, const entry_ref* ref);
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    bool HasRef(const char* name, int32 index = 0) const;

    // Type B_NODE_REF_TYPE.
    status_t AddNodeRef(const char* name, const node_ref* ref);
    status_t FindNodeRef(const char* name, int32 index, node_ref* ref) const;
    status_t FindNodeRef(const char* name, node_ref* ref) const;
    status_t ReplaceNodeRef(const char* name, int32 index, const node_ref* ref);
    status_t ReplaceNodeRef(const char* name, const node_ref* ref);
    bool HasNodeRef(const char* name, int32 index = 0) const;

    // The message is copied in. Messages nest at most kMaxNestingDepth levels, this one
    // included; an Add or Replace that would nest deeper gives B_BAD_VALUE.
    status_t AddMessage(const char* name, const BMessage* message);
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t FindMessage(const char* name, BMessage* message) const;
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);
    status_t ReplaceMessage(const char* name, const BMessage* message);
    bool HasMessage(const char* name, int32 index = 0) const;

    // Writes the what code and every field to standard error.
    void PrintToStream() const;

    // The flattened form is described in BMessage.cpp. Flatten gives B_BAD_VALUE when the
    // buffer is smaller than FlattenedSize(). Unflatten accepts exactly one whole message
    // filling size bytes; for anything else it gives B_BAD_DATA and leaves this message
    // unchanged. Every message Flatten writes, Unflatten accepts.
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Flatten(std::string* buffer) const;
    status_t Unflatten(const char* buffer, ssize_t size);

    static constexpr int32 kMaxNestingDepth = 64;

private:
    struct Field {
        std::string name;
        type_code type;
        bool fixedSize;
        // Host byte order, but nested messages are kept flattened. Never empty.
        std::vector<std::string> values;
    };

    const Field* findField(const char* name) const;
    Field* findField(const char* name);
    status_t findValue(const char* name, type_code type, int32 index,
                       const std::string** value) const;
    status_t addValue(const char* name, type_code type, bool fixedSize, std::string value);
    // field: the field of that name, looked up by the caller; NULL starts a new one at the end.
    status_t addValue(Field* field, const char* name, type_code type, bool fixedSize,
                      std::string value);
    status_t replaceValue(const char* name, type_code type, int32 index, std::string value);
    status_t findFixed(const char* name, type_code type, int32 index, void* value,
                       size_t size) const;
    status_t flattenNested(const BMessage* message, std::string* bytes) const;
    // printTo writes the message with its closing brace at indent; printValue one value of a
    // field whose fields sit at indent.
    void printTo(FILE* stream, int indent) const;
    static void printValue(FILE* stream, type_code type, const std::string& value, int indent);

    // Reads one flattened message nested at level (1: not nested); into == NULL only checks.
    static status_t parse(const char* data, size_t size, int32 level, BMessage* into);
    static bool isValidValue(type_code type, const char* data, size_t size, int32 level);

    std::vector<Field> fields; // in insertion order
    bool dropped;
    BPoint dropPoint;
    BPoint dropOffset;
};
