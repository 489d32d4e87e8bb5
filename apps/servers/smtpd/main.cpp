// smtpd: accepts mail over SMTP into the message store.
#include "Main.h"
#include "sServerProcess.h"

int main() {
    return sServerProcess::run<Main>();
}
