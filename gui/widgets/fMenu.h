// The base of the library's menus. So far it holds what windows call: closing the open menu.
#pragma once

#include "fBaseGroup.h"

class fMenu : public fBaseGroup {
public:
    using fBaseGroup::fBaseGroup;

    VORN_ABSTRACT_CLASS_INFO(fMenu, fBaseGroup)

    // Closes the menu and its open branch.
    virtual bool hideMenu() = 0;
};
