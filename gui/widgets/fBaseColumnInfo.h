// The library's column info, with nothing of its own. Description files make it as
// "BaseColumnInfo" (without a name); it has no script methods.
#pragma once

#include "fBaseContainer.h"
#include "fColumnInfo.h"

class fBaseContainer::fBaseColumnInfo : public fDataContainer::fColumnInfo {
public:
    explicit fBaseColumnInfo(const char* name);
    explicit fBaseColumnInfo(fClassInfoDummy1);
    explicit fBaseColumnInfo(fClassInfoDummy2 tag);
    ~fBaseColumnInfo() override;

    VORN_ABSTRACT_CLASS_INFO(fBaseColumnInfo, fDataContainer::fColumnInfo)
    // One without a name.
    fClassInfo* createInstance() const override;
};
