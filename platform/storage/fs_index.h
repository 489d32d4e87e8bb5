// Attribute indices of a volume: declared by name and type, listed, inspected and removed. The
// values of a declared name are indexed from its declaration on (those already stored
// included), so queries that test it find their nodes without looking at every node; queries
// on undeclared names give the same results, only slower.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <time.h>

#include "SupportDefs.h"

struct index_info {
    uint32 type;
    off_t size; // bytes of values stored under the index's name
    time_t modification_time;
    time_t creation_time;
    uid_t uid;
    gid_t gid;
};

// An open listing of a volume's indices (read with fs_read_index_dir, never with readdir).
struct fs_index_dir;

// B_FILE_EXISTS when the volume already has an index of that name; B_NAME_TOO_LONG past 255
// bytes; B_BAD_VALUE for a device that is not the boot volume.
status_t fs_create_index(dev_t device, const char* name, uint32 type, uint32 flags);
// B_ENTRY_NOT_FOUND when there is no such index.
status_t fs_remove_index(dev_t device, const char* name);
status_t fs_stat_index(dev_t device, const char* name, index_info* info);

// The names as they stand when the listing is opened, sorted; NULL on failure (errno set).
fs_index_dir* fs_open_index_dir(dev_t device);
// The next name in d_name, or NULL at the end. The entry lives until the next call.
struct dirent* fs_read_index_dir(fs_index_dir* dir);
void fs_rewind_index_dir(fs_index_dir* dir);
status_t fs_close_index_dir(fs_index_dir* dir);
