// The article state of one news server: for every newsgroup the number of the last article
// dealt with, read from and written to the server's state file.
#pragma once

#include "BList.h"
#include "SupportDefs.h"
#include "sSettings.h"

class BFile;

// File lines: "Group <name> LastArticle <number>" (keywords in any case). A "Group" line with
// a name adds its record at once; an unknown key, a key without a value, or a number that is
// not an unsigned decimal makes the line a parse error (the record keeps what was read before,
// else 0). Numbers above 2147483647 read as 2147483647. Other lines are ignored. Group names
// are compared exactly; the first record of a name counts.
class ServerSettings : public sSettings {
public:
    struct Group {
        Group(const char* name, uint64 lastArticle);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

        char* name;
        uint64 lastArticle;
    };

    ServerSettings();
    ~ServerSettings() override;

    void cleanUp() override;
    bool decodeSettingsLine(const char** tokens) override;
    // Empties the file and writes one "Group %s LastArticle %llu" line per record, each cut at
    // 1,023 bytes; false at the first write that fails.
    bool writeSettings(BFile* file) override;

    // False when the group has no record.
    bool GetLastArticle(const char* group, uint64* number) const;
    // Updates the first record of the group or appends one.
    void SetLastArticle(const char* group, uint64 number);
    Group* findGroup(const char* group) const;
    uint32 countGroups() const;

private:
    static constexpr uint32 listBlockSize = 20;
    static constexpr size_t maxLineLength = 1023;

    BList groups; // of Group, owned, in file order and then in order of first use
};
