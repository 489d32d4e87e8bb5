// A small server for the framework's tests: its acceptor greets with the connection's ID, echoes
// lines until "quit", and writes every hook into a shared journal.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sAcceptor.h"
#include "sConnection.h"
#include "sListener.h"
#include "sSocket.h"

namespace framework_testing {

// The hooks in the order they ran, as "incoming 0", "accepted 0", "end 0", ...
class Journal {
public:
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back(entry);
        changed.notify_all();
    }
    // Returns a copy taken under the lock, so callers can walk it while other threads go on adding
    // entries.
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
    bool contains(const std::string& entry) const {
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& seen : entries) {
            if (seen == entry)
                return true;
        }
        return false;
    }
    // How many entries start with prefix.
    int count(const std::string& prefix) const {
        // Takes no lock of its own because all() does; holding the mutex here as well would
        // deadlock, since std::mutex is not recursive.
        int found = 0;
        for (const std::string& entry : all())
            found += entry.rfind(prefix, 0) == 0 ? 1 : 0;
        return found;
    }
    // The entries about one connection.
    std::vector<std::string> about(uint64 id) const {
        std::vector<std::string> found;
        // The leading space keeps IDs apart: " 1" matches "end 1" but not "end 11".
        std::string suffix = " " + std::to_string(id);
        for (const std::string& entry : all()) {
            // The size test comes first because the subtraction would wrap round for an entry
            // shorter than the suffix.
            if (entry.size() > suffix.size() &&
                entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0)
                found.push_back(entry);
        }
        return found;
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> entries;
};

class EchoAcceptor : public sAcceptor {
public:
    // The journal is borrowed and must outlive every acceptor, whose destructor still writes to
    // it.
    EchoAcceptor(Journal* journal, int serial) : journal(journal), serial(serial) { live++; }
    ~EchoAcceptor() override {
        // Written before the count drops, so a test that sees live reach 0 also finds this entry
        // in the journal.
        journal->add("gone acceptor " + std::to_string(serial));
        live--;
    }

    // Runs one whole session: the greeting, then an echo for each line. It returns when the
    // greeting cannot be written, when readLine gives null, on a socket error or at "quit", which
    // is not echoed.
    void processConnection(sConnection* connection) override {
        sSocket* socket = connection->getSocket();
        socket->setTimeOut(60);
        journal->add("session " + std::to_string(connection->getID()));
        std::string greeting = "hello " + std::to_string(connection->getID()) + " port " +
                               std::to_string(connection->getPort()) + " acceptor " +
                               std::to_string(serial);
        if (!socket->writeLine(greeting.c_str()))
            return;
        while (char* line = socket->readLine()) {
            // readLine hands over an array that the caller frees; copying it at once allows a
            // single delete before any of the ways out of the loop.
            std::string text(line);
            delete[] line;
            // A line can arrive together with an error, so the error is checked as well and such a
            // line is not echoed.
            if (socket->getError() != 0 || text == "quit")
                break;
            socket->writeLine(text.c_str());
        }
    }
    void connectionIncoming(sConnection* connection) override {
        journal->add("incoming " + std::to_string(connection->getID()));
    }
    void connectionAccepted(sConnection* connection) override {
        // The host goes in the middle because Journal::about finds a connection's entries by the
        // ID at their end.
        journal->add(std::string("accepted from ") + connection->getHost() + " " +
                     std::to_string(connection->getID()));
    }
    void connectionEnd(sConnection* connection) override {
        journal->add("end " + std::to_string(connection->getID()));
    }

    // One count for all acceptors of the process, whichever listener made them; atomic so that
    // threads can make and end acceptors at the same time.
    static inline std::atomic<int> live{0};

private:
    Journal* journal;
    int serial;
};

class EchoListener : public sListener {
public:
    EchoListener(std::vector<uint16> ports, uint32 maxConnections, Journal* journal, Pauses pauses)
        : sListener("test", pauses), ports(std::move(ports)), maxConnections(maxConnections),
          journal(journal) {
        // Started in the body, once ports, maxConnections and journal are set, because the
        // overrides below read them.
        startListener();
    }
    // Stopped here and not left to the base destructor, by which time the members and overrides of
    // this class are gone.
    ~EchoListener() override { stopListener(); }

    uint16 getPortNumber(uint32 index) const override {
        // An index past the list gives 0: with two ports, indexes 0 and 1 give them and index 2
        // gives 0.
        return index < ports.size() ? ports[index] : 0;
    }
    uint32 getMaxConnections() const override { return maxConnections; }
    bool getResolveHostNames() const override { return false; }
    uint32 getListenAddress() const override { return 0x7f000001; }
    // The post-increment numbers acceptors from 0 in the order they are made, and that serial
    // shows in the greeting and in the "gone acceptor" entry. The caller gets a plain pointer; the
    // listener keeps none here.
    sAcceptor* createAcceptor() const override { return new EchoAcceptor(journal, created++); }

    // Counts every acceptor this listener ever made, ended ones included; EchoAcceptor::live gives
    // those that still exist.
    int acceptorsCreated() const { return created; }

private:
    std::vector<uint16> ports;
    uint32 maxConnections;
    Journal* journal;
    // Mutable because createAcceptor is const, yet has to advance the number.
    mutable std::atomic<int> created{0};
};

// Pauses short enough for tests.
inline sListener::Pauses shortPauses() {
    sListener::Pauses pauses;
    pauses.quietInterval = 60000000;
    pauses.busyPause = 2500000;
    pauses.noSocketPause = 200000;
    return pauses;
}

} // namespace framework_testing
