// The common root of a client program's server configuration records, so that the shell's
// settings own them whatever the program's chain of record levels.
#pragma once

class ClientConfiguration {
public:
    virtual ~ClientConfiguration() {}
};
