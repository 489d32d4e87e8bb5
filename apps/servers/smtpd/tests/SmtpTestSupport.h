// smtpd running in the test's process on a scratch volume, with a resolver the test controls.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "Listener.h"
#include "Logger.h"
#include "LoopbackClient.h"
#include "Resolver.h"
#include "ServerTestSupport.h"
#include "Settings.h"

namespace smtp_testing {

// Names by number and numbers by name, as the test sets them; nothing is looked up.
class StubResolver : public Resolver {
public:
    void setReverse(uint32 number, const std::string& name) {
        std::lock_guard<std::mutex> guard(lock);
        reverse[number] = name;
    }
    void setForward(const std::string& name, uint32 number) {
        std::lock_guard<std::mutex> guard(lock);
        forward.insert({name, number});
    }
    std::optional<std::string> reverseName(uint32 number) override {
        std::lock_guard<std::mutex> guard(lock);
        auto found = reverse.find(number);
        if (found == reverse.end())
            return std::nullopt;
        return found->second;
    }
    bool forwardIncludes(const std::string& name, uint32 number) override {
        std::lock_guard<std::mutex> guard(lock);
        return forward.count({name, number}) > 0;
    }

private:
    std::mutex lock;
    std::map<uint32, std::string> reverse;
    std::set<std::pair<std::string, uint32>> forward;
};

class SmtpServer : public server_testing::InProcessServer {
public:
    SmtpServer() : InProcessServer("smtpd") {}
    ~SmtpServer() { stop(); }

    // The settings file with a DomainName line before lines.
    void writeSettings(const std::string& lines) const {
        writeSettingsFile("DomainName mx.test\n" + lines);
    }
    void start() {
        settings = new Settings();
        logger = new Logger(settings->getLogFile());
        listener = new Listener(settings, logger, &resolver);
    }
    void stop() { endParts(listener, logger, settings); }

    StubResolver resolver;
    Settings* settings = nullptr;
    Logger* logger = nullptr;
    Listener* listener = nullptr;
};

// A raw client: reads the greeting; each command gives its answer's lines joined by CR LF.
class SmtpClient : public testing_support::LoopbackClient {
public:
    explicit SmtpClient(uint16 port) : LoopbackClient(port) { greeting = readLine(); }

    std::string command(const std::string& line) { return smtpCommand(line); }

    std::optional<std::string> greeting;
};

} // namespace smtp_testing
