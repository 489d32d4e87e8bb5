// Orvane: the message router of the suite.
#include <cstdio>

#include "Main.h"

int main() {
    // Each line shows when it happens, also when the output goes to a file or a pipe.
    setvbuf(stdout, NULL, _IOLBF, 0);
    Main* application = new Main();
    application->Run();
    delete application;
    return 0;
}
