// The one volume of the kit: the boot volume, whose root folder holds "/boot" and which keeps
// attributes and answers queries.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

class BVolume {
public:
    BVolume();
    // Only the boot volume's device is a volume (B_BAD_VALUE otherwise).
    BVolume(dev_t device);
    BVolume(const BVolume& volume) = default;
    virtual ~BVolume();
    BVolume& operator=(const BVolume& volume) = default;

    status_t SetTo(dev_t device);
    void Unset();
    status_t InitCheck() const;

    dev_t Device() const;
    bool KnowsQuery() const;
    bool KnowsAttr() const;
    bool KnowsMime() const;
    // buffer holds B_FILE_NAME_LENGTH bytes: "boot".
    status_t GetName(char* name) const;

    bool operator==(const BVolume& volume) const;
    bool operator!=(const BVolume& volume) const;

private:
    dev_t device;
    status_t status;
};
