// A message filter that moves the first string value of one field to another (see
// fRenameFilter.h). Description files create it as "RenameStringFilter".
#pragma once

#include "fRenameFilter.h"

class fRenameStringFilter : public fRenameFilter {
public:
    fRenameStringFilter();
    fRenameStringFilter(const char* from, const char* to);
    explicit fRenameStringFilter(fClassInfoDummy1);
    explicit fRenameStringFilter(fClassInfoDummy2);
    ~fRenameStringFilter() override;

    VORN_CLASS_INFO(fRenameStringFilter, fRenameFilter)

    // The string is copied before it is added: the message guarantees a found string only
    // while its field is unchanged, and with equal names the add changes that very field.
    bool filterMessage(BMessage* message) override;
};
