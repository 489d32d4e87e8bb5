// The settings of the mail fetching client: the common keys and one "MailBox" line per
// mailbox.
#pragma once

#include <string>

#include "Settings.h"

// "MailBox USER key value ..." with the keys (any case) "Address", "Password", "Recipient",
// "Port" (decimal 1 to 65535), "SyncIntervall" and "ExchangeIntervall" (decimal within 32
// bits), "Source" and "DomainName"; a later key replaces an earlier one. An unknown key, a key
// without a value or a bad number rejects the line and makes no configuration. A line with
// an address and a password makes one; without either it makes none and is still accepted.
// A "MailBox" line with fewer than three tokens, and any other line, is ignored.
//
// Passwords are never shown: when the file can be read by its group or by others, every line
// with a "Password" makes no configuration, and the first such line of a read prints
// "Settings file \"%s\" can be read by group or others, its entries with a password are
// refused.\n" on standard error.
class POP3Settings : public Settings {
public:
    POP3Settings();

    bool readSettings(const char* path) override;

protected:
    bool decodeProgramLine(const char** tokens) override;
    void cleanUpProgram() override;

private:
    std::string path;    // of the file being read
    bool refusalPrinted; // the unsafe-file line was printed in this read
};
