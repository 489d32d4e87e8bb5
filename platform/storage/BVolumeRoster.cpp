// BVolumeRoster: hands out the boot volume.
#include "BVolumeRoster.h"

#include "BVolume.h"
#include "StorageSupport.h"

// Looks up the current volume and passes its device to BVolume::SetTo(), which looks it up again
// and compares the two.
BVolumeRoster::BVolumeRoster() {}

BVolumeRoster::~BVolumeRoster() {}

status_t BVolumeRoster::GetBootVolume(BVolume* volume) {
    if (volume == NULL)
        return B_BAD_VALUE;
    storage::Volume boot;
    status_t result = storage::currentVolume(&boot);
    if (result != B_OK)
        return result;
    return volume->SetTo(boot.device);
}
