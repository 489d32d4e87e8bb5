// One plain argument of a parse tree.
#include "fBuilderArgument.h"

#include <cstdio>

#include "fArgument.h"
#include "fBuilder.h"
#include "fBuilderObject.h"

fBuilderArgument::fBuilderArgument(const char* text) : name(text) {}

fBuilderArgument::~fBuilderArgument() = default;

const char* fBuilderArgument::getName() const {
    return name.c_str();
}

void fBuilderArgument::printToStream(fBuilder* builder) const {
    fBuilderObject* definition = builder->findArgument(name.c_str());
    // Without the second test, printing A that names B that names A would recurse without end.
    if (definition == nullptr || builder->isInProgress(definition)) {
        fprintf(stderr, "%s", name.c_str());
        return;
    }
    definition->printToStream(builder);
}

fArgument* fBuilderArgument::createInstance(fBuilder* builder) const {
    fBuilderObject* definition = builder->findArgument(name.c_str());
    if (definition == nullptr)
        return new fArgument(name.c_str());
    // Goes through the builder, not straight to the definition, so that the cycle check applies.
    // On null, fBuilderObject::createInstance leaves the argument out of its call.
    fClassInfo* object = builder->createInstance(definition);
    return object != nullptr ? new fArgument(object) : nullptr;
}
