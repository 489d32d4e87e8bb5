// What the SMTP protocol layer's tests share: a layer that records its hooks, messages made
// from lines and recipients, and the scripted server's usual opening.
#pragma once

#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "mMessage822.h"
#include "npSMTPClient.h"
#include "sSocket.h"

namespace smtp_testing {

using testing_support::expectStep;
using testing_support::jsonText;
using testing_support::ScriptedServer;
using testing_support::sendStep;
using testing_support::steps;

// A protocol layer that records each hook as a word, with its argument where it has one.
class RecordingLayer : public npSMTPClient {
public:
    RecordingLayer() { SetConfiguration(&configuration); }

    void logConnecting() override { hooks.push_back("connecting"); }
    void logConnectingDone(bool ok) override { hooks.push_back(ok ? "connected" : "notConnected"); }
    void logOpeningSession() override { hooks.push_back("opening"); }
    void logOpeningSessionDone(bool ok) override { hooks.push_back(ok ? "opened" : "notOpened"); }
    void logSendingMessage(const mMessage822*) override { hooks.push_back("sending"); }
    void logSendingMessageDone(const mMessage822*, bool ok) override {
        hooks.push_back(ok ? "sent" : "notSent");
    }
    void logInvalidRecipient(const mMessage822*, const char* recipient) override {
        hooks.push_back(std::string("invalid ") + recipient);
    }

    // Points at the server on the loopback interface, HELO with "client.example".
    void useServer(uint16 port) {
        delete[] configuration.address;
        configuration.address = new char[10];
        memcpy(configuration.address, "127.0.0.1", 10);
        configuration.port = port;
        delete[] configuration.domainName;
        configuration.domainName = new char[15];
        memcpy(configuration.domainName, "client.example", 15);
    }

    Configuration configuration;
    std::vector<std::string> hooks;
};

// A message of lines (header lines, "", body lines) with recipients.
inline std::unique_ptr<mMessage822> makeMessage(const std::vector<std::string>& lines,
                                                const std::vector<std::string>& recipients) {
    auto message = std::make_unique<mMessage822>();
    for (const std::string& line : lines)
        message->AddLine(line.c_str());
    for (const std::string& recipient : recipients)
        message->AddRecipient(recipient.c_str());
    return message;
}

// The server's steps of a greeting and HELO.
inline std::vector<std::string> greetingSteps() {
    return {sendStep("220 server.example ready"), expectStep("HELO client.example"),
            sendStep("250 hello")};
}

// The steps of one accepted message to one recipient, its data kept in dataFile (or not).
inline std::vector<std::string> messageSteps(const std::string& from, const std::string& to,
                                             const std::string& dataFile = "") {
    return {expectStep("MAIL FROM:<" + from + ">"),
            sendStep("250 sender ok"),
            expectStep("RCPT TO:<" + to + ">"),
            sendStep("250 recipient ok"),
            expectStep("DATA"),
            sendStep("354 go on"),
            "{\"expectData\": " + jsonText(dataFile) + "}",
            sendStep("250 queued")};
}

inline std::vector<std::string> join(std::vector<std::string> first,
                                     const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace smtp_testing
