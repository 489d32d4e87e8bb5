// The mail fetching client: fetches the mail of the configured POP3 mailboxes into the store.
#include "Main.h"
#include "ClientProgram.h"
#include "POP3Client.h"
#include "POP3Settings.h"

namespace {

Settings* newSettings() {
    return new POP3Settings();
}

ShellClient* newClient() {
    return new POP3Client();
}

const ClientProgram kProgram = {"application/x-vnd.Tarvenix-pop3",
                                "pop3_settings",
                                "pop3_gui",
                                "pop3 1.0b0",
                                newSettings,
                                newClient,
                                false};

} // namespace

int main() {
    Main* application = new Main(kProgram);
    application->Run();
    delete application;
    return 0;
}
