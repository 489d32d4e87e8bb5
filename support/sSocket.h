// The suite's TCP endpoint: connects, listens and accepts, and exchanges CR LF terminated lines
// with a per-wait read time-out and a numbered code for the last failure.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <netinet/in.h>

#include "OS.h"
#include "SupportDefs.h"

// Error codes (getError): 0 no failure; 1 time-out, nothing arrived within the time-out;
// 2 not connected; 3 already connected; 4 the host name did not resolve; 5 socket failure
// (socket, bind, listen, connect, accept, send, receive or wait failed, the peer closed, or a
// line exceeded maxLineLength).
//
// One thread uses a socket at a time, except that any thread may call dropConnection to end a
// readLine, receiveData, validateSocket, writeLine or acceptConnection blocked in this socket;
// the blocked call returns promptly with error 2. The descriptor number stays reserved until
// the last call inside it has left, so a number the system reuses is never read by an old
// call.
class sSocket {
public:
    enum sSocketOption {
        // The domain-name getters return the dotted IP text instead of asking the resolver.
        NoNameLookup = 1
    };

    // What ended the line readLine returned last.
    enum LineEnd {
        NoLineEnd, // a partial last line, or no line yet
        CRLineEnd,
        LFLineEnd,
        CRLFLineEnd,
        LFCRLineEnd
    };

    // A line longer than this fails readLine with error 5 (the connection is dropped).
    static constexpr uint64 maxLineLength = 1024 * 1024;

    explicit sSocket(uint32 options);
    // A connected socket for a descriptor returned by accept and its peer address.
    sSocket(int descriptor, sockaddr_in peer, uint32 options);
    virtual ~sSocket();

    sSocket(const sSocket&) = delete;
    sSocket& operator=(const sSocket&) = delete;

    // A new unconnected socket; acceptConnection hands out sockets made by the second form,
    // so a subclass can supply its own type. The caller owns the result.
    virtual sSocket* createSocket(uint32 options) const;
    virtual sSocket* createSocket(int descriptor, sockaddr_in peer, uint32 options) const;

    // Error 3 when connected, 4 when the name does not resolve, 5 when the connect fails, 1
    // when it did not complete within the time-out, 2 when dropConnection ended it meanwhile
    // (from any thread). The connection sends without delay (TCP_NODELAY): the suite's
    // protocols alternate short commands and replies.
    bool connectActive(const char* host, uint16 port);
    bool connectActive(uint32 ipNumber, uint16 port);
    // Connects to the stored remote number and port.
    bool connectActive();

    // Listens (backlog 30) on the stored local number (0: every interface) and port, with
    // SO_REUSEADDR, so a port whose last connections linger in TIME_WAIT binds again. On
    // failure errno still tells why socket, bind or listen failed.
    bool connectPassive(uint16 port);
    bool connectPassive(uint32 ipNumber, uint16 port);
    bool connectPassive();

    // A new connected socket for the next peer, carrying this socket's options; the caller
    // owns it. NULL with error 2 when not listening, 5 when accept fails.
    sSocket* acceptConnection();

    // Ends the connection; safe from another thread while a call is blocked in this socket,
    // connectActive included. Not connected: error 2 and nothing else.
    void dropConnection();
    bool isConnected() const;
    // False with error 5 (and the socket dropped) when the peer has closed or the socket
    // failed; true with error 0 for a live connection; false with error 2 when not connected.
    bool validateSocket();
    // Whether the peer has sent something not yet read, or has closed: bytes are buffered or
    // can be received now. Never waits; bytes it receives stay buffered for readLine. The
    // partner of a line end already handed out does not count. False when not connected.
    bool isInputPending();

    // The next line without its line end (CR, LF, CR LF or LF CR end one line) as a new
    // array the caller frees with delete[]. NULL when nothing is left: error 1 time-out,
    // 2 not connected, 5 peer closed or failure.
    //
    // A complete line always comes back with getError() == 0. When the reader stops without a
    // line end, the bytes already received come back first as a last, partial line that
    // carries the code of the stop (1, 2 or 5); the next call returns NULL. So a caller that
    // must not act on a truncated line checks getError() != 0 after a non-NULL result.
    // The time-out bounds the whole line, from the call to its line end, so a peer that sends
    // a byte now and then cannot hold the reader; a read deadline, when set, cuts it shorter.
    //
    // The receive buffer starts at 1,024 bytes, doubles while a line does not fit, and goes
    // back to 1,024 bytes once a line longer than 64 KiB has been handed out.
    char* readLine();
    // What ended the line the last readLine returned. In the default mode a CR that was the
    // last byte received reports CRLineEnd even when an LF follows later (the next readLine
    // drops that LF as the CR's partner).
    LineEnd getLineEnd() const;
    // Strict line ends: CR LF, a bare CR and a bare LF each end a line and are reported as
    // what they are (LF CR is an LF, and the CR starts the next end); a CR that is the last
    // byte received waits for the next byte to tell CR LF from a bare CR. For data in which
    // only CR LF may end a line, so that the caller can refuse the others.
    void setStrictLineEnds(bool strict);
    // No read waits past this system_time(); 0 (the default) for no deadline. A read that
    // reaches it fails like a time-out (error 1).
    void setReadDeadline(bigtime_t deadline);

    // Sends text followed by CR LF; every byte must go out. Error 2 when not connected, 5 when
    // the send fails. text must not be NULL. A send that cannot go on for the time-out (the
    // peer reads nothing) drops the connection with error 1; sendData alike.
    bool writeLine(const char* text);

    // Raw bytes: what is buffered first, then one receive with the flags. -1 on failure
    // (error 2 or 5), 0 with error 1 on a time-out or error 0 when the peer has closed.
    int32 receiveData(void* destination, int32 length, int16 flags);
    // Sends all length bytes with the flags; length, or -1 with error 2 or 5.
    int32 sendData(const void* data, int32 length, int16 flags);

    uint16 getLocalPortNumber() const;
    uint16 getRemotePortNumber() const;
    // Refused with error 3 while connected.
    bool setLocalPortNumber(uint16 port);
    bool setRemotePortNumber(uint16 port);

    // False with error 2 when not connected. getLocalIPNumber also writes the trace
    // "sSocket::getLocalIPNumber() IP Number: 0x<number in hex>" to standard error on every
    // call that succeeds; it is part of the socket's behaviour, not left-over debugging.
    bool getLocalIPNumber(uint32& ipNumber);
    bool getRemoteIPNumber(uint32& ipNumber);
    // Dotted texts of the current connection, owned by the socket; NULL with error 2 when not
    // connected.
    const char* getLocalIPAddress();
    const char* getRemoteIPAddress();
    // Host names of the current connection, owned by the socket (the dotted text with
    // NoNameLookup). A failed lookup gives NULL with error 0 and is tried again next time; NULL
    // with error 2 when not connected.
    const char* getLocalDomainName();
    const char* getRemoteDomainName();
    // The remote domain name, or the remote IP text when there is no name.
    const char* getRemoteAddress();

    void addOption(sSocketOption option);
    void removeOption(sSocketOption option);
    void setOptions(uint32 options);

    int getError() const;
    // The descriptor, or -1 when there is none.
    int getSocket() const;
    uint32 getTimeOut() const;
    void setTimeOut(uint32 seconds);
    // Bytes the receive buffer holds now; for tests and diagnostics.
    uint64 getReceiveBufferSize() const;

private:
    // The codes getError reports, as numbered in the table above.
    static constexpr int noFailure = 0;
    static constexpr int timedOutFailure = 1;
    static constexpr int notConnectedFailure = 2;
    static constexpr int alreadyConnectedFailure = 3;
    static constexpr int unresolvedHostFailure = 4;
    static constexpr int socketFailure = 5;

    // Receive buffer sizes: the start, and the size above which it shrinks back to the start
    // once a line has been handed out.
    static constexpr uint64 initialBufferSize = 1024;
    static constexpr uint64 shrinkAboveSize = 64 * 1024;

    struct Channel;
    enum WaitResult { Ready, TimedOut, WaitFailed, Dropped };

    std::shared_ptr<Channel> currentChannel() const;
    void attachDescriptor(int descriptor);
    void attachChannel(std::shared_ptr<Channel> opened);
    // Connects descriptor to address within the time-out; false with the error set.
    bool connectWithin(const std::shared_ptr<Channel>& connecting);
    // True, with error 3 (already connected), while connected.
    bool refusedWhileConnected();
    bool closeConnection(int newError);
    void resetLineState();
    // Waits for events (POLLIN or POLLOUT) on descriptor until deadline (system_time()),
    // or until the read deadline when that is earlier.
    WaitResult waitFor(int descriptor, short events, bigtime_t deadline);
    bigtime_t deadlineAfterTimeOut() const;
    bool sendAll(const void* data, uint64 length, int flags);
    int32 receiveOnce(char* destination, int32 length, int16 flags);
    void learnLocalAddress(int descriptor);
    void dropLineEndPartner();
    // The length of the line end at index of the buffered bytes, 0 when the byte there ends no
    // line, -1 when the next byte must be waited for; sets lineEnd and the partner flags.
    int lineEndAt(int index);
    // Makes room for at least one more byte, doubling the buffer when it is full.
    void makeRoom();
    void shrinkBuffer();
    char* takeLine(int length, int lineEndLength);

    // Guards channel and the two remote texts (dropConnection frees them from any thread);
    // never held across a blocking call.
    mutable std::mutex channelLock;
    // The open descriptor; each call keeps its own reference while inside it, and the
    // descriptor is closed when the last reference goes.
    std::shared_ptr<Channel> channel;
    // The descriptor connectActive is connecting, and whether dropConnection ended it; both
    // guarded by channelLock.
    std::shared_ptr<Channel> connectingChannel;
    bool connectAbandoned = false;
    sockaddr_in address;
    uint16 remotePort = 0;
    uint32 remoteIPNumber = 0;
    uint16 localPort = 0;
    uint32 localIPNumber = 0;
    bool dropCRNext = false;
    bool dropLFNext = false;
    bool strictLineEnds = false;
    LineEnd lineEnd = NoLineEnd;
    bigtime_t readDeadline = 0;
    // Set while dropConnection runs; read by a blocked call in another thread.
    std::atomic<bool> closing{false};
    uint32 options;
    // Written by dropConnection in another thread as well as by the owning thread.
    std::atomic<int> error{noFailure};
    std::atomic<bool> connected{false};
    uint32 timeOut = 120;
    uint64 bufferSize = initialBufferSize;
    char* buffer;
    // The received bytes not yet handed out are buffer[bufferStart, bufferStart + buffered).
    int buffered = 0;
    int bufferStart = 0;
    // Made on demand by the owning thread; attachDescriptor drops them for a new connection.
    char* localDomainName = nullptr;
    char* localIPText = nullptr;
    char* remoteDomainName = nullptr;
    char* remoteIPText = nullptr;
};
