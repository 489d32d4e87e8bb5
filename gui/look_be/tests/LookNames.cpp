// Makes an application object, which loads the look add-ons, and prints for each argument the
// class the factory makes for that name: "<name> <class>", or "<name> null". Built into
// build/bin/, it finds the add-on in the "add-ons" folder beside it.
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "fApplication.h"
#include "fFactory.h"

int main(int argc, char** argv) {
    std::string signature = "application/x-vnd.Kessaly-look-names-" + std::to_string(getpid());
    auto application = std::make_unique<fApplication>(signature.c_str());
    for (int index = 1; index < argc; index++) {
        std::unique_ptr<fClassInfo> made(fFactory::getFactory()->createInstance(argv[index]));
        printf("%s %s\n", argv[index], made ? made->getClassName() : "null");
    }
    return 0;
}
