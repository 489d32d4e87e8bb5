// One Internet message in memory: header entries, body lines, recipients, newsgroups and the
// routing values that the message store keeps in file attributes; reads, stores and sends itself.
#pragma once

#include "BList.h"
#include "SupportDefs.h"

class BFile;
class sSocket;
struct entry_ref;

// Every string handed in is copied; every string handed out is owned by the message (or entry)
// and stays valid until the entry or field it comes from changes. Header names are compared
// ignoring ASCII case, except where a name must be exactly "Newsgroups". One thread at a time.
class mMessage822 {
public:
    // One header: its name as written and the parts of its content, split at unescaped
    // semicolons (a part keeps its ";").
    class HeaderEntry {
    public:
        // Parsed from one header line: the text before the first ":" is the name, the rest
        // becomes content parts. Invalid for an empty or blank line and for one without ":".
        explicit HeaderEntry(const char* line);
        // A copy of name with the parts of content; valid when at least one part was made.
        HeaderEntry(const char* name, const char* content);
        HeaderEntry();
        ~HeaderEntry();

        HeaderEntry(const HeaderEntry&) = delete;
        HeaderEntry& operator=(const HeaderEntry&) = delete;

        bool isValid() const;
        const char* GetHeaderName() const;
        // The name, ":" and each part after one blank; for an entry without parts the line it
        // was parsed from, trailing white space cut.
        const char* GetHeaderLine() const;
        // The joined line after its first ":" and the white space behind it; NULL when there is
        // no line or no ":".
        const char* GetHeaderContent() const;
        // NULL past the last part.
        const char* GetHeaderContent(uint32 part) const;
        // Splits text into parts; a part joins the last one (after a blank) unless that ends in
        // ";". Returns the number of parts made, joined ones included; 0 for NULL.
        uint32 AddHeaderContent(const char* text);

    private:
        void addPart(const char* text, uint64 length);

        // Built on demand by the const getters and dropped whenever a part is added.
        mutable char* line;
        char* name;
        BList contents;
        bool valid;
        // Length and allocated size of the last part, so a header folded over many lines is
        // joined in linear time.
        uint64 lastPartLength;
        uint64 lastPartCapacity;
    };

    // Progress of SendMessage, counted in message lines as GetLineCount counts them.
    class Callback {
    public:
        virtual ~Callback();
        virtual void SendingInProgress(const mMessage822* message, uint32 linesDone,
                                       uint32 linesTotal);
    };

    // Empty: status "New", target "Orvane", source "", folder "None", no file, every change
    // flag set.
    mMessage822();
    virtual ~mMessage822();

    mMessage822(const mMessage822&) = delete;
    mMessage822& operator=(const mMessage822&) = delete;

    // One line of message text without its line end. A first line without ":" makes the whole
    // text body; in the header an empty line ends it and a line starting with white space
    // continues the last header.
    void AddLine(const char* line);
    // A header line or a continuation line; false when nothing was added.
    bool AddHeaderLine(const char* line);
    // A header of name and value, first when atTop, else last; false when value gives no part.
    bool AddHeaderLine(const char* name, const char* value, bool atTop);
    // Removes every header of that name; true if one was removed.
    bool RemoveHeaderLine(const char* name);

    const HeaderEntry* GetHeaderEntry(uint32 index) const;
    HeaderEntry* GetHeaderEntry(uint32 index);
    const char* GetHeaderLine(uint32 index) const;
    // Of the n-th header (from 0) of that name.
    const char* GetHeaderLine(const char* name, uint32 n) const;
    const char* GetHeaderContent(const char* name, uint32 n) const;
    const char* GetHeaderContent(const char* name, uint32 n, uint32 part) const;

    virtual uint32 GetHeaderLineCount() const;
    virtual uint32 GetBodyLineCount() const;
    virtual void AddBodyLine(const char* line);
    virtual const char* GetBodyLine(uint32 index) const;

    // Header entries + body lines + 1 for the empty line between them.
    uint32 GetLineCount() const;
    // Joined header line n, "" for the separator, else body line n - headers - 1.
    const char* GetLine(uint32 n) const;

    const char* GetStatus() const;
    const char* GetTarget() const;
    const char* GetSource() const;
    const char* GetFolder() const;
    // NULL counts as "".
    void setStatus(const char* text);
    void setTarget(const char* text);
    void setSource(const char* text);
    void setFolder(const char* text);
    void removeTarget();
    void removeSource();

    // The bare address of the text; nothing for NULL.
    void AddRecipient(const char* text);
    // Splits at every "," (quotes and brackets notwithstanding) and adds each piece's address.
    void AddRecipients(const char* text);
    const char* GetRecipient(uint32 index) const;
    void removeRecipient(uint32 index);
    void removeRecipients();

    void AddNewsgroup(const char* name);
    // Names separated by commas, blanks or tabs.
    void AddNewsgroups(const char* text);
    const char* GetNewsgroup(uint32 index) const;
    void removeNewsgroups();

    // Writes the message to its file in the store, naming a new one when it has none; only what
    // changed since the last read or store is written, all attributes in one transaction. Each
    // header is stored so that ReadMessage gives back its parts and its line.
    // False (every change flag kept for a retry) when no Message-ID can be made or any write
    // fails. Nothing is synced: a power loss may lose what was stored. Inside a BAttributeBatch
    // the file is registered for the batch's CommitDurably() (BAttributeBatch.h).
    bool StoreMessage();
    // StoreMessage that returns true only once this message's file, its folder entry and its
    // attributes are on disk: the content is written and synced with the node's key, then the
    // folder, then the attributes are committed in the transaction that the threads storing at
    // the same moment share, and the store's log synced (BAttributeBatch::CommitInGroup). False,
    // with nothing of the attributes kept, when any of it fails. Inside a BAttributeBatch it
    // only stores, like StoreMessage, and the batch's CommitDurably() gives that promise for
    // every message stored in it instead.
    bool StoreMessageDurably();
    // Reads a message file and its routing attributes into this (new) message. False for a
    // node that is not a regular file and on a read error (what was read stays in the message).
    bool ReadMessage(const entry_ref* ref);
    bool ReadMessage(const char* path);
    // Reads only the text of a message file into this (new) message, adding a "Message-ID"
    // when it has none, as ReadMessage does (*madeMessageID, when given, tells whether it
    // did); its attributes are not read, and the message keeps no file (a StoreMessage would
    // write a new one). For readers that only send or look at the text.
    bool ReadMessageText(const char* path, bool* madeMessageID = nullptr);
    // Sets the file name of a new file in today's day folder, creating the folders it needs.
    bool createMessageFileName();
    // Appends a new "Message-ID" header, also when there is one; false without UTC time.
    bool createMessageID();
    // Replaces every "Date" header by one with the current local time.
    void SetCurrentDate();
    // Inserts a "Received" header as the first header.
    void AddReceivedBy(const char* fromHost, const char* byHost, const char* protocol);
    // Appends a "References" header pointing to the referenced message.
    void SetReference(const mMessage822* referenced);
    // Forgets the file: the next store writes a new file with every attribute.
    void cloneMessage();
    // The file this message was read from, or that a store created or wrote for it (kept when
    // a later write into it failed); NULL before the first store and after cloneMessage.
    const char* GetMessageFileName() const;
    void removeMessageFileName();
    // The routing attributes whose flags are set, each flag cleared once written; false at the
    // first failed write.
    bool storeRecipients(BFile* file);
    bool storeKessalyFields(BFile* file);

    // Writes header lines, an empty line, the body and "." on socket; with maxLines not 0
    // stops after that many header and body lines (still ending with "."). Every line that
    // starts with "." (header lines too) gets one more "." in front. The lines go out in few
    // large sends, flushed before each progress report. False when any send fails; nothing is
    // sent after it.
    bool SendMessage(sSocket* socket, uint32 maxLines, Callback* callback) const;
    // SendMessage for the POP3 TOP answer: every header line, the empty line and the first
    // bodyLines body lines (0: none), then ".".
    bool SendMessageTop(sSocket* socket, uint32 bodyLines) const;

private:
    bool storeMessage(bool durably);
    bool sendLines(sSocket* socket, uint32 maxLines, bool limitCountsBodyOnly,
                   Callback* callback) const;
    const HeaderEntry* findHeader(const char* name, uint32 n) const;
    bool openMessageFile(BFile* file);
    // The lines of an open regular file through AddLine; false for another node or a read error.
    bool readLines(int descriptor);
    // Opens the file at the host path and reads its lines; false when it cannot be opened.
    bool readFileLines(const char* hostPath);
    bool writeContent(BFile* file) const;
    bool writeHeaderAttributes(BFile* file) const;

    BList headers;
    BList bodyLines;
    BList recipients;
    BList newsgroups;
    char* messageFileName;
    bool inHeader;
    bool atFirstLine;
    char* status;
    char* target;
    char* source;
    char* folder;
    bool writeWholeFile;
    bool contentChanged;
    bool statusChanged;
    bool targetChanged;
    bool sourceChanged;
    bool folderChanged;
    bool recipientsChanged;
    // messageFileName was just made and names no file of ours yet: the store must create it
    // exclusively and pick another name when the name is taken.
    bool messageFileIsNew;
};
