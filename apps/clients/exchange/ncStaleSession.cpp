// Ended sessions found before a new step.
#include "ncStaleSession.h"

#include "OS.h"
#include "sSocket.h"

namespace {

// How long the rest of a pending line may take; it is sent already, or never comes.
constexpr bigtime_t kPendingLineWait = 200000;

} // namespace

bool ncStaleSession::dropIfEnded(sSocket* socket, std::string* line) {
    if (!socket->isConnected() || !socket->isInputPending())
        return false;
    socket->setReadDeadline(system_time() + kPendingLineWait);
    char* pending = socket->readLine();
    socket->setReadDeadline(0);
    if (line != nullptr)
        *line = pending != nullptr ? pending : "";
    delete[] pending;
    socket->dropConnection();
    return true;
}
