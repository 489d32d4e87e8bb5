// pop3d running in the test's process on a scratch volume: its settings file written by the
// test, its settings, logger and listener made as the application makes them.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

#include "Listener.h"
#include "Logger.h"
#include "LoopbackClient.h"
#include "ServerTestSupport.h"
#include "Settings.h"

namespace pop3_testing {

class Pop3Server : public server_testing::InProcessServer {
public:
    Pop3Server() : InProcessServer("pop3d") {}
    ~Pop3Server() { stop(); }

    void writeSettings(const std::string& lines, mode_t mode = 0600) const {
        writeSettingsFile(lines, mode);
    }
    void start() {
        settings = new Settings();
        logger = new Logger(settings->getLogFile());
        listener = new Listener(settings, logger);
    }
    void stop() { endParts(listener, logger, settings); }

    Settings* settings = nullptr;
    Logger* logger = nullptr;
    Listener* listener = nullptr;
};

// A raw client that reads the greeting and sends commands, one answer line at a time.
class Pop3Client : public testing_support::LoopbackClient {
public:
    explicit Pop3Client(uint16 port) : LoopbackClient(port) { greeting = readLine(); }

    // The first line of the answer to line.
    std::string command(const std::string& line) {
        sendLine(line);
        return readLine().value_or("(no answer)");
    }
    // The whole answer to line, a multi-line one up to its ".", lines joined with CR LF.
    std::string listing(const std::string& line) {
        sendLine(line);
        std::string first = readLine().value_or("(no answer)");
        if (first.rfind("+OK", 0) != 0)
            return first + "\r\n";
        return first + "\r\n" + readUntil(".");
    }
    bool login(const std::string& name, const std::string& password) {
        return command("USER " + name).rfind("+OK", 0) == 0 &&
               command("PASS " + password) == "+OK authorization successful";
    }

    std::optional<std::string> greeting;
};

} // namespace pop3_testing
