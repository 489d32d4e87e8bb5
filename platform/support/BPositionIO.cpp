// Sequential reading and writing in terms of positioned access.
#include "BPositionIO.h"

#include <cstdio>

#include "Errors.h"

// Builds sequential access on the positioned calls that subclasses supply. Read and Write ask for
// Position, pass it to ReadAt or WriteAt, and then Seek past the bytes moved. These steps are
// separate calls without a lock, so threads sharing a stream must coordinate among themselves.
BPositionIO::~BPositionIO() {}

ssize_t BPositionIO::Read(void* buffer, size_t size) {
    off_t position = Position();
    if (position < 0)
        return static_cast<ssize_t>(position);
    ssize_t got = ReadAt(position, buffer, size);
    // A short transfer advances by what was really moved; an error or 0 leaves the position alone.
    if (got > 0)
        Seek(position + got, SEEK_SET);
    return got;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size) {
    off_t position = Position();
    if (position < 0)
        return static_cast<ssize_t>(position);
    ssize_t written = WriteAt(position, buffer, size);
    if (written > 0)
        Seek(position + written, SEEK_SET);
    return written;
}

status_t BPositionIO::SetSize(off_t) {
    return B_UNSUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    // Seeking changes nothing a caller can see once the position is restored.
    BPositionIO* self = const_cast<BPositionIO*>(this);
    off_t position = Position();
    off_t end = self->Seek(0, SEEK_END);
    // Restored before end is checked, so that a failed seek to the end takes the same way back.
    if (position >= 0)
        self->Seek(position, SEEK_SET);
    if (end < 0)
        return static_cast<status_t>(end);
    *size = end;
    return B_OK;
}

off_t BPositionIO::seekTarget(off_t position, uint32 seekMode, off_t current, off_t end,
                              off_t limit) {
    off_t base;
    switch (seekMode) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = current;
        break;
    case SEEK_END:
        base = end;
        break;
    default:
        return B_BAD_VALUE;
    }
    // Compares against the room on either side of base, so the sum is formed only once it is known
    // to fit. With base 10 and limit 100, offsets from -10 to 90 pass.
    if (position < -base || position > limit - base)
        return B_BAD_VALUE;
    return base + position;
}
