// Limits, open modes, node flavours and attribute information shared by the storage classes.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include "SupportDefs.h"

// Buffer sizes, each counting the terminating NUL: a leaf name, a path, an attribute name.
#define B_FILE_NAME_LENGTH 256
#define B_PATH_NAME_LENGTH 1024
#define B_ATTR_NAME_LENGTH 256
#define B_MIME_TYPE_LENGTH (B_ATTR_NAME_LENGTH - 15)

// Open modes of BFile: the host's own open flags, so they combine and pass through unchanged.
enum : uint32 {
    B_READ_ONLY = O_RDONLY,
    B_WRITE_ONLY = O_WRONLY,
    B_READ_WRITE = O_RDWR,
    B_ACCESS_MODE = O_ACCMODE,
    B_CREATE_FILE = O_CREAT,
    B_ERASE_FILE = O_TRUNC,
    B_FAIL_IF_EXISTS = O_EXCL,
    B_OPEN_AT_END = O_APPEND,
};

// Node flavours, for BDirectory::Contains.
enum node_flavor {
    B_FILE_NODE = 0x01,
    B_SYMLINK_NODE = 0x02,
    B_DIRECTORY_NODE = 0x04,
    B_ANY_NODE = 0x07,
};

struct attr_info {
    uint32 type;
    off_t size;
};
