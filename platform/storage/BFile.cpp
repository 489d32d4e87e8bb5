// BFile: a descriptor opened with the host's own open flags, read and written in place as a
// positioned stream.
#include "BFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BDirectory.h"
#include "BEntry.h"
#include "StorageSupport.h"

// Opens a regular file, hands the descriptor to BNode through adopt, and remembers the open mode
// for the access tests. Each SetTo first closes what was open, then stores the result of openFile
// in the status, which the stream methods check before touching the descriptor. Reads, writes and
// seeks are single host calls without buffering, so they may move fewer bytes than asked. Read,
// Write and Seek share the descriptor's position; ReadAt and WriteAt take their own.
BFile::BFile() : mode(0) {}

BFile::BFile(const char* path, uint32 openMode) : mode(0) {
    SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode) : mode(0) {
    SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode) : mode(0) {
    SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) : mode(0) {
    SetTo(dir, path, openMode);
}

// The descriptor is closed by BNode's destructor, which runs after this one.
BFile::~BFile() {}

status_t BFile::openFile(const std::string& path, uint32 openMode) {
    // The mode goes to the host unchanged, so the B_ flags must have the values of the host's open
    // flags. The permissions 0666 matter only when a file is created, and the umask reduces them.
    int fd = open(path.c_str(), static_cast<int>(openMode) | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return storage::statusFromErrno(errno);
    struct stat st;
    // The host lets a folder be opened for reading, so folders have to be turned away after the
    // open.
    status_t result = fstat(fd, &st) != 0   ? storage::statusFromErrno(errno)
                      : S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY
                                            : B_OK;
    if (result != B_OK) {
        close(fd);
        return result;
    }
    // From here adopt owns the descriptor and closes it itself on failure; closing it here as well
    // would hit a number that may be in use again.
    result = adopt(fd, false);
    if (result == B_OK)
        mode = openMode;
    return result;
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
    Unset();
    if (path == NULL || path[0] == '\0')
        return status = B_BAD_VALUE;
    return status = openFile(storage::hostPath(path), openMode);
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
    Unset();
    std::string path;
    status_t result = storage::pathOfRef(ref, &path);
    if (result != B_OK)
        return status = result;
    // openFile follows a link at the ref, where BNode's own SetTo would hold the link itself.
    return status = openFile(path, openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
    Unset();
    if (entry == NULL)
        return status = B_BAD_VALUE;
    if (entry->InitCheck() != B_OK)
        return status = entry->InitCheck();
    // The entry need not exist: with B_CREATE_FILE in the mode this creates it.
    return status = openFile(entry->path, openMode);
}

status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode) {
    Unset();
    // An empty path is an error here, although BEntry takes it as the folder itself.
    if (dir == NULL || path == NULL || path[0] == '\0')
        return status = B_BAD_VALUE;
    if (dir->InitCheck() != B_OK)
        return status = dir->InitCheck();
    if (path[0] == '/')
        return SetTo(path, openMode);
    return status = openFile(storage::joinPath(dir->directoryPath, path), openMode);
}

void BFile::Unset() {
    BNode::Unset();
    mode = 0;
}

bool BFile::IsReadable() const {
    // The access mode is a value within the mask, not a set of separate bits. Read-only is 0 on
    // the host, the same as an unset mode, so the status must be tested too.
    uint32 access = mode & B_ACCESS_MODE;
    return status == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const {
    uint32 access = mode & B_ACCESS_MODE;
    return status == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

ssize_t BFile::Read(void* buffer, size_t size) {
    if (status != B_OK)
        return status;
    // A result of 0 for a nonzero size means the end of the file, not an error.
    ssize_t result = read(descriptor(), buffer, size);
    return result >= 0 ? result : storage::statusFromErrno(errno);
}

ssize_t BFile::Write(const void* buffer, size_t size) {
    if (status != B_OK)
        return status;
    ssize_t result = write(descriptor(), buffer, size);
    return result >= 0 ? result : storage::statusFromErrno(errno);
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
    if (status != B_OK)
        return status;
    if (position < 0)
        return B_BAD_VALUE;
    // pread leaves the position used by Read and Seek where it was.
    ssize_t result = pread(descriptor(), buffer, size, position);
    return result >= 0 ? result : storage::statusFromErrno(errno);
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
    if (status != B_OK)
        return status;
    if (position < 0)
        return B_BAD_VALUE;
    ssize_t result = pwrite(descriptor(), buffer, size, position);
    return result >= 0 ? result : storage::statusFromErrno(errno);
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
    if (status != B_OK)
        return status;
    // The host knows more modes (holes and data); a stream has only these three.
    if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
        return B_BAD_VALUE;
    // In a file of 10 bytes, SEEK_END with -4 gives 6. A place beyond the end is allowed and does
    // not grow the file by itself.
    off_t result = lseek(descriptor(), position, static_cast<int>(seekMode));
    return result >= 0 ? result : storage::statusFromErrno(errno);
}

off_t BFile::Position() const {
    if (status != B_OK)
        return status;
    // Moving by zero from the current place reports the position without changing it.
    off_t result = lseek(descriptor(), 0, SEEK_CUR);
    return result >= 0 ? result : storage::statusFromErrno(errno);
}

status_t BFile::SetSize(off_t size) {
    if (status != B_OK)
        return status;
    if (size < 0)
        return B_BAD_VALUE;
    // Growing fills the new part with zero bytes. The position stays put, even when it now lies
    // beyond the end.
    return ftruncate(descriptor(), size) == 0 ? B_OK : storage::statusFromErrno(errno);
}

status_t BFile::GetSize(off_t* size) const {
    if (size == NULL)
        return B_BAD_VALUE;
    struct stat st;
    status_t result = GetStat(&st);
    if (result == B_OK)
        *size = st.st_size;
    return result;
}
