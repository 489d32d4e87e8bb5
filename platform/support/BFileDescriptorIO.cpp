// Positioned and sequential access over a file descriptor, retrying interrupted calls.
#include "BFileDescriptorIO.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Errors.h"

namespace {

// Turns errno into the kit's codes. Callers return the result where a byte count or offset would
// stand, and have to pass errno before another call can change it. Errors without a case of their
// own become B_IO_ERROR.
status_t statusOf(int error) {
    switch (error) {
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case EACCES:
    case EPERM:
        return B_PERMISSION_DENIED;
    case EEXIST:
        return B_FILE_EXISTS;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case ENOSPC:
        return B_DEVICE_FULL;
    case EROFS:
        return B_READ_ONLY_DEVICE;
    case ENAMETOOLONG:
        return B_NAME_TOO_LONG;
    case EMFILE:
    case ENFILE:
        return B_NO_MORE_FDS;
    case EINVAL:
        return B_BAD_VALUE;
    case ENOMEM:
        return B_NO_MEMORY;
    case EBADF:
        return B_FILE_ERROR;
    // Pipes and sockets have no position, so ReadAt, WriteAt, Seek and Position report
    // B_UNSUPPORTED on them while Read and Write still work.
    case ESPIPE:
        return B_UNSUPPORTED;
    default:
        return B_IO_ERROR;
    }
}

} // namespace

// Only the sign of fd is checked; a closed descriptor shows up at the first call. Without
// ownership the caller has to close it, and keep it open as long as this object is used.
BFileDescriptorIO::BFileDescriptorIO(int fd, bool ownsDescriptor)
    : fFd(fd), fOwnsDescriptor(ownsDescriptor), fStatus(fd >= 0 ? B_OK : B_FILE_ERROR) {}

// A null path leaves B_BAD_VALUE and no descriptor. mode matters only if the flags let open create
// the file.
BFileDescriptorIO::BFileDescriptorIO(const char* path, int openFlags, mode_t mode)
    : fFd(-1), fOwnsDescriptor(true), fStatus(B_BAD_VALUE) {
    if (path == nullptr)
        return;
    do {
        // O_CLOEXEC is added whatever the caller passes, so programs started later do not inherit
        // the descriptor.
        fFd = open(path, openFlags | O_CLOEXEC, mode);
    } while (fFd < 0 && errno == EINTR);
    fStatus = fFd >= 0 ? B_OK : statusOf(errno);
}

BFileDescriptorIO::~BFileDescriptorIO() {
    if (fOwnsDescriptor && fFd >= 0)
        close(fFd);
}

// Tells how construction went; later failures do not change it.
status_t BFileDescriptorIO::InitCheck() const {
    return fStatus;
}

// May return fewer bytes than asked for, and 0 at the end. Only an interrupted call is repeated.
ssize_t BFileDescriptorIO::Read(void* buffer, size_t size) {
    if (fFd < 0)
        return B_FILE_ERROR;
    ssize_t got;
    do {
        got = read(fFd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got >= 0 ? got : statusOf(errno);
}

// A short write is returned as it is, so the caller has to write the rest.
ssize_t BFileDescriptorIO::Write(const void* buffer, size_t size) {
    if (fFd < 0)
        return B_FILE_ERROR;
    ssize_t written;
    do {
        written = write(fFd, buffer, size);
    } while (written < 0 && errno == EINTR);
    return written >= 0 ? written : statusOf(errno);
}

// pread leaves the position used by Read, Write and Seek where it was.
ssize_t BFileDescriptorIO::ReadAt(off_t position, void* buffer, size_t size) {
    if (fFd < 0)
        return B_FILE_ERROR;
    if (position < 0)
        return B_BAD_VALUE;
    ssize_t got;
    do {
        got = pread(fFd, buffer, size, position);
    } while (got < 0 && errno == EINTR);
    return got >= 0 ? got : statusOf(errno);
}

ssize_t BFileDescriptorIO::WriteAt(off_t position, const void* buffer, size_t size) {
    if (fFd < 0)
        return B_FILE_ERROR;
    if (position < 0)
        return B_BAD_VALUE;
    ssize_t written;
    do {
        written = pwrite(fFd, buffer, size, position);
    } while (written < 0 && errno == EINTR);
    return written >= 0 ? written : statusOf(errno);
}

// Returns the new offset from the start. A target before the start fails in lseek with EINVAL,
// thus B_BAD_VALUE.
off_t BFileDescriptorIO::Seek(off_t position, uint32 seekMode) {
    if (fFd < 0)
        return B_FILE_ERROR;
    if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
        return B_BAD_VALUE;
    off_t result = lseek(fFd, position, static_cast<int>(seekMode));
    return result >= 0 ? result : statusOf(errno);
}

// Moving by 0 from the current position reports it without changing it.
off_t BFileDescriptorIO::Position() const {
    if (fFd < 0)
        return B_FILE_ERROR;
    off_t result = lseek(fFd, 0, SEEK_CUR);
    return result >= 0 ? result : statusOf(errno);
}

// Growing a file fills the new part with zeros, and the position stays put even when it ends up
// past the end.
status_t BFileDescriptorIO::SetSize(off_t size) {
    if (fFd < 0)
        return B_FILE_ERROR;
    if (size < 0)
        return B_BAD_VALUE;
    int result;
    do {
        result = ftruncate(fFd, size);
    } while (result < 0 && errno == EINTR);
    return result == 0 ? B_OK : statusOf(errno);
}

// On failure *size is left untouched.
status_t BFileDescriptorIO::GetSize(off_t* size) const {
    if (size == nullptr)
        return B_BAD_VALUE;
    if (fFd < 0)
        return B_FILE_ERROR;
    struct stat status;
    if (fstat(fFd, &status) != 0)
        return statusOf(errno);
    *size = status.st_size;
    return B_OK;
}
