// One plain argument of a call in a description file's parse tree: the word or quoted text
// as read.
#pragma once

#include <string>

class fArgument;
class fBuilder;

class fBuilderArgument {
public:
    // Copies name.
    explicit fBuilderArgument(const char* name);
    virtual ~fBuilderArgument();

    fBuilderArgument(const fBuilderArgument&) = delete;
    fBuilderArgument& operator=(const fBuilderArgument&) = delete;

    // For debugging, to standard error: the definition the word names, printed in its place,
    // or else the word itself. A definition met again while it is being printed prints as its
    // name.
    virtual void printToStream(fBuilder* builder) const;
    // A new argument for a call: an object argument holding a new instance of the definition
    // the word names, else a text argument with the word. Null when the definition yields no
    // object (see fBuilder.h for when).
    virtual fArgument* createInstance(fBuilder* builder) const;

    const char* getName() const;

private:
    std::string name;
};
