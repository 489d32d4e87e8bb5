// The settings of the news client: the common keys and one block per news server, a
// "NewsServer" line followed by one line per newsgroup.
#pragma once

#include <memory>
#include <string>

#include "NNTPClient.h"
#include "Settings.h"

// "NewsServer HOST key value ..." opens a block, with the keys (any case) "Port" (decimal 1 to
// 65535), "ExchangeIntervall" and "RescanIntervall" (decimal within 32 bits), "Target" (a name
// a query can use, not "Orvane"), "Source", "Username" and "Password". Inside the block every
// line with tokens names a group by its first token, whatever the word; a line without tokens
// ends the block. An unknown key, a key without a value or a bad value is a parse error: the
// server keeps the pairs read before it (a bad pair itself is left out) and the block stays
// open. A host holding "/" or a control character is a parse error that makes no server, and
// its group lines are skipped; so is a group name with a control character or longer than
// 497 bytes (GROUP and the name must fit one 512-byte command line).
//
// Passwords are never shown: when the file can be read by its group or by others, a block
// whose server line has a "Password" makes no server, and the first such block of a read
// prints "Settings file \"%s\" can be read by group or others, its entries with a password are
// refused.\n" on standard error.
class NNTPSettings : public Settings {
public:
    static constexpr size_t maxGroupNameLength = 497;

    NNTPSettings();
    ~NNTPSettings() override;

    bool readSettings(const char* path) override;

protected:
    bool decodeProgramLine(const char** tokens) override;
    bool isInProgramBlock() const override;
    void cleanUpProgram() override;

private:
    bool decodeServerLine(const char** tokens);
    // One key and value of a server line; false for an unknown key or a bad value.
    static bool decodePair(NNTPClient::Configuration* server, const char* key, const char* value);

    std::string path; // of the file being read
    bool inBlock;     // after a "NewsServer" line until a line without tokens
    bool refusalPrinted;
    // The server that takes the block's group lines; NULL: they are skipped.
    NNTPClient::Configuration* current;
};
