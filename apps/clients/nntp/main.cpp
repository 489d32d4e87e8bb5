// The news client: posts the stored articles of its servers' targets and fetches new articles
// of the configured newsgroups into the store.
#include "Main.h"
#include "ClientProgram.h"
#include "NNTPClient.h"
#include "NNTPSettings.h"

namespace {

Settings* newSettings() {
    return new NNTPSettings();
}

ShellClient* newClient() {
    return new NNTPClient();
}

const ClientProgram kProgram = {"application/x-vnd.Tarvenix-nntp",
                                "nntp_settings",
                                "nntp_gui",
                                "nntp 1.0b0",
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
