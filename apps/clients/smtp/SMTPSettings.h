// The settings of the smtp program: besides "LogFile" and "LogLevel", one "Target" line per
// SMTP server.
#pragma once

#include "Settings.h"

// "Target NAME KEY VALUE ...", keywords in any case, with the keys "Address" (required),
// "Port" (1 to 65535), "RescanIntervall" and "ExchangeIntervall" (pulses, decimal digits within
// 32 bits) and "DomainName"; a repeated key replaces the earlier value. An unknown key, a key
// without a value, a missing "Address" or a bad value rejects the line, which then makes no
// configuration. A "Target" line with only a name and lines of other words are ignored.
//
// The name goes into the live query unquoted, so a name holding a character the query language
// reads specially (blank, control, "*", "?", "[", "]", "(", ")", '"', "\", "&", "|", "=", "<",
// ">", "!") is rejected, and so is "Orvane" in any case, the router's own target. "Address" and
// "DomainName" go on the wire and may hold no blank or control character.
class SMTPSettings : public Settings {
public:
    // A new, unread object with one use.
    static Settings* make();

protected:
    bool decodeProgramLine(const char** tokens) override;
};
