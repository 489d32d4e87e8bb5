// A server's listener that takes its ports, connection limit, address and host-name flag from
// the server's settings.
#pragma once

#include "sListener.h"

class sServerSettings;

class sServerListener : public sListener {
public:
    // settings must outlive the listener.
    sServerListener(const char* serverName, const sServerSettings* settings);

    uint16 getPortNumber(uint32 index) const override;
    // MaxConnections read as unsigned, so -1 means no limit.
    uint32 getMaxConnections() const override;
    bool getResolveHostNames() const override;
    uint32 getListenAddress() const override;

private:
    const sServerSettings* const settings;
};
