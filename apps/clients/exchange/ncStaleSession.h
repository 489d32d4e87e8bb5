// The check the protocol layers make before a new step on a connection that lay idle: a server
// that ended the session meanwhile (an idle time-out's "421", or a close) has left input
// pending, which would otherwise be read as the reply to the next command.
#pragma once

#include <string>

class sSocket;

class ncStaleSession {
public:
    ncStaleSession() = delete;

    // True when the connected socket had input pending or a closed peer: the pending line is
    // read (into *line when given) and the connection dropped, so the caller reconnects. False,
    // and nothing done, for a quiet live connection or an unconnected socket.
    static bool dropIfEnded(sSocket* socket, std::string* line = nullptr);
};
