// The root of every class that a description file can name or the factory can create: class
// names, class tests, cloning from a prototype and script methods called by name.
#pragma once

#include <cstring>

#include "fReturnValue.h"

class BList;

class fClassInfo {
public:
    // Tags of the two prototype constructors every class has. X(fClassInfoDummy2) builds the
    // base part through the base's own tag constructor and leaves X's members neutral: no
    // initialisation, no platform object, no drawing state, no font copy, no registration.
    // X(fClassInfoDummy1) does the same and registers the object with the factory as X's
    // prototype; abstract classes have only the second.
    struct fClassInfoDummy1 {};
    struct fClassInfoDummy2 {};

    fClassInfo() = default;
    explicit fClassInfo(fClassInfoDummy2) {}
    virtual ~fClassInfo();

    // A new object of the same class, fully initialised by the class's default constructor.
    virtual fClassInfo* createInstance() const = 0;
    // The class's own identifier ("fWindow"); the root answers "fClassInfo".
    virtual const char* getClassName() const;
    // The base class's identifier; null for the root.
    virtual const char* getBaseClassName() const;
    // Whether name is exactly this class's identifier (case-sensitive); false for null.
    virtual bool isOfClass(const char* name) const;
    // Whether name is the identifier of this class or of one of its bases.
    virtual bool isOfType(const char* name) const;
    // Calls the script method name with arguments (fArgument pointers). A method matches by
    // name and exact argument count; the arguments are converted in order and the first
    // invalid one ends the call with nothing changed. A valid result means the method ran and
    // took every object argument, keeping or deleting it; after an invalid one the caller
    // deletes them. Names a class does not know go to its base; the root answers invalid.
    virtual fReturnValue doMethod(const char* name, const BList& arguments);

protected:
    // For the class-information macros: whether name equals identifier.
    static bool sameName(const char* name, const char* identifier) {
        return name != nullptr && strcmp(name, identifier) == 0;
    }
};

// The class-information operations of a class Class derived from Base, written inside the
// class declaration (what follows them is public). Each level compares with its own
// identifier, so isOfType climbs the chain and the most derived class answers isOfClass
// through the virtual call.
#define VORN_ABSTRACT_CLASS_INFO(Class, Base)                                                      \
public:                                                                                            \
    const char* getClassName() const override {                                                    \
        return #Class;                                                                             \
    }                                                                                              \
    const char* getBaseClassName() const override {                                                \
        return Base::getClassName();                                                               \
    }                                                                                              \
    bool isOfClass(const char* name) const override {                                              \
        return sameName(name, #Class);                                                             \
    }                                                                                              \
    bool isOfType(const char* name) const override {                                               \
        return Class::isOfClass(name) || Base::isOfType(name);                                     \
    }

// The same for a concrete class, whose createInstance builds a fresh default object.
#define VORN_CLASS_INFO(Class, Base)                                                               \
    VORN_ABSTRACT_CLASS_INFO(Class, Base)                                                          \
    fClassInfo* createInstance() const override {                                                  \
        return new Class;                                                                          \
    }

// X's prototype, built through its registering constructor; for the namespace-scope objects
// that register a library's or an add-on's classes at load time. It is never deleted.
template <class X> fClassInfo* makePrototype() {
    return new X(fClassInfo::fClassInfoDummy1());
}
