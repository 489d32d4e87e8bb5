// A regular file opened for reading and/or writing, with its attributes (BNode). Erasing or
// truncating the content keeps the attributes. As a BPositionIO it is a stream for anything
// that reads or writes one (the translators).
#pragma once

#include "BNode.h"
#include "BPositionIO.h"

class BDirectory;

class BFile : public BNode, public BPositionIO {
public:
    BFile();
    // openMode: B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, with B_CREATE_FILE, B_ERASE_FILE,
    // B_FAIL_IF_EXISTS and B_OPEN_AT_END as wanted. Links are followed.
    BFile(const char* path, uint32 openMode);
    BFile(const entry_ref* ref, uint32 openMode);
    BFile(const BEntry* entry, uint32 openMode);
    // path relative to the folder (or absolute).
    BFile(const BDirectory* dir, const char* path, uint32 openMode);
    ~BFile() override;

    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
    void Unset() override;

    bool IsReadable() const;
    bool IsWritable() const;

    // Bytes moved, or an error (the status of an unset file).
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
    ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;
    // seekMode SEEK_SET, SEEK_CUR or SEEK_END; the new position, or an error.
    off_t Seek(off_t position, uint32 seekMode) override;
    off_t Position() const override;
    status_t SetSize(off_t size) override;
    status_t GetSize(off_t* size) const override;

private:
    status_t openFile(const std::string& path, uint32 openMode);

    uint32 mode;
};
