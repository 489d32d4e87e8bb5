// A message filter that removes one field with all its values. Description files create it
// as "DeleteNameFilter"; its script method "Name" (string) sets the field.
#pragma once

#include "OptionalText.h"
#include "fMessageFilter.h"

class fDeleteNameFilter : public fMessageFilter {
public:
    fDeleteNameFilter();
    explicit fDeleteNameFilter(const char* name);
    explicit fDeleteNameFilter(fClassInfoDummy1);
    explicit fDeleteNameFilter(fClassInfoDummy2);
    ~fDeleteNameFilter() override;

    VORN_CLASS_INFO(fDeleteNameFilter, fMessageFilter)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Keeps a copy (null unsets the name).
    void setName(const char* name);
    // True when the field existed and is gone; false without a name.
    bool filterMessage(BMessage* message) override;

private:
    OptionalText name;
};
