// A temporary boot volume filled with message files as the suite stores them, for the query
// benchmarks: 5 KB of content and 28 attributes each (the type, seven "Kessaly:" fields and 20
// header attributes, the date among them), with the attributes the queries test declared as
// indices.
//
// The messages, by index i of N:
//   every 10th (i % 10 == 0): a mailbox's new mail, status "New", target "pop3user";
//   i % 50 == 7:              sent mail, status "Sent", target "smtp";
//   the rest:                 status "New" or "Read" in turn, target "user<i % 50>".
//   Subject "A special offer <i>" for i % 50 == 1 (2 %), else "Message <i>"; From
//   "sender<i>@example.com"; To "someone@example.org"; Date 1600000000 + i.
//
// KESSALY_BENCH_VOLUME names a folder to keep the volume in instead (made when missing, filled
// only up to what it lacks), so that profiling runs need not fill it again.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "BAttributeBatch.h"
#include "BFile.h"
#include "BVolume.h"
#include "BVolumeRoster.h"
#include "ScratchFolder.h"
#include "TypeConstants.h"
#include "fs_index.h"

namespace bench_support {

class MessageVolume {
public:
    static constexpr int kHeaderAttributes = 20;
    static constexpr size_t kContentBytes = 5 * 1024;
    // Files stored in one attribute batch while filling.
    static constexpr int kFillBatch = 500;

    MessageVolume() : scratch("kessaly-query-bench"), root(scratch.root()) {
        if (!scratch.wasMade()) {
            fprintf(stderr, "cannot make a temporary volume: %s\n", strerror(scratch.error()));
            abort();
        }
        if (const char* kept = getenv("KESSALY_BENCH_VOLUME")) {
            root = kept;
            std::filesystem::create_directories(root);
            setenv("KESSALY_ROOT", root.c_str(), 1);
            FILE* count = fopen(countPath().c_str(), "r");
            if (count != nullptr) {
                if (fscanf(count, "%ld", &stored) != 1)
                    stored = 0;
                fclose(count);
            }
        }
        std::filesystem::create_directory(root + "/mail");
        BVolume boot;
        BVolumeRoster().GetBootVolume(&boot);
        for (const char* name : {"BEOS:TYPE", "Kessaly:status", "Kessaly:target",
                                 "Message822:Subject", "Message822:From", "Message822:To"})
            fs_create_index(boot.Device(), name, B_STRING_TYPE, 0);
        fs_create_index(boot.Device(), "Message822:Date", B_TIME_TYPE, 0);
    }

    // Stores messages until the volume holds count of them.
    void fill(long count) {
        const std::string content = makeContent();
        while (stored < count) {
            std::string first = messagePath(stored);
            BFile anchor(first.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
            BAttributeBatch batch(&anchor);
            for (int i = 0; i < kFillBatch && stored < count; i++, stored++)
                storeMessage(stored, content);
        }
        if (getenv("KESSALY_BENCH_VOLUME") != nullptr) {
            FILE* out = fopen(countPath().c_str(), "w");
            if (out != nullptr) {
                fprintf(out, "%ld\n", stored);
                fclose(out);
            }
        }
    }

    const std::string& folder() const { return root; }
    long messages() const { return stored; }
    std::string messagePath(long index) const {
        return root + "/mail/message." + std::to_string(index);
    }

private:
    std::string countPath() const { return root + "/messages-stored"; }

    static std::string makeContent() {
        std::string content;
        while (content.size() < kContentBytes)
            content += "A line of a message body, as long as lines in mail usually are.\r\n";
        content.resize(kContentBytes);
        return content;
    }

    void storeMessage(long i, const std::string& content) {
        std::string path = messagePath(i);
        BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        file.Write(content.data(), content.size());
        const char* status = "Read";
        std::string target = "user" + std::to_string(i % 50);
        if (i % 10 == 0) {
            status = "New";
            target = "pop3user";
        } else if (i % 50 == 7) {
            status = "Sent";
            target = "smtp";
        } else if (i % 2 == 1) {
            status = "New";
        }
        std::string number = std::to_string(i);
        writeString(file, "BEOS:TYPE", "message/rfc822", B_MIME_STRING_TYPE);
        writeString(file, "Kessaly:status", status);
        writeString(file, "Kessaly:target", target);
        writeString(file, "Kessaly:source", "pop3");
        writeString(file, "Kessaly:folder", "None");
        writeString(file, "Kessaly:recipients", "someone@example.org");
        writeString(file, "Kessaly:fromname", "Sender " + number);
        writeString(file, "Kessaly:fromAddress", "sender" + number + "@example.com");
        int32 date = static_cast<int32>(1600000000 + i);
        file.WriteAttr("Message822:Date", B_TIME_TYPE, 0, &date, sizeof(date));
        writeString(file, "Message822:Subject",
                    (i % 50 == 1 ? "A special offer " : "Message ") + number);
        writeString(file, "Message822:From", "sender" + number + "@example.com");
        writeString(file, "Message822:To", "someone@example.org");
        writeString(file, "Message822:Message-ID", "<" + number + "@mail.example.com>");
        for (int header = 5; header < kHeaderAttributes; header++)
            writeString(file, "Message822:X-Header-" + std::to_string(header),
                        "value " + std::to_string(header) + " of message " + number);
    }

    static void writeString(BFile& file, const std::string& name, const std::string& value,
                            type_code type = B_STRING_TYPE) {
        file.WriteAttr(name.c_str(), type, 0, value.c_str(), value.size() + 1);
    }

    testing_support::ScratchVolume scratch;
    std::string root;
    long stored = 0;
};

} // namespace bench_support
