// sServerApplication: the order in which a server's parts end.
#include "sServerApplication.h"

#include "sListener.h"
#include "sLogger.h"
#include "sSettings.h"

// Holds the server's three parts from serve until endServing, which ends the listener first
// because its sessions may still use the logger and settings. Each pointer is then cleared, so the
// destructor's call is harmless after an earlier one.
sServerApplication::sServerApplication(const char* signature) : fApplication(signature) {}

sServerApplication::~sServerApplication() {
    endServing();
}

void sServerApplication::serve(sSettings* newSettings, sLogger* newLogger, sListener* newListener) {
    settings = newSettings;
    logger = newLogger;
    listener = newListener;
}

void sServerApplication::endServing() {
    delete listener;
    listener = nullptr;
    if (logger != nullptr && logger->Lock())
        logger->Quit();
    logger = nullptr;
    if (settings != nullptr && settings->Lock())
        settings->Quit();
    settings = nullptr;
}
