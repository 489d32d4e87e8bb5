// BVolume: the boot volume, named by its root folder's host device.
#include "BVolume.h"

#include <cstring>

#include "StorageSupport.h"

// Keeps a device number and a status that change together: the device is a real one only while the
// status is B_OK, and -1 otherwise. SetTo() looks up the current volume on each call, while the
// Knows methods and GetName() go by the stored status alone.
BVolume::BVolume() : device(static_cast<dev_t>(-1)), status(B_NO_INIT) {}

BVolume::BVolume(dev_t volumeDevice) : device(static_cast<dev_t>(-1)), status(B_NO_INIT) {
    SetTo(volumeDevice);
}

BVolume::~BVolume() {}

status_t BVolume::SetTo(dev_t volumeDevice) {
    // Resetting first means a failed call leaves the device at -1, not at the previous volume's.
    Unset();
    storage::Volume boot;
    status_t result = storage::currentVolume(&boot);
    if (result != B_OK)
        return status = result;
    if (!storage::sameDevice(volumeDevice, boot.device))
        return status = B_BAD_VALUE;
    device = boot.device;
    return status = B_OK;
}

void BVolume::Unset() {
    device = static_cast<dev_t>(-1);
    status = B_NO_INIT;
}

status_t BVolume::InitCheck() const {
    return status;
}

dev_t BVolume::Device() const {
    return device;
}

bool BVolume::KnowsQuery() const {
    return status == B_OK;
}

bool BVolume::KnowsAttr() const {
    return status == B_OK;
}

bool BVolume::KnowsMime() const {
    return status == B_OK;
}

status_t BVolume::GetName(char* name) const {
    if (name == NULL)
        return B_BAD_VALUE;
    if (status != B_OK)
        return status;
    strcpy(name, "boot");
    return B_OK;
}

bool BVolume::operator==(const BVolume& other) const {
    // Without B_OK only the status counts, so two B_NO_INIT objects are equal but B_NO_INIT and
    // B_BAD_VALUE differ.
    return status == other.status && (status != B_OK || device == other.device);
}

bool BVolume::operator!=(const BVolume& other) const {
    return !(*this == other);
}
