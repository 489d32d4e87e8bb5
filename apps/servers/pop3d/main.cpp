// pop3d: serves the message store's new messages to POP3 clients.
#include "Main.h"
#include "sServerProcess.h"

int main() {
    return sServerProcess::run<Main>();
}
