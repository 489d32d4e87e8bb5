// Reading and writing a news server's state file.
#include "ServerSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "BFile.h"
#include "sReply.h"
#include "sString.h"

// Holds the last article number of each newsgroup in memory and converts the records to and from
// the lines of the state file. Reading appends one record per group line, lookups and updates go
// through findGroup, and writing puts the records out in list order. The list stores bare
// pointers, so this class deletes the records itself.
ServerSettings::Group::Group(const char* name, uint64 lastArticle)
    : name(sString::duplicateString(name)), lastArticle(lastArticle) {}

ServerSettings::Group::~Group() {
    delete[] name;
}

// The argument is the step by which the list grows, not a limit on the number of groups.
ServerSettings::ServerSettings() : groups(listBlockSize) {}

ServerSettings::~ServerSettings() {
    cleanUp();
}

void ServerSettings::cleanUp() {
    // BList knows only untyped pointers, so each is cast back for its destructor to run. MakeEmpty
    // then drops the pointers without deleting anything.
    for (int32 i = 0; i < groups.CountItems(); i++)
        delete static_cast<Group*>(groups.ItemAt(i));
    groups.MakeEmpty();
}

bool ServerSettings::decodeSettingsLine(const char** tokens) {
    if (tokens[0] == NULL || tokens[1] == NULL || strcasecmp(tokens[0], "Group") != 0)
        return true;
    Group* group = new Group(tokens[1], 0);
    // Added before the pairs are read, so "Group misc.test" alone, or with a bad number, still
    // leaves a record at 0.
    groups.AddItem(group);
    for (const char** pair = tokens + 2; *pair != NULL; pair += 2) {
        if (strcasecmp(pair[0], "LastArticle") != 0 || pair[1] == NULL ||
            !sReply::readNumber(pair[1], &group->lastArticle))
            return false;
    }
    return true;
}

bool ServerSettings::writeSettings(BFile* file) {
    // The position is moved back as well as the size cut; otherwise the first write could start at
    // an old offset and leave a gap before it.
    if (file == NULL || file->Seek(0, SEEK_SET) != 0 || file->SetSize(0) != B_OK)
        return false;
    for (int32 i = 0; i < groups.CountItems(); i++) {
        const Group* group = static_cast<const Group*>(groups.ItemAt(i));
        // A name of 497 bytes, the longest the settings accept, with a 20-digit number makes a
        // line of 537 bytes, well within the buffer.
        char line[maxLineLength + 1];
        int length = snprintf(line, sizeof line, "Group %s LastArticle %llu\n", group->name,
                              static_cast<unsigned long long>(group->lastArticle));
        size_t size = std::min(static_cast<size_t>(length), maxLineLength);
        if (file->Write(line, size) != static_cast<ssize_t>(size))
            return false;
    }
    return true;
}

// Returns the first match, so later duplicates from the file are neither read nor updated. The
// record stays owned by the list and is valid until cleanUp.
ServerSettings::Group* ServerSettings::findGroup(const char* name) const {
    for (int32 i = 0; i < groups.CountItems(); i++) {
        Group* group = static_cast<Group*>(groups.ItemAt(i));
        if (strcmp(group->name, name) == 0)
            return group;
    }
    return NULL;
}

// A record at 0 gives true, which differs from having no record; in the latter case number is left
// alone.
bool ServerSettings::GetLastArticle(const char* name, uint64* number) const {
    const Group* group = findGroup(name);
    if (group == NULL)
        return false;
    *number = group->lastArticle;
    return true;
}

// The new number is stored without comparing it, so a lower one replaces a higher one.
void ServerSettings::SetLastArticle(const char* name, uint64 number) {
    Group* group = findGroup(name);
    if (group != NULL)
        group->lastArticle = number;
    else
        groups.AddItem(new Group(name, number));
}

uint32 ServerSettings::countGroups() const {
    return static_cast<uint32>(groups.CountItems());
}
