// A growing in-memory buffer with a position.
#include "BMallocIO.h"

#include <cassert>
#include <cstring>
#include <new>
#include <stdexcept>

#include "Errors.h"

namespace {

// Far beyond any real use; keeps position + size arithmetic away from overflow.
constexpr off_t kMaxLength = off_t(1) << 40;

} // namespace

BMallocIO::BMallocIO() {}

BMallocIO::~BMallocIO() {}

// Makes fData hold at least length bytes and never shrinks it. fLength stays as it was, so callers
// move it themselves once this succeeds; on false the old content is still intact.
bool BMallocIO::grow(size_t length) {
    if (length <= fData.size())
        return true;
    // Rounds up by remainder, since adding fBlockSize - 1 first could wrap for a huge block size.
    // With blocks of 256, a length of 300 gives 2 blocks, 512 bytes.
    size_t blocks = length / fBlockSize + (length % fBlockSize != 0 ? 1 : 0);
    try {
        fData.resize(blocks * fBlockSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size) {
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    // The data holds at least the length, in whole blocks.
    assert(fLength <= fData.size());
    // Reading at or past the end yields 0 bytes, not an error. The test also keeps the subtraction
    // below from wrapping.
    if (static_cast<uint64>(position) >= fLength)
        return 0;
    size_t available = fLength - static_cast<size_t>(position);
    size_t count = size < available ? size : available;
    memcpy(buffer, fData.data() + position, count);
    return static_cast<ssize_t>(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size) {
    if (position < 0 || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    // Returns before the gap is filled, so an empty write past the end does not lengthen the
    // content.
    if (size == 0)
        return 0;
    if (position > kMaxLength || size > static_cast<size_t>(kMaxLength))
        return B_NO_MEMORY;
    size_t end = static_cast<size_t>(position) + size;
    if (!grow(end))
        return B_NO_MEMORY;
    // grow zeroes only the bytes it adds, while those left behind by an earlier cut keep their old
    // values. After a cut from 200 to 100 bytes, a write at 150 must clear 100 to 149 here.
    if (static_cast<size_t>(position) > fLength)
        memset(fData.data() + fLength, 0, static_cast<size_t>(position) - fLength);
    memcpy(fData.data() + position, buffer, size);
    if (end > fLength)
        fLength = end;
    return static_cast<ssize_t>(size);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode) {
    off_t target =
        seekTarget(position, seekMode, fPosition, static_cast<off_t>(fLength), kMaxLength);
    // A failed seek leaves the position where it was.
    if (target >= 0)
        fPosition = target;
    return target;
}

off_t BMallocIO::Position() const {
    return fPosition;
}

status_t BMallocIO::SetSize(off_t size) {
    if (size < 0 || size > kMaxLength)
        return B_BAD_VALUE;
    size_t length = static_cast<size_t>(size);
    if (!grow(length))
        return B_NO_MEMORY;
    if (length > fLength)
        memset(fData.data() + fLength, 0, length - fLength);
    // Cutting only moves the length: the memory stays reserved, and fPosition may now lie past the
    // end.
    fLength = length;
    return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    *size = static_cast<off_t>(fLength);
    return B_OK;
}

void BMallocIO::SetBlockSize(size_t blockSize) {
    // Applies from the next growth on. Zero becomes 1 because grow divides by this value.
    fBlockSize = blockSize > 0 ? blockSize : 1;
}

const void* BMallocIO::Buffer() const {
    return fLength > 0 ? fData.data() : nullptr;
}

size_t BMallocIO::BufferLength() const {
    return fLength;
}
