// The second process of the roster tests: stores messages on the volume named by KESSALY_ROOT.
// Usage: client_store_helper TARGET COUNT SUBJECT-PREFIX; prints "stored N" when done.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "StoreTestSupport.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s target count subject-prefix\n", argv[0]);
        return 2;
    }
    long count = strtol(argv[2], NULL, 10);
    long stored = 0;
    for (long i = 0; i < count; i++) {
        std::string subject = std::string(argv[3]) + std::to_string(i);
        if (!client_testing::storeMessage(subject, argv[1], false).empty())
            stored++;
    }
    printf("stored %ld\n", stored);
    return stored == count ? 0 : 1;
}
