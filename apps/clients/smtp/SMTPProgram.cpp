// What the client shell needs to run smtp.
#include "SMTPProgram.h"

#include "SMTPClient.h"
#include "SMTPSettings.h"

namespace {

ShellClient* makeClient() {
    return new SMTPClient();
}

} // namespace

const ClientProgram& smtpProgram() {
    static const ClientProgram program = {
        "application/x-vnd.Tarvenix-smtp",
        "smtp_settings",
        "smtp_gui",
        "smtp 1.0b0",
        &SMTPSettings::make,
        &makeClient,
        true,
    };
    return program;
}
