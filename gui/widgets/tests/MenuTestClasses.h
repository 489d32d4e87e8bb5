// Concrete stand-ins for the abstract menu classes in the model tests: a menu and an item that
// fix their sizes and draw nothing, and an object that reports its deletion.
#pragma once

#include "fMenu.h"
#include "fMenuItem.h"

namespace menu_testing {

inline constexpr fPoint kItemSize{40, 15};

class TestMenu : public fMenu {
public:
    VORN_CLASS_INFO(TestMenu, fMenu)
    ~TestMenu() override {
        if (deleted != nullptr)
            *deleted = true;
    }
    void drawObject(const fRegion&, bool) override {}
    bool* deleted = nullptr;
};

class TestItem : public fMenuItem {
public:
    explicit TestItem(const char* text = nullptr) : fMenuItem(text) {
        setMinimumSize(kItemSize);
        setPreferredSize(kItemSize);
    }
    fClassInfo* createInstance() const override { return new TestItem; }
    VORN_ABSTRACT_CLASS_INFO(TestItem, fMenuItem)
    void recalculateSizeLimits() override {
        setMinimumSize(kItemSize);
        setPreferredSize(kItemSize);
    }
    void drawObject(const fRegion&, bool) override {}
};

// Sets its flag when deleted.
class Watched : public fObject {
public:
    explicit Watched(bool& flag) : deleted(flag) {}
    ~Watched() override { deleted = true; }
    fClassInfo* createInstance() const override { return nullptr; }
    VORN_ABSTRACT_CLASS_INFO(Watched, fObject)
    void drawObject(const fRegion&, bool) override {}

private:
    bool& deleted;
};

} // namespace menu_testing
