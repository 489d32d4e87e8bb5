// The process's class factory: creates GUI objects by the name of a description-file
// definition or by class name without its style prefix ("Window" gives an fWindow, "Button"
// the look add-on's fBeButton), and imports description files.
//
// Styles are tried in the order of their first registration, "f" first. The factory takes no
// lock: registrations run while the library and the add-ons load, and imports and object
// creation run in the application's thread before windows run. It is never destroyed, so the
// prototypes stay reachable for the life of the process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fClassInfo.h"

class fBuilder;
class fStyleFactory;

class fFactory {
public:
    // The process-wide factory, made at the first call with the style "f".
    static fFactory* getFactory();

    virtual ~fFactory();

    fFactory(const fFactory&) = delete;
    fFactory& operator=(const fFactory&) = delete;

    // Files prototype under style, in the first style factory of that name, or in a new one
    // appended after all others. Nothing happens when either is null.
    virtual void registerClass(fClassInfo* prototype, const char* style);
    // How many prototypes were filed so far: the application tells by it whether loading an
    // add-on registered any, which then must stay loaded.
    unsigned long getRegistrationCount() const { return registrations; }
    // A new object for the first imported definition called name, else for the class name
    // through the styles; null when neither exists, the class makes no object, or name is null.
    // The caller owns the object.
    virtual fClassInfo* createInstance(const char* name) const;
    // The same by class name alone, without consulting definitions.
    fClassInfo* createInstance_Builder(const char* name) const;
    // Kept, but changes no lookup: the default style only named the first style factory.
    void setDefaultStyle(const char* style);

    // Imports the description file fileName from the first of these locations that reads
    // and parses: the common settings folder, the user settings folder and, when an
    // application object exists, the folder of its executable, each first in its "Vorn"
    // sub-folder. A file that fails to parse does not stop the search (the definitions it gave
    // before the error stay). False for a null name or when every location fails.
    virtual bool importGUIDescription(const char* fileName);

private:
    fFactory();

    fStyleFactory* styleFactory(const char* style) const;

    std::string defaultStyle;
    std::vector<std::unique_ptr<fStyleFactory>> styleFactories; // [0] is the default style's
    std::unique_ptr<fBuilder> builder;
    unsigned long registrations = 0;
};
