// The result of a script method.
#include "fReturnValue.h"

#include <cstring>

// Keeps a scalar as raw bytes beside a valid flag. Constructors and assignments write through
// store, which also sets the flag; conversions read the bytes back without looking at it.
fReturnValue::fReturnValue() : value{}, valid(false) {}

template <class T> void fReturnValue::store(T stored) {
    // Stops the build for a type wider than the buffer, which the copy below would overrun.
    static_assert(sizeof(T) <= kValueSize);
    // Clears what an earlier, wider value left behind, so a wider read after a narrow store sees
    // zeros in the remaining bytes.
    memset(value, 0, sizeof value);
    memcpy(value, &stored, sizeof stored);
    valid = true;
}

template <class T> T fReturnValue::read() const {
    static_assert(sizeof(T) <= kValueSize);
    T result;
    // The bytes are reinterpreted, not converted: a stored float 1.0 reads as the int 1065353216
    // where both have four bytes and floats are IEEE. Copying avoids the alignment and aliasing
    // rules a pointer cast would break.
    memcpy(&result, value, sizeof result);
    return result;
}

// One constructor, assignment and conversion per type, all through store and read.
#define VORN_RETURN_VALUE_TYPE(Type)                                                               \
    fReturnValue::fReturnValue(Type stored) : value{}, valid(false) {                              \
        store(stored);                                                                             \
    }                                                                                              \
    fReturnValue& fReturnValue::operator=(Type stored) {                                           \
        store(stored);                                                                             \
        return *this;                                                                              \
    }                                                                                              \
    fReturnValue::operator Type() const {                                                          \
        return read<Type>();                                                                       \
    }

// For char* only the pointer is stored, so the text must outlive the result's use.
VORN_RETURN_VALUE_TYPE(int)
VORN_RETURN_VALUE_TYPE(unsigned int)
VORN_RETURN_VALUE_TYPE(signed char)
VORN_RETURN_VALUE_TYPE(unsigned char)
VORN_RETURN_VALUE_TYPE(short)
VORN_RETURN_VALUE_TYPE(unsigned short)
VORN_RETURN_VALUE_TYPE(long)
VORN_RETURN_VALUE_TYPE(unsigned long)
VORN_RETURN_VALUE_TYPE(long long)
VORN_RETURN_VALUE_TYPE(unsigned long long)
VORN_RETURN_VALUE_TYPE(float)
VORN_RETURN_VALUE_TYPE(double)
VORN_RETURN_VALUE_TYPE(char*)

#undef VORN_RETURN_VALUE_TYPE

// A bool is read back from its byte as any non-zero value, so reading a bool after storing
// another type is defined.
fReturnValue::fReturnValue(bool stored) : value{}, valid(false) {
    store(stored);
}

fReturnValue& fReturnValue::operator=(bool stored) {
    store(stored);
    return *this;
}

fReturnValue::operator bool() const {
    // Only the first byte counts: on a little-endian machine a stored int 1 reads true and 256
    // reads false.
    return value[0] != 0;
}

void fReturnValue::setValid(bool isValid) {
    // The stored bytes stay as they are. Script dispatch uses this to mark a call valid before its
    // operation runs, so an operation that stores nothing yields a valid zero.
    valid = isValid;
}

bool fReturnValue::getValid() const {
    return valid;
}
