// A stream of bytes with a position that can be read and written anywhere.
#pragma once

#include <cstdio>

#include "BDataIO.h"

class BPositionIO : public BDataIO {
public:
    BPositionIO() = default;
    ~BPositionIO() override;

    // At the current position, which moves on by the bytes moved.
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;

    // Bytes moved, or an error; the position does not change.
    virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
    virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;

    // seekMode SEEK_SET, SEEK_CUR or SEEK_END; the new position, or an error (B_BAD_VALUE for
    // a position before the start or an unknown mode).
    virtual off_t Seek(off_t position, uint32 seekMode) = 0;
    virtual off_t Position() const = 0;

    // B_UNSUPPORTED unless overridden.
    virtual status_t SetSize(off_t size);
    // By seeking to the end and back unless overridden.
    virtual status_t GetSize(off_t* size) const;

protected:
    // For streams that keep their own position: where Seek goes from current in a stream of
    // end bytes, or B_BAD_VALUE for an unknown mode or a place before the start or beyond
    // limit.
    static off_t seekTarget(off_t position, uint32 seekMode, off_t current, off_t end, off_t limit);
};
