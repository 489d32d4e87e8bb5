// What the durable store tests and their helper program share: the messages they store and the
// attributes each must have afterwards.
#pragma once

#include <map>
#include <string>

#include "BNode.h"
#include "mMessage822.h"

namespace durable_testing {

// Message n, about bodyBytes of body, with four headers.
inline void compose(mMessage822& message, const std::string& n, size_t bodyBytes = 2000) {
    message.AddLine(("Message-ID: <" + n + ".durable@example.org>").c_str());
    message.AddLine(("From: Sender " + n + " <sender" + n + "@example.org>").c_str());
    message.AddLine(("Subject: Durable " + n).c_str());
    message.AddLine("Date: Mon, 5 Feb 2024 10:00:00 +0000");
    message.AddLine("");
    const std::string line = "A line of the body of message " + n + ", as long as lines are.";
    for (size_t bytes = 0; bytes < bodyBytes; bytes += line.size() + 2)
        message.AddLine(line.c_str());
    message.AddRecipients("someone@example.org");
}

// The string attributes message n has once stored (with their NULs), besides its date.
inline std::map<std::string, std::string> expectedStrings(const std::string& n) {
    auto text = [](const std::string& value) { return value + '\0'; };
    return {
        {"BEOS:TYPE", text("message/rfc822")},
        {"Message822:Message-ID", text("<" + n + ".durable@example.org>")},
        {"Message822:From", text("Sender " + n + " <sender" + n + "@example.org>")},
        {"Message822:Subject", text("Durable " + n)},
        {"Kessaly:fromname", text("Sender " + n)},
        {"Kessaly:fromAddress", text("sender" + n + "@example.org")},
        {"Kessaly:recipients", text("someone@example.org")},
        {"Kessaly:status", text("New")},
        {"Kessaly:target", text("Orvane")},
        {"Kessaly:source", text("")},
        {"Kessaly:folder", text("None")},
    };
}

// Every attribute a stored message has.
constexpr int kAttributesPerMessage = 12;

// "" when the file at path holds every attribute of message n, else what is wrong.
inline std::string checkStored(const std::string& path, const std::string& n) {
    BNode node(path.c_str());
    if (node.InitCheck() != B_OK)
        return path + ": cannot be opened";
    for (const auto& [name, value] : expectedStrings(n)) {
        attr_info info;
        if (node.GetAttrInfo(name.c_str(), &info) != B_OK)
            return path + ": no " + name;
        std::string stored(static_cast<size_t>(info.size), '\0');
        if (node.ReadAttr(name.c_str(), info.type, 0, stored.data(), stored.size()) != info.size ||
            stored != value)
            return path + ": " + name + " is \"" + stored + "\"";
    }
    attr_info date;
    if (node.GetAttrInfo("Message822:Date", &date) != B_OK || date.size != 4)
        return path + ": no Message822:Date";
    return "";
}

} // namespace durable_testing
