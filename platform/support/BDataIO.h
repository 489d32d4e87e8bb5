// A stream of bytes that can be read or written in order.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

class BDataIO {
public:
    BDataIO() = default;
    virtual ~BDataIO();

    BDataIO(const BDataIO&) = delete;
    BDataIO& operator=(const BDataIO&) = delete;

    // Bytes moved (0 for reading at the end), or an error. B_UNSUPPORTED unless overridden.
    virtual ssize_t Read(void* buffer, size_t size);
    virtual ssize_t Write(const void* buffer, size_t size);
};
