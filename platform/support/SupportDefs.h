// Fixed-width types and atomic helpers shared by every kit and program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "Errors.h"

// Names the integer types by width and wraps the compiler's __atomic builtins for use on plain
// integers. The helpers that modify a value return what it held before, in one indivisible step. A
// variable shared this way should be accessed through them everywhere, since a plain concurrent
// access would be a data race.
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;

// Returns the previous value; sequentially consistent.
inline int32 atomic_add(int32* value, int32 addValue) {
    return __atomic_fetch_add(value, addValue, __ATOMIC_SEQ_CST);
}
inline int32 atomic_and(int32* value, int32 andValue) {
    return __atomic_fetch_and(value, andValue, __ATOMIC_SEQ_CST);
}
inline int32 atomic_or(int32* value, int32 orValue) {
    return __atomic_fetch_or(value, orValue, __ATOMIC_SEQ_CST);
}
inline int32 atomic_get(int32* value) {
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}
inline int32 atomic_set(int32* value, int32 newValue) {
    // An exchange, not a plain store: if two threads both set 1 over 0, just one gets 0 back.
    return __atomic_exchange_n(value, newValue, __ATOMIC_SEQ_CST);
}
inline int64 atomic_add64(int64* value, int64 addValue) {
    return __atomic_fetch_add(value, addValue, __ATOMIC_SEQ_CST);
}
inline int64 atomic_get64(int64* value) {
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}
