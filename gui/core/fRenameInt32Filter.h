// A message filter that moves the first int32 value of one field to another (see
// fRenameFilter.h). Description files create it as "RenameInt32Filter".
#pragma once

#include "fRenameFilter.h"

class fRenameInt32Filter : public fRenameFilter {
public:
    fRenameInt32Filter();
    fRenameInt32Filter(const char* from, const char* to);
    explicit fRenameInt32Filter(fClassInfoDummy1);
    explicit fRenameInt32Filter(fClassInfoDummy2);
    ~fRenameInt32Filter() override;

    VORN_CLASS_INFO(fRenameInt32Filter, fRenameFilter)

    bool filterMessage(BMessage* message) override;
};
