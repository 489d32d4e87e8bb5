// smtp: sends the stored messages routed to its targets to their SMTP servers.
#include "Main.h"
#include "SMTPProgram.h"

int main() {
    Main* application = new Main(smtpProgram());
    application->Run();
    delete application;
    return 0;
}
