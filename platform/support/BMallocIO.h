// A BPositionIO over a growing buffer in memory.
#pragma once

#include <vector>

#include "BPositionIO.h"

class BMallocIO : public BPositionIO {
public:
    BMallocIO();
    ~BMallocIO() override;

    // Writing past the end grows the buffer, filling any gap with zero bytes. B_NO_MEMORY when
    // it cannot grow.
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    // The position may lie past the end.
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    // Cuts or grows (with zero bytes) the content.
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

    // The buffer grows in multiples of this many bytes (at least 1).
    void SetBlockSize(size_t blockSize);
    // Valid until the next change of size; NULL while empty.
    const void* Buffer() const;
    size_t BufferLength() const;

private:
    bool grow(size_t length);

    std::vector<uint8> fData; // fData.size() is the capacity reserved in blocks
    size_t fLength = 0;
    off_t fPosition = 0;
    size_t fBlockSize = 256;
};
