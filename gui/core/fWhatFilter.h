// A message filter that replaces the message's code. Description files create it as
// "WhatFilter"; its script method "What" (a number or a quoted four-character code) sets the
// code.
#pragma once

#include "SupportDefs.h"
#include "fMessageFilter.h"

class fWhatFilter : public fMessageFilter {
public:
    fWhatFilter();
    explicit fWhatFilter(unsigned long what);
    explicit fWhatFilter(fClassInfoDummy1);
    explicit fWhatFilter(fClassInfoDummy2);
    ~fWhatFilter() override;

    VORN_CLASS_INFO(fWhatFilter, fMessageFilter)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Message codes are 32 bits; higher bits are dropped.
    void setWhat(unsigned long what);
    // Sets the code and answers true; code 0 leaves the message alone (false).
    bool filterMessage(BMessage* message) override;

private:
    uint32 what;
};
