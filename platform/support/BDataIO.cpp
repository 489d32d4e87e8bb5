// Streams that support neither direction unless a subclass says otherwise.
#include "BDataIO.h"

#include "Errors.h"

BDataIO::~BDataIO() {}

ssize_t BDataIO::Read(void*, size_t) {
    return B_UNSUPPORTED;
}

ssize_t BDataIO::Write(const void*, size_t) {
    return B_UNSUPPORTED;
}
