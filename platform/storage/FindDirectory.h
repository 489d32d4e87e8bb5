// Where the standard folders are. Each lies in the boot volume unless the environment variable
// named after its constant (KESSALY_USER_SETTINGS_DIRECTORY for B_USER_SETTINGS_DIRECTORY, and
// so on) gives another path.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

class BPath;
class BVolume;

enum directory_which {
    B_BEOS_ADDONS_DIRECTORY = 1002,     // "/boot/system/add-ons"
    B_COMMON_ADDONS_DIRECTORY = 2002,   // "/boot/common/add-ons"
    B_COMMON_SETTINGS_DIRECTORY = 2010, // "/boot/system/settings"
    B_USER_DIRECTORY = 3000,            // "/boot/home"
    B_USER_CONFIG_DIRECTORY = 3001,     // "/boot/home/config"
    B_USER_ADDONS_DIRECTORY = 3002,     // "/boot/home/config/add-ons"
    B_USER_SETTINGS_DIRECTORY = 3006,   // "/boot/home/config/settings"
};

// The folder's host path. Nothing is created unless create is set (then every missing folder
// on the way). The volume, when given, must be the boot volume. B_BAD_VALUE for an unknown
// constant.
status_t find_directory(directory_which which, BPath* path, bool create = false,
                        BVolume* volume = NULL);
// The same into a buffer of length bytes (B_NAME_TOO_LONG when the path and its NUL do not
// fit); device is ignored, as there is only one volume.
status_t find_directory(directory_which which, dev_t device, bool create, char* path, int32 length);
