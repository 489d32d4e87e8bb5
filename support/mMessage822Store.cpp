// The message store: file names and day folders, the file content, the "Message822:" and
// "Kessaly:" attributes, reading a message file back, and the Message-ID, "Date", "Received"
// and "References" headers.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <locale.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AsciiText.h"
#include "BAttributeBatch.h"
#include "BDirectory.h"
#include "BEntry.h"
#include "BFile.h"
#include "BNodeInfo.h"
#include "BPath.h"
#include "OS.h"
#include "TypeConstants.h"
#include "mMessage822.h"
#include "mMessage822Lines.h"
#include "mMessage822Support.h"
#include "parsedate.h"
#include "sSocketSupport.h"
#include "sString.h"

namespace {

const char* const kStoreRoot = "/boot/home/messages";
const char* const kMessageType = "message/rfc822";

// A leaf name holds 255 bytes. The Message-ID part of one keeps at most this many, so that the
// dot and the suffix's hexadecimal digits still fit; a longer one is cut to a prefix and a hash.
const size_t kSuffixDigits = 16;
const size_t kLongestIdInName = 255 - 1 - kSuffixDigits;
const size_t kKeptIdPrefix = 200;

// How often a new file name is tried when the one made is taken.
const int kNameAttempts = 64;

using ascii::sameName;

// Day and month names must be English whatever locale the program chose.
size_t formatTime(char* buffer, size_t size, const char* format, const struct tm* time) {
    static locale_t posix = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (posix == static_cast<locale_t>(0))
        return strftime(buffer, size, format, time);
    return strftime_l(buffer, size, format, time, posix);
}

bool currentUTC(struct tm* utc) {
    time_t now = time(nullptr);
    return now != static_cast<time_t>(-1) && gmtime_r(&now, utc) != nullptr;
}

bool currentLocal(struct tm* local) {
    tzset();
    time_t now = time(nullptr);
    return now != static_cast<time_t>(-1) && localtime_r(&now, local) != nullptr;
}

std::string dayFolder() {
    struct tm utc;
    char day[16];
    if (!currentUTC(&utc) || formatTime(day, sizeof day, "%j", &utc) == 0)
        return std::string(kStoreRoot) + "/no_time";
    return std::string(kStoreRoot) + "/" + day;
}

uint64 hashOf(const char* text) {
    uint64 hash = 14695981039346656037ull; // FNV-1a
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; p++) {
        hash ^= *p;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The Message-ID as it appears in a file name: "/" becomes a blank, so the name cannot leave
// the day folder (and, always followed by a dot and digits, is never "." or ".."). An ID too
// long for a leaf keeps a readable prefix, cut before a UTF-8 sequence, and a hash of the rest.
std::string fileNamePart(const char* messageID) {
    std::string part(messageID != nullptr ? messageID : "");
    for (char& c : part) {
        if (c == '/')
            c = ' ';
    }
    if (part.size() <= kLongestIdInName)
        return part;
    size_t keep = kKeptIdPrefix;
    while (keep > 0 && (static_cast<unsigned char>(part[keep]) & 0xC0) == 0x80)
        keep--;
    char hash[24];
    snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(hashOf(messageID)));
    return part.substr(0, keep) + hash;
}

// The number behind the dot of a file name, in hexadecimal.
std::string suffixDigits(uint64 suffix) {
    char digits[kSuffixDigits + 1];
    snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(suffix));
    return digits;
}

std::string fileNameWith(const std::string& folder, const std::string& idPart, uint64 suffix) {
    return folder + "/" + idPart + "." + suffixDigits(suffix);
}

// Failures, such as the folder existing already, are left to the file open that follows.
void createFolder(const char* path) {
    BDirectory anchor("/");
    anchor.CreateDirectory(path, nullptr);
}

bool writeString(BNode* node, const char* name, const std::string& value) {
    ssize_t length = static_cast<ssize_t>(value.size() + 1);
    return node->WriteAttr(name, B_STRING_TYPE, 0, value.c_str(), value.size() + 1) == length;
}

bool removeAttribute(BNode* node, const char* name) {
    status_t result = node->RemoveAttr(name);
    return result == B_OK || result == B_ENTRY_NOT_FOUND;
}

// A routing attribute is replaced, not patched: a write at offset 0 replaces the whole value
// and its type.
bool replaceString(BNode* node, const char* name, const char* value) {
    return writeString(node, name, value != nullptr ? value : "");
}

// The whole text of a string attribute up to its first NUL, whatever its size; false when it
// is missing, empty or unreadable.
bool readWholeText(BNode* node, const char* name, std::string* text) {
    for (int attempt = 0; attempt < 4; attempt++) {
        attr_info info;
        if (node->GetAttrInfo(name, &info) != B_OK || info.size <= 0)
            return false;
        // One byte more than announced tells a value that grew meanwhile.
        std::vector<char> buffer(static_cast<size_t>(info.size) + 1);
        ssize_t got = node->ReadAttr(name, B_STRING_TYPE, 0, buffer.data(), buffer.size());
        if (got <= 0)
            return false;
        if (static_cast<size_t>(got) < buffer.size()) {
            text->assign(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(got)));
            return !text->empty();
        }
    }
    return false;
}

bool writeAll(BFile* file, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = file->Write(data.data() + done, data.size() - done);
        if (wrote == B_INTERRUPTED)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

int32 dateAttributeValue(const char* content) {
    time_t seconds = parsedate(content, -1);
    if (seconds < std::numeric_limits<int32>::min() || seconds > std::numeric_limits<int32>::max())
        return -1;
    return static_cast<int32>(seconds);
}

} // namespace

bool mMessage822::createMessageID() {
    struct tm utc;
    char stamp[512];
    if (!currentUTC(&utc) || formatTime(stamp, sizeof stamp, "%Y%m%d%H%M%S.", &utc) == 0)
        return false;
    char* host = sSocketSupport::getLocalAddress();
    std::string id = std::string("<") + stamp + std::to_string(system_time()) + "@" +
                     (host != nullptr ? host : "") + ">";
    delete[] host;
    return AddHeaderLine("Message-ID", id.c_str(), false);
}

bool mMessage822::createMessageFileName() {
    std::string idPart = fileNamePart(GetHeaderContent("Message-ID", 0));
    delete[] messageFileName;
    messageFileName = nullptr;

    std::string folder = dayFolder();
    BDirectory day;
    if (day.SetTo(folder.c_str()) == B_ENTRY_NOT_FOUND) {
        // Every folder on the way, since a fresh volume has not even "/boot/home".
        createFolder("/boot");
        createFolder("/boot/home");
        createFolder(kStoreRoot);
        createFolder(folder.c_str());
    }
    std::string name = fileNameWith(folder, idPart, static_cast<uint64>(system_time()));
    messageFileName = sString::duplicateString(name.data(), name.size());
    writeWholeFile = true;
    messageFileIsNew = true;
    return messageFileName != nullptr;
}

void mMessage822::cloneMessage() {
    removeMessageFileName();
}

const char* mMessage822::GetMessageFileName() const {
    return messageFileIsNew ? nullptr : messageFileName;
}

void mMessage822::removeMessageFileName() {
    delete[] messageFileName;
    messageFileName = nullptr;
    messageFileIsNew = false;
    writeWholeFile = true;
}

// A file name just made may name a file another message got first: that one is never
// overwritten, the name gets a new suffix instead. A known file is rewritten in place.
bool mMessage822::openMessageFile(BFile* file) {
    if (!messageFileIsNew) {
        uint32 mode = B_WRITE_ONLY | B_CREATE_FILE;
        if (writeWholeFile)
            mode |= B_ERASE_FILE;
        return file->SetTo(messageFileName, mode) == B_OK;
    }
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        status_t result =
            file->SetTo(messageFileName, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        if (result == B_OK) {
            messageFileIsNew = false;
            return true;
        }
        if (result != B_FILE_EXISTS)
            return false;
        std::string name(messageFileName);
        size_t dot = name.rfind('.');
        uint64 taken = strtoull(name.c_str() + dot + 1, nullptr, 16);
        uint64 suffix = static_cast<uint64>(system_time());
        if (suffix <= taken)
            suffix = taken + 1;
        name.resize(dot + 1);
        name += suffixDigits(suffix);
        delete[] messageFileName;
        messageFileName = sString::duplicateString(name.data(), name.size());
        if (messageFileName == nullptr)
            return false;
    }
    return false;
}

// The content is only written when it changed, and then openMessageFile has erased the file or
// created it: the file is empty and the position at its start.
bool mMessage822::writeContent(BFile* file) const {
    std::string content;
    const uint32 headerCount = GetHeaderLineCount();
    for (uint32 i = 0; i < headerCount; i++)
        appendStoredHeaderLines(*GetHeaderEntry(i), content);
    content += "\r\n";
    const uint32 bodyCount = GetBodyLineCount();
    for (uint32 i = 0; i < bodyCount; i++) {
        const char* line = GetBodyLine(i);
        if (line != nullptr)
            content += line;
        content += "\r\n";
    }
    return writeAll(file, content);
}

bool mMessage822::writeHeaderAttributes(BFile* file) const {
    const uint32 headerCount = GetHeaderLineCount();
    for (uint32 i = 0; i < headerCount; i++) {
        const HeaderEntry* entry = GetHeaderEntry(i);
        const char* name = entry->GetHeaderName();
        const char* content = entry->GetHeaderContent();
        if (content == nullptr)
            content = "";
        if (sameName(name, "Date")) {
            int32 seconds = dateAttributeValue(content);
            unsigned char bytes[4];
            for (int b = 0; b < 4; b++)
                bytes[b] = static_cast<unsigned char>(static_cast<uint32>(seconds) >> (8 * b));
            if (file->WriteAttr("Message822:Date", B_TIME_TYPE, 0, bytes, 4) != 4)
                return false;
        } else {
            std::string attribute = std::string("Message822:") + name;
            // A name the volume cannot hold has no attribute; the header still is stored.
            if (attribute.size() < B_ATTR_NAME_LENGTH &&
                !writeString(file, attribute.c_str(), content))
                return false;
        }
        if (sameName(name, "From")) {
            char* fromName = mMessage822Support::extractName(content);
            char* fromAddress = mMessage822Support::extractAddress(content);
            bool written = fromName != nullptr && fromAddress != nullptr &&
                           writeString(file, "Kessaly:fromname", fromName) &&
                           writeString(file, "Kessaly:fromAddress", fromAddress);
            delete[] fromName;
            delete[] fromAddress;
            if (!written)
                return false;
        }
    }
    return true;
}

bool mMessage822::storeRecipients(BFile* file) {
    if (file == nullptr)
        return false;
    if (!recipientsChanged)
        return true;
    if (!removeAttribute(file, "Kessaly:recipients"))
        return false;
    const int32 count = recipients.CountItems();
    if (count > 0) {
        std::string joined;
        for (int32 i = 0; i < count; i++) {
            if (i > 0)
                joined += ',';
            joined += static_cast<const char*>(recipients.ItemAt(i));
        }
        if (!writeString(file, "Kessaly:recipients", joined))
            return false;
    }
    recipientsChanged = false;
    return true;
}

bool mMessage822::storeKessalyFields(BFile* file) {
    if (!storeRecipients(file))
        return false;
    struct Field {
        bool& changed;
        const char* name;
        const char* value;
    };
    Field fields[] = {
        {statusChanged, "Kessaly:status", status},
        {targetChanged, "Kessaly:target", target},
        {sourceChanged, "Kessaly:source", source},
        {folderChanged, "Kessaly:folder", folder},
    };
    for (Field& field : fields) {
        if (!field.changed)
            continue;
        if (!replaceString(file, field.name, field.value))
            return false;
        field.changed = false;
    }
    return true;
}

bool mMessage822::StoreMessage() {
    return storeMessage(false);
}

bool mMessage822::StoreMessageDurably() {
    return storeMessage(true);
}

bool mMessage822::storeMessage(bool durably) {
    // A message is stored under its Message-ID, made now when it has none.
    if (findHeader("Message-ID", 0) == nullptr &&
        (!createMessageID() || findHeader("Message-ID", 0) == nullptr))
        return false;
    if (messageFileName == nullptr && !createMessageFileName())
        return false;
    // New content rewrites the whole file, and a whole file takes every attribute with it.
    if (contentChanged)
        writeWholeFile = true;
    if (writeWholeFile) {
        contentChanged = true;
        statusChanged = true;
        targetChanged = true;
        sourceChanged = true;
        folderChanged = true;
        recipientsChanged = true;
    }

    BFile file;
    if (!openMessageFile(&file)) {
        printf("Failed to create messagefile %s\n", messageFileName);
        return false;
    }

    // A failure restores the flags as they are now, so the next store tries the same again.
    const bool flags[] = {contentChanged, statusChanged, targetChanged,
                          sourceChanged,  folderChanged, recipientsChanged};
    auto restoreFlags = [&]() {
        contentChanged = flags[0];
        statusChanged = flags[1];
        targetChanged = flags[2];
        sourceChanged = flags[3];
        folderChanged = flags[4];
        recipientsChanged = flags[5];
    };
    // One transaction: a query sees the old attributes or all the new ones. A group commit may
    // run this again, so it starts from the flags as they are now.
    auto writeAttributes = [&]() {
        restoreFlags();
        BAttributeBatch batch(&file);
        bool written = batch.InitCheck() == B_OK;
        if (written && writeWholeFile)
            written = BNodeInfo(&file).SetType(kMessageType) == B_OK;
        if (written && contentChanged)
            written = writeHeaderAttributes(&file);
        if (written)
            written = storeKessalyFields(&file);
        return batch.Commit() == B_OK && written;
    };
    // The content first: a durable store syncs it (with the node's key, given now) before the
    // attributes are committed; inside a batch the batch's durable commit does.
    bool written = !contentChanged || writeContent(&file);
    if (written && durably)
        written = BAttributeBatch::CommitInGroup(&file, writeAttributes) == B_OK;
    else if (written)
        written = BAttributeBatch::SyncOnDurableCommit(&file) == B_OK && writeAttributes();
    if (!written) {
        restoreFlags();
        return false;
    }
    contentChanged = false;
    writeWholeFile = false;
    return true;
}

bool mMessage822::ReadMessage(const entry_ref* ref) {
    if (ref == nullptr)
        return false;
    BEntry entry(ref, false);
    BPath path;
    if (entry.InitCheck() != B_OK || entry.GetPath(&path) != B_OK || path.Path() == nullptr)
        return false;
    return ReadMessage(path.Path());
}

// ReadLine ends the lines at a read error as at the end of the file. A read that failed left
// the position where it was, so one more read tells them apart: at the end it gives 0 bytes,
// after a failure an error again or the bytes the failed read missed.
bool mMessage822::readLines(int descriptor) {
    struct stat st;
    if (fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    char carry[2048];
    uint64 carryLength = 0;
    while (char* line = sString::ReadLine(descriptor, carry, sizeof carry, &carryLength, 0)) {
        AddLine(line);
        delete[] line;
    }
    char probe;
    ssize_t got;
    do {
        got = read(descriptor, &probe, 1);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

bool mMessage822::ReadMessage(const char* path) {
    if (path == nullptr)
        return false;
    BNode node(path);
    BPath hostPath(path);
    if (node.InitCheck() != B_OK || hostPath.InitCheck() != B_OK)
        return false;
    if (!readFileLines(hostPath.Path()))
        return false;

    // The file is this message's from now on.
    delete[] messageFileName;
    messageFileName = sString::duplicateString(path);
    messageFileIsNew = false;

    // The routing values the attributes hold.
    std::string text;
    if (readWholeText(&node, "Kessaly:recipients", &text))
        AddRecipients(text.c_str());
    if (readWholeText(&node, "Kessaly:status", &text))
        setStatus(text.c_str());
    if (readWholeText(&node, "Kessaly:target", &text))
        setTarget(text.c_str());
    if (readWholeText(&node, "Kessaly:source", &text))
        setSource(text.c_str());
    if (readWholeText(&node, "Kessaly:folder", &text))
        setFolder(text.c_str());

    if (findHeader("Message-ID", 0) == nullptr && !createMessageID())
        return false;

    // As stored: nothing to write back.
    writeWholeFile = false;
    contentChanged = false;
    statusChanged = false;
    targetChanged = false;
    sourceChanged = false;
    folderChanged = false;
    recipientsChanged = false;
    return true;
}

bool mMessage822::readFileLines(const char* hostPath) {
    int descriptor;
    do {
        descriptor = open(hostPath, O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return false;
    const bool read = readLines(descriptor);
    close(descriptor);
    return read;
}

bool mMessage822::ReadMessageText(const char* path, bool* madeMessageID) {
    if (madeMessageID != nullptr)
        *madeMessageID = false;
    if (path == nullptr)
        return false;
    BPath hostPath(path);
    if (hostPath.InitCheck() != B_OK || !readFileLines(hostPath.Path()))
        return false;
    if (findHeader("Message-ID", 0) != nullptr)
        return true;
    if (madeMessageID != nullptr)
        *madeMessageID = true;
    return createMessageID();
}

void mMessage822::SetCurrentDate() {
    struct tm local;
    if (!currentLocal(&local))
        return;
    char text[256];
    if (formatTime(text, sizeof text, "%a, %d %b %Y %H:%M:%S", &local) == 0)
        return;
    long offset = local.tm_gmtoff;
    char sign = offset >= 0 ? '+' : '-';
    long magnitude = offset >= 0 ? offset : -offset;
    char zone[32];
    constexpr long secondsPerMinute = 60;
    constexpr long secondsPerHour = 60 * secondsPerMinute;
    snprintf(zone, sizeof zone, " %c%02ld%02ld", sign, magnitude / secondsPerHour,
             magnitude % secondsPerHour / secondsPerMinute);
    std::string value = std::string(text) + zone;
    RemoveHeaderLine("Date");
    AddHeaderLine("Date", value.c_str(), false);
}

void mMessage822::AddReceivedBy(const char* fromHost, const char* byHost, const char* protocol) {
    uint32 number = 0;
    char* address = nullptr;
    if (fromHost != nullptr && sSocketSupport::lookupIPNumber(fromHost, &number))
        address = sSocketSupport::translateToIPAddress(number);
    struct tm local;
    char stamp[80] = "";
    if (currentLocal(&local))
        formatTime(stamp, sizeof stamp, "%d %b %Y %H:%M:%S %Z ", &local);
    std::string value = std::string("from ") + (fromHost != nullptr ? fromHost : "") + "(" +
                        (address != nullptr ? address : "not resolved") + ") by " +
                        (byHost != nullptr ? byHost : "") + " with " +
                        (protocol != nullptr ? protocol : "") + ";" + stamp;
    delete[] address;
    AddHeaderLine("Received", value.c_str(), true);
}

void mMessage822::SetReference(const mMessage822* referenced) {
    if (referenced == nullptr)
        return;
    const char* id = referenced->GetHeaderContent("Message-ID", 0);
    if (id == nullptr)
        return;
    const char* references = referenced->GetHeaderContent("References", 0);
    std::string value = references != nullptr ? std::string(references) + " " + id : id;
    AddHeaderLine("References", value.c_str(), false);
}
