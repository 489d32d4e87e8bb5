// A class name with its calls in a parse tree, and how it becomes an object.
#include "fBuilderObject.h"

#include <cstdio>

#include "BList.h"
#include "fArgument.h"
#include "fBuilder.h"
#include "fClassInfo.h"
#include "fFactory.h"

fBuilderObject::fBuilderObject(const char* className) : fBuilderArgument(className) {}

fBuilderObject::~fBuilderObject() = default;

void fBuilderObject::addMethodCall(char* method, BList* arguments) {
    Call call;
    call.method.reset(method);
    if (arguments != nullptr) {
        for (int32 index = 0; index < arguments->CountItems(); index++)
            call.arguments.emplace_back(static_cast<fBuilderArgument*>(arguments->ItemAt(index)));
        delete arguments;
    }
    calls.push_back(std::move(call));
}

void fBuilderObject::printToStream(fBuilder* builder) const {
    // A definition is marked while it prints, so a cycle prints as the definition's name.
    bool isDefinition = builder->nameOf(this) != nullptr;
    if (isDefinition)
        builder->inProgress.push_back(this);
    fprintf(stderr, "%s( ", getName());
    for (size_t index = 0; index < calls.size(); index++) {
        if (index > 0)
            fprintf(stderr, ", ");
        fprintf(stderr, "%s", calls[index].method.get());
        for (const std::unique_ptr<fBuilderArgument>& argument : calls[index].arguments) {
            fprintf(stderr, " ");
            argument->printToStream(builder);
        }
    }
    fprintf(stderr, ")");
    if (isDefinition)
        builder->inProgress.pop_back();
}

fArgument* fBuilderObject::createInstance(fBuilder* builder) const {
    fBuilder::InstanceLevel level(builder);
    if (!level.admitted())
        return nullptr;
    fClassInfo* object = fFactory::getFactory()->createInstance_Builder(getName());
    if (object == nullptr)
        return nullptr;

    for (const Call& call : calls) {
        // Arguments whose object cannot be made are left out.
        BList arguments;
        for (const std::unique_ptr<fBuilderArgument>& argument : call.arguments) {
            if (fArgument* made = argument->createInstance(builder))
                arguments.AddItem(made);
        }
        bool taken = object->doMethod(call.method.get(), arguments).getValid();
        // A valid call gave the objects to the callee; an invalid one leaves them to us.
        for (int32 index = 0; index < arguments.CountItems(); index++) {
            auto* made = static_cast<fArgument*>(arguments.ItemAt(index));
            if (!taken && made->getKind() == fArgument::ObjectKind)
                delete static_cast<fClassInfo*>(*made);
            delete made;
        }
    }
    return new fArgument(object);
}
