// The in-memory message: header parsing into entries and content parts, body lines,
// recipients, newsgroups and the routing values.
#include "mMessage822.h"

#include <cassert>
#include <cstring>
#include <string>
#include <string_view>

#include "AsciiText.h"
#include "mMessage822Lines.h"
#include "mMessage822Support.h"
#include "sString.h"

namespace {

using ascii::isWhite;
using ascii::sameName;

// Every list of a message and of an entry grows in blocks of this many items.
constexpr int32 listBlockSize = 20;
const char* const defaultTarget = "Orvane";
constexpr char partEnd = ';';
const char* const storedLineEnd = "\r\n";

bool isNewsgroupsName(const char* name) {
    return name != nullptr && strcmp(name, "Newsgroups") == 0;
}

// Replaces a routing string by a copy of text (NULL counts as ""); without memory for the copy
// the field keeps its value.
void replaceString(char*& field, const char* text) {
    char* copy = sString::duplicateString(text != nullptr ? text : "");
    if (copy == nullptr)
        return;
    delete[] field;
    field = copy;
}

void freeStrings(BList& list) {
    for (int32 i = 0; i < list.CountItems(); i++)
        delete[] static_cast<char*>(list.ItemAt(i));
    list.MakeEmpty();
}

const char* stringAt(const BList& list, uint32 index) {
    if (index >= static_cast<uint32>(list.CountItems()))
        return nullptr;
    return static_cast<const char*>(list.ItemAt(static_cast<int32>(index)));
}

} // namespace

// ---- HeaderEntry ----

mMessage822::HeaderEntry::HeaderEntry()
    : line(nullptr), name(nullptr), contents(listBlockSize), valid(false), lastPartLength(0),
      lastPartCapacity(0) {}

mMessage822::HeaderEntry::HeaderEntry(const char* text) : HeaderEntry() {
    if (text == nullptr)
        return;
    uint64 length = strlen(text);
    while (length > 0 && isWhite(text[length - 1]))
        length--;
    if (length == 0)
        return;
    line = sString::duplicateString(text, length);
    if (line == nullptr)
        return;
    const char* colon = strchr(line, ':');
    if (colon == nullptr)
        return;
    name = sString::duplicateString(line, static_cast<uint64>(colon - line));
    if (name == nullptr)
        return;
    valid = true;
    // Adding parts drops line, which the content lives in.
    std::string content(colon + 1);
    AddHeaderContent(content.c_str());
}

mMessage822::HeaderEntry::HeaderEntry(const char* headerName, const char* content) : HeaderEntry() {
    if (headerName == nullptr)
        return;
    name = sString::duplicateString(headerName);
    valid = name != nullptr && AddHeaderContent(content) > 0;
}

mMessage822::HeaderEntry::~HeaderEntry() {
    delete[] line;
    delete[] name;
    freeStrings(contents);
}

bool mMessage822::HeaderEntry::isValid() const {
    return valid;
}

const char* mMessage822::HeaderEntry::GetHeaderName() const {
    return name;
}

const char* mMessage822::HeaderEntry::GetHeaderLine() const {
    if (line == nullptr && name != nullptr) {
        std::string joined(name);
        joined += ':';
        for (int32 i = 0; i < contents.CountItems(); i++) {
            joined += ' ';
            joined += static_cast<const char*>(contents.ItemAt(i));
        }
        line = sString::duplicateString(joined.data(), joined.size());
    }
    return line;
}

const char* mMessage822::HeaderEntry::GetHeaderContent() const {
    const char* joined = GetHeaderLine();
    if (joined == nullptr)
        return nullptr;
    const char* colon = strchr(joined, ':');
    if (colon == nullptr)
        return nullptr;
    const char* content = colon + 1;
    while (isWhite(*content))
        content++;
    return content;
}

const char* mMessage822::HeaderEntry::GetHeaderContent(uint32 part) const {
    return stringAt(contents, part);
}

uint32 mMessage822::HeaderEntry::AddHeaderContent(const char* text) {
    if (text == nullptr)
        return 0;
    uint32 made = 0;
    const char* rest = text;
    while (*rest != '\0') {
        // A ";" splits unless it opens the remaining text or follows a backslash.
        const char* split = nullptr;
        for (const char* p = rest + 1; *p != '\0'; p++) {
            if (*p == partEnd && p[-1] != '\\') {
                split = p;
                break;
            }
        }
        const char* pieceEnd = split != nullptr ? split + 1 : rest + strlen(rest);
        const char* start = rest;
        while (start < pieceEnd && isWhite(*start))
            start++;
        bool empty = split != nullptr ? start == split : start == pieceEnd;
        if (!empty) {
            addPart(start, static_cast<uint64>(pieceEnd - start));
            made++;
        }
        if (split == nullptr)
            break;
        rest = split + 1;
    }
    if (made != 0) {
        delete[] line;
        line = nullptr;
    }
    return made;
}

void mMessage822::HeaderEntry::addPart(const char* text, uint64 length) {
    int32 count = contents.CountItems();
    char* last = count > 0 ? static_cast<char*>(contents.ItemAt(count - 1)) : nullptr;
    // The last part's length and room are kept beside it.
    assert(last == nullptr || (lastPartLength > 0 && lastPartLength < lastPartCapacity));
    if (last == nullptr || last[lastPartLength - 1] == partEnd) {
        char* part = sString::duplicateString(text, length);
        if (part == nullptr)
            return;
        contents.AddItem(part);
        lastPartLength = length;
        lastPartCapacity = length + 1;
        return;
    }
    uint64 needed = lastPartLength + 1 + length + 1;
    if (needed > lastPartCapacity) {
        uint64 capacity = needed > 2 * lastPartCapacity ? needed : 2 * lastPartCapacity;
        char* grown = new char[capacity];
        memcpy(grown, last, lastPartLength);
        contents.RemoveItem(count - 1);
        contents.AddItem(grown);
        delete[] last;
        last = grown;
        lastPartCapacity = capacity;
    }
    last[lastPartLength] = ' ';
    memcpy(last + lastPartLength + 1, text, length);
    lastPartLength += 1 + length;
    last[lastPartLength] = '\0';
}

// ---- The stored form of a header ----
//
// AddHeaderContent keeps an unescaped ";" inside a part only where it opened the remaining text:
// at the start of the part or right behind the blank that joined a piece to it; any other one
// splits and ends its part. Read back from a line of its own, behind the blank or tab, such a
// ";" no longer opens the text and splits the part. So a part is stored cut before each such
// joining blank, each piece on a line of its own, and a piece that opens with ";" behind one
// more ";": reading takes that one as the end of an empty piece, which makes no part, and the
// piece's own ";" opens the remaining text again. Any other piece holds no unescaped ";" but at
// its end and reads back whole.

namespace {

// Where the next stored piece of part, from start on, ends: before the next blank that joined a
// piece opening with ";". A ";" that ends the part splits where it stands, so there is no cut
// before it.
size_t storedPieceEnd(std::string_view part, size_t start) {
    for (size_t blank = start; blank + 2 < part.size(); blank++)
        if (part[blank] == ' ' && part[blank + 1] == partEnd)
            return blank;
    return part.size();
}

// A piece onto its line; one that opens with ";" behind one more.
void appendStoredPiece(std::string_view piece, std::string& line) {
    if (piece.front() == partEnd)
        line += partEnd;
    line += piece;
}

// An entry without parts keeps the line it was parsed from: what follows its colon made no part
// and makes none when read again. Nothing behind the colon gives "Name: ".
void appendStoredLineWithoutParts(const mMessage822::HeaderEntry& entry, std::string& content) {
    const char* line = entry.GetHeaderLine();
    const char* colon = line != nullptr ? strchr(line, ':') : nullptr;
    if (colon != nullptr && colon[1] != '\0') {
        content += line;
    } else {
        const char* name = entry.GetHeaderName();
        content += name != nullptr ? name : "";
        content += ": ";
    }
    content += storedLineEnd;
}

} // namespace

void appendStoredHeaderLines(const mMessage822::HeaderEntry& entry, std::string& content) {
    if (entry.GetHeaderContent(0u) == nullptr) {
        appendStoredLineWithoutParts(entry, content);
        return;
    }
    const char* name = entry.GetHeaderName();
    content += name != nullptr ? name : "";
    content += ": ";
    bool firstLineOpen = true;
    for (uint32 index = 0; const char* text = entry.GetHeaderContent(index); index++) {
        std::string_view part(text);
        // Parts open with text, and every part but the last ends in ";" (or the next would
        // have been joined to it).
        assert(!part.empty() && !isWhite(part.front()));
        assert(entry.GetHeaderContent(index + 1) == nullptr || part.back() == partEnd);
        for (size_t start = 0; start < part.size();) {
            size_t end = storedPieceEnd(part, start);
            std::string_view piece = part.substr(start, end - start);
            // A piece the next one was joined to cannot end in ";".
            assert(end == part.size() || piece.back() != partEnd);
            // Reading cuts the first line's trailing white space: a first piece that ends in it
            // goes onto a continuation line, behind the name alone.
            if (!firstLineOpen || isWhite(piece.back())) {
                if (firstLineOpen)
                    content += storedLineEnd;
                content += '\t';
            }
            firstLineOpen = false;
            appendStoredPiece(piece, content);
            content += storedLineEnd;
            start = end == part.size() ? end : end + 1;
        }
    }
}

// ---- Callback ----

mMessage822::Callback::~Callback() = default;

void mMessage822::Callback::SendingInProgress(const mMessage822*, uint32, uint32) {}

// ---- mMessage822 ----

mMessage822::mMessage822()
    : headers(listBlockSize), bodyLines(listBlockSize), recipients(listBlockSize),
      newsgroups(listBlockSize), messageFileName(nullptr), inHeader(true), atFirstLine(true),
      status(sString::duplicateString("New")), target(sString::duplicateString(defaultTarget)),
      source(sString::duplicateString("")), folder(sString::duplicateString("None")),
      writeWholeFile(true), contentChanged(true), statusChanged(true), targetChanged(true),
      sourceChanged(true), folderChanged(true), recipientsChanged(true), messageFileIsNew(false) {}

mMessage822::~mMessage822() {
    for (int32 i = 0; i < headers.CountItems(); i++)
        delete static_cast<HeaderEntry*>(headers.ItemAt(i));
    freeStrings(bodyLines);
    freeStrings(recipients);
    freeStrings(newsgroups);
    delete[] messageFileName;
    delete[] status;
    delete[] target;
    delete[] source;
    delete[] folder;
}

void mMessage822::AddLine(const char* line) {
    if (line == nullptr)
        return;
    // The header starts at the first line and ends once; nothing goes back to it.
    assert(inHeader || !atFirstLine);
    if (atFirstLine) {
        bool added = AddHeaderLine(line);
        atFirstLine = false;
        if (!added) {
            inHeader = false;
            AddBodyLine(line);
        }
        return;
    }
    if (inHeader) {
        if (*line == '\0')
            inHeader = false;
        else
            AddHeaderLine(line);
        return;
    }
    AddBodyLine(line);
}

bool mMessage822::AddHeaderLine(const char* line) {
    if (line == nullptr)
        return false;
    if (!atFirstLine && isWhite(line[0])) {
        HeaderEntry* last = static_cast<HeaderEntry*>(headers.LastItem());
        if (last == nullptr)
            return false;
        last->AddHeaderContent(line);
        contentChanged = true;
        if (isNewsgroupsName(last->GetHeaderName()))
            AddNewsgroups(line);
        return true;
    }
    HeaderEntry* entry = new HeaderEntry(line);
    if (!entry->isValid()) {
        delete entry;
        return false;
    }
    headers.AddItem(entry);
    contentChanged = true;
    if (isNewsgroupsName(entry->GetHeaderName()))
        AddNewsgroups(entry->GetHeaderContent());
    return true;
}

bool mMessage822::AddHeaderLine(const char* name, const char* value, bool atTop) {
    HeaderEntry* entry = new HeaderEntry(name, value);
    if (!entry->isValid()) {
        delete entry;
        return false;
    }
    headers.AddItem(entry, atTop ? 0 : headers.CountItems());
    contentChanged = true;
    if (isNewsgroupsName(name))
        AddNewsgroups(value);
    return true;
}

bool mMessage822::RemoveHeaderLine(const char* name) {
    bool removed = false;
    for (int32 i = headers.CountItems() - 1; i >= 0; i--) {
        HeaderEntry* entry = static_cast<HeaderEntry*>(headers.ItemAt(i));
        if (sameName(entry->GetHeaderName(), name)) {
            headers.RemoveItem(i);
            delete entry;
            removed = true;
        }
    }
    if (removed)
        contentChanged = true;
    return removed;
}

const mMessage822::HeaderEntry* mMessage822::GetHeaderEntry(uint32 index) const {
    if (index >= static_cast<uint32>(headers.CountItems()))
        return nullptr;
    return static_cast<const HeaderEntry*>(headers.ItemAt(static_cast<int32>(index)));
}

mMessage822::HeaderEntry* mMessage822::GetHeaderEntry(uint32 index) {
    return const_cast<HeaderEntry*>(static_cast<const mMessage822*>(this)->GetHeaderEntry(index));
}

const char* mMessage822::GetHeaderLine(uint32 index) const {
    const HeaderEntry* entry = GetHeaderEntry(index);
    return entry != nullptr ? entry->GetHeaderLine() : nullptr;
}

const mMessage822::HeaderEntry* mMessage822::findHeader(const char* name, uint32 n) const {
    for (int32 i = 0; i < headers.CountItems(); i++) {
        const HeaderEntry* entry = static_cast<const HeaderEntry*>(headers.ItemAt(i));
        if (sameName(entry->GetHeaderName(), name) && n-- == 0)
            return entry;
    }
    return nullptr;
}

const char* mMessage822::GetHeaderLine(const char* name, uint32 n) const {
    const HeaderEntry* entry = findHeader(name, n);
    return entry != nullptr ? entry->GetHeaderLine() : nullptr;
}

const char* mMessage822::GetHeaderContent(const char* name, uint32 n) const {
    const HeaderEntry* entry = findHeader(name, n);
    return entry != nullptr ? entry->GetHeaderContent() : nullptr;
}

const char* mMessage822::GetHeaderContent(const char* name, uint32 n, uint32 part) const {
    const HeaderEntry* entry = findHeader(name, n);
    return entry != nullptr ? entry->GetHeaderContent(part) : nullptr;
}

uint32 mMessage822::GetHeaderLineCount() const {
    return static_cast<uint32>(headers.CountItems());
}

uint32 mMessage822::GetBodyLineCount() const {
    return static_cast<uint32>(bodyLines.CountItems());
}

void mMessage822::AddBodyLine(const char* line) {
    if (line == nullptr)
        return;
    char* copy = sString::duplicateString(line);
    if (copy == nullptr)
        return;
    bodyLines.AddItem(copy);
    contentChanged = true;
}

const char* mMessage822::GetBodyLine(uint32 index) const {
    return stringAt(bodyLines, index);
}

uint32 mMessage822::GetLineCount() const {
    return GetHeaderLineCount() + GetBodyLineCount() + 1;
}

const char* mMessage822::GetLine(uint32 n) const {
    uint32 headerCount = GetHeaderLineCount();
    if (n < headerCount)
        return GetHeaderLine(n);
    if (n == headerCount)
        return "";
    return GetBodyLine(n - headerCount - 1);
}

const char* mMessage822::GetStatus() const {
    return status;
}

const char* mMessage822::GetTarget() const {
    return target;
}

const char* mMessage822::GetSource() const {
    return source;
}

const char* mMessage822::GetFolder() const {
    return folder;
}

void mMessage822::setStatus(const char* text) {
    replaceString(status, text);
    statusChanged = true;
}

void mMessage822::setTarget(const char* text) {
    replaceString(target, text);
    targetChanged = true;
}

void mMessage822::setSource(const char* text) {
    replaceString(source, text);
    sourceChanged = true;
}

void mMessage822::setFolder(const char* text) {
    replaceString(folder, text);
    folderChanged = true;
}

void mMessage822::removeTarget() {
    setTarget(defaultTarget);
}

void mMessage822::removeSource() {
    setSource("");
}

void mMessage822::AddRecipient(const char* text) {
    if (text == nullptr)
        return;
    char* address = mMessage822Support::extractAddress(text);
    if (address == nullptr)
        return;
    recipients.AddItem(address);
    recipientsChanged = true;
}

void mMessage822::AddRecipients(const char* text) {
    if (text == nullptr)
        return;
    const char* piece = text;
    for (;;) {
        const char* comma = strchr(piece, ',');
        if (comma == nullptr) {
            AddRecipient(piece);
            return;
        }
        std::string part(piece, static_cast<size_t>(comma - piece));
        AddRecipient(part.c_str());
        piece = comma + 1;
    }
}

const char* mMessage822::GetRecipient(uint32 index) const {
    return stringAt(recipients, index);
}

void mMessage822::removeRecipient(uint32 index) {
    if (index < static_cast<uint32>(recipients.CountItems()))
        delete[] static_cast<char*>(recipients.RemoveItem(static_cast<int32>(index)));
    recipientsChanged = true;
}

void mMessage822::removeRecipients() {
    freeStrings(recipients);
    recipientsChanged = true;
}

void mMessage822::AddNewsgroup(const char* name) {
    char* copy = sString::duplicateString(name);
    if (copy != nullptr)
        newsgroups.AddItem(copy);
}

void mMessage822::AddNewsgroups(const char* text) {
    if (text == nullptr)
        return;
    std::string copy(text);
    char* rest = copy.data();
    while (rest != nullptr) {
        char* name = sString::splitString(rest, ", \t", &rest);
        if (name == nullptr)
            break;
        AddNewsgroup(name);
    }
}

const char* mMessage822::GetNewsgroup(uint32 index) const {
    return stringAt(newsgroups, index);
}

void mMessage822::removeNewsgroups() {
    freeStrings(newsgroups);
}
