// Scriptable classes for the tests of the object model, the factory and description files:
// a part whose live instances are counted, and a base and a derived class with a method table
// each, which record what their operations saw. fProbeDerived and fProbePart are registered
// under "f" ("ProbeDerived", "ProbePart").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fClassInfo.h"

class fProbePart : public fClassInfo {
public:
    fProbePart() : counted(true) { live++; }
    explicit fProbePart(fClassInfoDummy1);
    explicit fProbePart(fClassInfoDummy2 tag) : fClassInfo(tag) {}
    ~fProbePart() override;

    VORN_CLASS_INFO(fProbePart, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Instances made with the default constructor and not yet deleted.
    static int live;
    std::string label;
    std::vector<std::unique_ptr<fProbePart>> parts;

private:
    bool counted = false; // prototypes are not
};

class fProbeBase : public fClassInfo {
public:
    fProbeBase() = default;
    explicit fProbeBase(fClassInfoDummy2 tag) : fClassInfo(tag) {}
    ~fProbeBase() override;

    VORN_CLASS_INFO(fProbeBase, fClassInfo)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    long value = 0;
    unsigned long code = 0;
    double first = 0;
    double second = 0;
    bool flag = false;
    std::string text;
    std::unique_ptr<fProbePart> part;
    // Operations run, and whether the result was already valid when each ran.
    int operations = 0;
    bool resultValidInOperation = false;
};

class fProbeDerived : public fProbeBase {
public:
    fProbeDerived() = default;
    explicit fProbeDerived(fClassInfoDummy1);
    explicit fProbeDerived(fClassInfoDummy2 tag) : fProbeBase(tag) {}
    ~fProbeDerived() override;

    VORN_CLASS_INFO(fProbeDerived, fProbeBase)
    fReturnValue doMethod(const char* name, const BList& arguments) override;

    // Every object argument of "Keep", in order.
    std::vector<std::unique_ptr<fClassInfo>> kept;
};
