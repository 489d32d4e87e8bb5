// A class name with its script-method calls in a description file's parse tree: a definition
// or a nested object. The name is the class name without style prefix.
#pragma once

#include <memory>
#include <vector>

#include "fBuilderArgument.h"

class BList;

class fBuilderObject : public fBuilderArgument {
public:
    explicit fBuilderObject(const char* className);
    ~fBuilderObject() override;

    // Appends one call and adopts both: method, a new[] text, and arguments, a new BList of
    // new fBuilderArgument pointers.
    void addMethodCall(char* method, BList* arguments);

    // To standard error: the class name, "( ", the calls separated by ", ", each its method
    // name and each argument after a blank, then ")".
    void printToStream(fBuilder* builder) const override;
    // An object argument holding a new object of the class, configured by the calls in file
    // order; null when no object is made (see fBuilder.h).
    fArgument* createInstance(fBuilder* builder) const override;

private:
    struct Call {
        std::unique_ptr<char[]> method;
        std::vector<std::unique_ptr<fBuilderArgument>> arguments;
    };

    std::vector<Call> calls;
};
