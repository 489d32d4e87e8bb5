// The process's class factory and the search for description files.
#include "fFactory.h"

#include <cstring>

#include "BApplication.h"
#include "BPath.h"
#include "Errors.h"
#include "FindDirectory.h"
#include "fBuilder.h"
#include "fClassInfo.h"
#include "fStyleFactory.h"

namespace {

constexpr const char* kLibraryStyle = "f";
constexpr const char* kDescriptionFolder = "Vorn";

// The folders description files are looked for in, in search order.
std::vector<BPath> descriptionFolders() {
    // A folder the system cannot name is left out, so the list may be shorter than three or even
    // empty.
    std::vector<BPath> folders;
    for (directory_which which : {B_COMMON_SETTINGS_DIRECTORY, B_USER_SETTINGS_DIRECTORY}) {
        BPath folder;
        if (find_directory(which, &folder) == B_OK)
            folders.push_back(folder);
    }
    app_info info;
    BPath executable, folder;
    // The order of the conditions matters: info.ref is valid only after GetAppInfo succeeds, and
    // GetParent needs the path set from it.
    if (be_app != nullptr && be_app->GetAppInfo(&info) == B_OK &&
        executable.SetTo(&info.ref) == B_OK && executable.GetParent(&folder) == B_OK)
        folders.push_back(folder);
    return folders;
}

} // namespace

fFactory* fFactory::getFactory() {
    // A local static is made on first use, so a prototype built during loading finds the factory
    // whatever the initialization order. Nothing the constructor runs may call getFactory(), as
    // that would re-enter this initialization.
    static fFactory* const factory = new fFactory;
    return factory;
}

fFactory::fFactory() : defaultStyle(kLibraryStyle) {
    styleFactories.push_back(std::make_unique<fStyleFactory>(defaultStyle.c_str()));
    builder = std::make_unique<fBuilder>();
}

fFactory::~fFactory() = default;

// Compares names exactly, case included. style must not be null; registerClass checks that first.
fStyleFactory* fFactory::styleFactory(const char* style) const {
    for (const std::unique_ptr<fStyleFactory>& factory : styleFactories) {
        const char* name = factory->getStyleName();
        if (name != nullptr && strcmp(name, style) == 0)
            return factory.get();
    }
    return nullptr;
}

void fFactory::registerClass(fClassInfo* prototype, const char* style) {
    if (prototype == nullptr || style == nullptr)
        return;
    fStyleFactory* factory = styleFactory(style);
    if (factory == nullptr) {
        styleFactories.push_back(std::make_unique<fStyleFactory>(style));
        // The vector may move its pointers as it grows, but the style factories themselves stay
        // where they are.
        factory = styleFactories.back().get();
    }
    factory->registerClass(prototype);
    registrations++;
}

fClassInfo* fFactory::createInstance(const char* name) const {
    if (name == nullptr)
        return nullptr;
    // Definitions come first, so one named like a class hides that class.
    if (fClassInfo* object = builder->createInstance(name))
        return object;
    return createInstance_Builder(name);
}

fClassInfo* fFactory::createInstance_Builder(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (const std::unique_ptr<fStyleFactory>& factory : styleFactories) {
        // A style that yields null does not end the search; the next style is asked for the same
        // name.
        if (fClassInfo* object = factory->createInstance(name))
            return object;
    }
    return nullptr;
}

void fFactory::setDefaultStyle(const char* style) {
    if (style != nullptr)
        defaultStyle = style;
}

bool fFactory::importGUIDescription(const char* fileName) {
    if (fileName == nullptr)
        return false;
    for (const BPath& folder : descriptionFolders()) {
        // Append changes the path in place, so each attempt needs its own copy. For the file
        // "Main", folder/Vorn/Main is tried before folder/Main.
        BPath inSubFolder(folder), inFolder(folder);
        if (inSubFolder.Append(kDescriptionFolder) == B_OK &&
            inSubFolder.Append(fileName) == B_OK &&
            builder->importGUIDescription(inSubFolder.Path()))
            return true;
        if (inFolder.Append(fileName) == B_OK && builder->importGUIDescription(inFolder.Path()))
            return true;
    }
    return false;
}
