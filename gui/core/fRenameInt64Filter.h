// A message filter that moves the first int64 value of one field to another (see
// fRenameFilter.h). Description files create it as "RenameInt64Filter".
#pragma once

#include "fRenameFilter.h"

class fRenameInt64Filter : public fRenameFilter {
public:
    fRenameInt64Filter();
    fRenameInt64Filter(const char* from, const char* to);
    explicit fRenameInt64Filter(fClassInfoDummy1);
    explicit fRenameInt64Filter(fClassInfoDummy2);
    ~fRenameInt64Filter() override;

    VORN_CLASS_INFO(fRenameInt64Filter, fRenameFilter)

    bool filterMessage(BMessage* message) override;
};
