// A BPositionIO over an open file descriptor; independent of the Storage Kit.
#pragma once

#include <sys/types.h>

#include "BPositionIO.h"

class BFileDescriptorIO : public BPositionIO {
public:
    // Uses fd as it is; closes it at destruction when ownsDescriptor.
    explicit BFileDescriptorIO(int fd, bool ownsDescriptor = false);
    // Opens path with open(2) flags (O_CLOEXEC added) and owns the descriptor.
    BFileDescriptorIO(const char* path, int openFlags, mode_t mode = 0644);
    ~BFileDescriptorIO() override;

    // B_OK, or why the file did not open.
    status_t InitCheck() const;
    int FileDescriptor() const { return fFd; }

    // Read and Write use the descriptor's own offset, so pipes work too.
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    int fFd;
    bool fOwnsDescriptor;
    status_t fStatus;
};
