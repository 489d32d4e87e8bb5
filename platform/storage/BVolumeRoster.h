// Finds the volumes; there is one, the boot volume.
#pragma once

#include "SupportDefs.h"

class BVolume;

class BVolumeRoster {
public:
    BVolumeRoster();
    virtual ~BVolumeRoster();

    // Creates the root folder when there is none yet.
    status_t GetBootVolume(BVolume* volume);
};
