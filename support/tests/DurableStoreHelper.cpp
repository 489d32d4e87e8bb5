// The process the crash test kills: stores messages durably from several threads, on the volume
// named by KESSALY_ROOT, until it is killed, and prints the message's number on standard output
// for each store that returned true. Arguments: the number of threads and the first message number.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DurableStoreSupport.h"
#include "mMessage822.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 1;
    const int threads = atoi(argv[1]);
    const long first = atol(argv[2]);
    std::mutex output;
    std::vector<std::thread> storing;
    for (int t = 0; t < threads; t++) {
        storing.emplace_back([&, t] {
            for (long i = first + t;; i += threads) {
                mMessage822 message;
                std::string n = std::to_string(i);
                durable_testing::compose(message, n);
                if (!message.StoreMessageDurably())
                    continue;
                std::lock_guard<std::mutex> lock(output);
                printf("%ld\n", i);
                fflush(stdout);
            }
        });
    }
    for (std::thread& thread : storing)
        thread.join();
    return 0;
}
