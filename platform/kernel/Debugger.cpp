// debugger(): the end of a program that found itself in a state it cannot go on from.
#include "OS.h"

#include <cstdio>
#include <cstdlib>

void debugger(const char* message) {
    fprintf(stderr, "%s\n", message != NULL ? message : "");
    fflush(stderr);
    abort();
}
