// The second process of the router tests: stores messages on the volume named by KESSALY_ROOT
// as the SMTP server does ("Received" first, recipients in RCPT order, status "New", target
// "Orvane", empty source, folder "None").
// Usage: orvane_smtpd_helper SPEC-FILE [batch]. Each line of the file is one message, fields
// separated by tabs: subject, recipients (","-separated), newsgroups, source, extra body bytes,
// and optionally a target other than "Orvane" and further header lines ("|"-separated).
// With "batch" all messages are stored inside one attribute batch. Prints the host path of
// every message stored, one per line; exit status 1 when one could not be stored.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BAttributeBatch.h"
#include "BNode.h"
#include "BPath.h"
#include "mMessage822.h"

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

bool store(const std::string& spec, int number, std::string* path) {
    std::vector<std::string> fields = split(spec, '\t');
    fields.resize(7);
    std::vector<std::string> recipients = split(fields[1], ',');
    mMessage822 message;
    message.AddLine("From: Sender <sender@client.example.net>");
    std::string to;
    for (const std::string& recipient : recipients)
        to += (to.empty() ? "" : ", ") + recipient;
    message.AddLine(("To: " + to).c_str());
    if (!fields[2].empty())
        message.AddLine(("Newsgroups: " + fields[2]).c_str());
    message.AddLine(("Subject: " + fields[0]).c_str());
    message.AddLine("Date: Wed, 01 Jan 2020 10:00:00 +0000");
    for (const std::string& header : split(fields[6], '|'))
        message.AddLine(header.c_str());
    message.AddLine(("Message-ID: <" + std::to_string(getpid()) + "." + std::to_string(number) +
                     "@client.example.net>")
                        .c_str());
    message.AddLine("");
    message.AddLine("Hello,");
    message.AddLine("the body.");
    size_t extra = strtoul(fields[4].c_str(), NULL, 10);
    if (extra > 0)
        message.AddLine(std::string(extra, 'x').c_str());
    // The peer as an address, so that no name lookup slows the store down.
    message.AddReceivedBy("192.0.2.1", "mx.example.org", "SMTP");
    for (const std::string& recipient : recipients)
        message.AddRecipient(recipient.c_str());
    message.setSource(fields[3].c_str());
    if (!fields[5].empty())
        message.setTarget(fields[5].c_str());
    if (!message.StoreMessage() || message.GetMessageFileName() == NULL)
        return false;
    BPath host(message.GetMessageFileName());
    *path = host.Path() != NULL ? host.Path() : "";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s spec-file [batch]\n", argv[0]);
        return 2;
    }
    std::ifstream specs(argv[1]);
    std::vector<std::string> lines;
    for (std::string line; std::getline(specs, line);)
        lines.push_back(line);
    std::unique_ptr<BNode> root;
    std::unique_ptr<BAttributeBatch> batch;
    if (argc > 2 && std::string(argv[2]) == "batch") {
        root = std::make_unique<BNode>("/boot");
        batch = std::make_unique<BAttributeBatch>(root.get());
    }
    std::vector<std::string> paths;
    bool failed = false;
    for (size_t i = 0; i < lines.size(); i++) {
        std::string path;
        if (store(lines[i], static_cast<int>(i), &path))
            paths.push_back(path);
        else
            failed = true;
    }
    if (batch && batch->Commit() != B_OK)
        return 1;
    for (const std::string& path : paths)
        printf("%s\n", path.c_str());
    return failed ? 1 : 0;
}
