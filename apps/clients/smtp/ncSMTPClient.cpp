// The SMTP exchange controller.
#include "ncSMTPClient.h"

#include <cstdio>

ncSMTPClient::Configuration::Configuration() {}

// Frees only the target; the base destructor then frees the address and the domain name.
ncSMTPClient::Configuration::~Configuration() {
    delete[] target;
}

ncSMTPClient::ncSMTPClient() {}

ncSMTPClient::~ncSMTPClient() {}

void ncSMTPClient::logExchangingMessages(uint32) {}

void ncSMTPClient::logExchangingMessagesDone() {}

void ncSMTPClient::exchangeMessages() {
    PassHooks hooks;
    // The hooks capture this and call virtual methods, so overrides in a derived class are
    // reached.
    hooks.start = [this](uint32 count) { logExchangingMessages(count); };
    hooks.send = [this](mMessage822* message) { return SendMessage(&socket, message); };
    hooks.end = [this] { logExchangingMessagesDone(); };
    if (sendPass(hooks) == PassBusy)
        fprintf(stderr, "ncSMTPClient::exchangeMessages() working semaphore is blocked, failed\n");
}

// When the lock cannot be had, nothing is changed and the result is still true.
bool ncSMTPClient::SetConfiguration(const Configuration* newConfiguration) {
    if (!Lock())
        return true;
    configuration = newConfiguration;
    // The qualified call is needed because this method hides the protocol layer's one, which keeps
    // its own pointer to the same record.
    npSMTPClient::SetConfiguration(newConfiguration);
    if (newConfiguration == nullptr)
        configureQueue(false, nullptr, 0, 0, 0, 0);
    else
        configureQueue(true, newConfiguration->target, newConfiguration->rescanInterval,
                       newConfiguration->exchangeInterval, newConfiguration->hitDelay,
                       newConfiguration->socketTimeOut);
    Unlock();
    // Runs after Unlock, so the rescan starts with the new queue settings in place and this
    // method's lock released.
    Rescan();
    return true;
}
