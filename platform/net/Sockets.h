#pragma once
// Stream-socket components: a non-blocking TCP client and a TCP server with its list of client
// connections, notified through the main thread's event loop.
//
// Events run on the main thread, each through the guard, so nothing thrown in a handler crosses
// the event loop. A failure reaches OnError (OnClientError) with a Winsock error number; a
// handler that sets ErrorCode to 0 silences it, otherwise ESocketError is raised after the
// handler returns (and shown in a stop box). A peer that closes or resets the connection is a
// disconnect, not an error.
//
// Reading and back-pressure: OnRead fires when bytes arrive and fires again, through the event
// loop, while bytes remain after a handler has taken some, so a handler that takes a bounded
// amount each time still receives everything in order. A handler that takes nothing while bytes
// wait pauses reading (PauseReading does the same on request): the bytes stay in the socket, the
// socket's small input buffer fills, and TCP flow control stops the peer. ResumeReading lets
// OnRead fire again at once when bytes wait. Bytes that arrived before the peer closed are
// delivered before the disconnect event.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QAbstractSocket>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Component.h"
#include "platform/gui/Event.h"
#include "platform/gui/Exceptions.h"

class QTcpSocket;
class QTcpServer;

// Winsock error numbers carried by socket failures.
namespace WinsockError {
constexpr int WouldBlock = 10035;
constexpr int AccessDenied = 10013;
constexpr int NotSupported = 10045;
constexpr int AddressInUse = 10048;
constexpr int AddressNotAvailable = 10049;
constexpr int NetworkUnreachable = 10051;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int NoBufferSpace = 10055;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostUnreachable = 10065;
constexpr int HostNotFound = 11001;
} // namespace WinsockError

// The Winsock number for a failure that the socket layer reported (its kind and its text, which
// tells apart the failures that share a kind). Never 0.
int SocketErrorCode(QAbstractSocket::SocketError error, const QString& text);
// A short German description of a Winsock number.
std::string SocketErrorText(int code);

// What the failing socket was doing.
enum TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

class ESocketError : public Exception {
public:
    ESocketError(int code, const std::string& msg) : Exception(msg), code_(code) {}
    int ErrorCode() const { return code_; }

private:
    int code_;
};

// One connection: the client's, or one that the server accepted.
class TCustomWinSocket {
public:
    explicit TCustomWinSocket();
    virtual ~TCustomWinSocket();
    TCustomWinSocket(const TCustomWinSocket&) = delete;
    TCustomWinSocket& operator=(const TCustomWinSocket&) = delete;

    // Bytes waiting to be received.
    int ReceiveLength() const;
    // Moves up to Count waiting bytes to Buf, oldest first; returns how many (0 when none wait).
    int ReceiveBuf(void* Buf, int Count);
    // Queues Count bytes for sending; returns Count, or -1 when not connected.
    int SendBuf(const void* Buf, int Count);
    int SendText(const std::string& Text) { return SendBuf(Text.data(), int(Text.size())); }

    bool Connected() const;
    // The peer's address as text (an IPv4 peer as dotted quad) and port; after the connection
    // has ended, the last peer's; empty and 0 before any.
    std::string RemoteAddress() const;
    int RemotePort() const;
    std::string LocalAddress() const;
    int LocalPort() const;

    // Back-pressure, see the top of this file.
    void PauseReading();
    void ResumeReading();
    bool ReadingPaused() const { return paused_; }

    // Ends the connection; the owner's disconnect event fires when it was connected.
    virtual void Close() = 0;

    void* Data = nullptr;

protected:
    // Called by the owners.
    void Attach(QTcpSocket* s); // takes ownership
    void Detach();              // drops the socket without events
    QTcpSocket* QtSocket() const { return socket_; }
    // Runs the read event while bytes wait and reading is not paused.
    void DispatchRead();
    // The peer has gone: keeps the bytes still unread so they are delivered first.
    void KeepUnread();
    void ClearUnread();
    void ScheduleRead();

    virtual void FireRead() = 0;
    // After the last unread byte of a closed connection has been taken.
    virtual void Drained() = 0;

    QObject ctx_; // context of the connections to the current socket

private:
    QTcpSocket* socket_ = nullptr;
    QByteArray unread_;   // bytes of a connection the peer has closed
    std::string lastRemoteAddress_;
    int lastRemotePort_ = 0;
    bool draining_ = false;
    bool paused_ = false;
    bool dispatching_ = false;
    bool scheduled_ = false;
    int taken_ = 0;
    std::shared_ptr<bool> alive_;
};

using TSocketNotifyEvent = TEvent<void(TObject* Sender, TCustomWinSocket* Socket)>;
using TSocketErrorEvent = TEvent<void(TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode)>;

class TClientSocket;

class TClientWinSocket : public TCustomWinSocket {
public:
    explicit TClientWinSocket(TClientSocket* owner) : owner_(owner) {}
    void Close() override;

private:
    friend class TClientSocket;
    void FireRead() override;
    void Drained() override;
    TClientSocket* owner_;
};

// The TCP client. Address (a numeric address) is used when set, else Host (a name resolved
// without blocking). Setting Active starts the connect; OnConnect or OnError tells how it ended.
class TClientSocket : public TComponent {
public:
    explicit TClientSocket(TComponent* AOwner = nullptr);
    ~TClientSocket() override;

    const std::string& Address() const { return address_; }
    void SetAddress(const std::string& Value) { address_ = Value; }
    const std::string& Host() const { return host_; }
    void SetHost(const std::string& Value) { host_ = Value; }
    int Port() const { return port_; }
    void SetPort(int Value) { port_ = Value; }

    // True from the start of a connect until the connection ends or is closed.
    bool Active() const { return active_; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    TClientWinSocket* Socket() { return &socket_; }

    TSocketNotifyEvent OnConnecting; // the address is known, the connect has begun
    TSocketNotifyEvent OnConnect;
    TSocketNotifyEvent OnDisconnect;
    TSocketNotifyEvent OnRead;
    TSocketNotifyEvent OnWrite; // everything sent so far has gone out
    TSocketErrorEvent OnError;

private:
    friend class TClientWinSocket;
    void Start();
    void Stop(bool events);
    void Failed(QAbstractSocket::SocketError e);
    void Report(int code, TErrorEvent kind);
    void PeerGone();
    void Finish();

    std::string address_;
    std::string host_;
    int port_ = 0;
    bool active_ = false;
    bool connected_ = false;
    unsigned generation_ = 0;
    TClientWinSocket socket_{this};
};

class TServerSocket;

class TServerClientWinSocket : public TCustomWinSocket {
public:
    TServerClientWinSocket(TServerSocket* owner, QTcpSocket* s);
    void Close() override;

private:
    friend class TServerSocket;
    void FireRead() override;
    void Drained() override;
    TServerSocket* owner_;
    bool closed_ = false;
};

// The server's list of connections, in the order they were accepted.
class TServerWinSocket {
public:
    int ActiveConnections() const { return int(connections_.size()); }
    // Connection i (0 = accepted first), or nullptr when there is no such connection.
    TCustomWinSocket* Connections(int i) const;
    // ResumeReading on every connection.
    void ResumeReading();

private:
    friend class TServerSocket;
    std::vector<TServerClientWinSocket*> connections_;
};

// The TCP server: listens on Port on every interface while Active.
class TServerSocket : public TComponent {
public:
    explicit TServerSocket(TComponent* AOwner = nullptr);
    ~TServerSocket() override;

    int Port() const { return port_; }
    void SetPort(int Value) { port_ = Value; }

    bool Active() const { return server_ != nullptr; }
    // Starting to listen raises ESocketError when the port cannot be taken (Active stays false).
    // Stopping closes every connection, each with its disconnect event.
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    TServerWinSocket* Socket() { return &list_; }

    TSocketNotifyEvent OnListen;
    TSocketNotifyEvent OnClientConnect;
    // Fires while the leaving connection is still in the list.
    TSocketNotifyEvent OnClientDisconnect;
    TSocketNotifyEvent OnClientRead;
    TSocketNotifyEvent OnClientWrite;
    TSocketErrorEvent OnClientError;

private:
    friend class TServerClientWinSocket;
    void Accept();
    void Failed(TServerClientWinSocket* c, QAbstractSocket::SocketError e);
    void Leave(TServerClientWinSocket* c, bool events);

    int port_ = 0;
    QTcpServer* server_ = nullptr;
    QObject ctx_;
    TServerWinSocket list_;
    std::vector<std::unique_ptr<TServerClientWinSocket>> owned_;
    std::vector<std::unique_ptr<TServerClientWinSocket>> gone_; // freed from the event loop
    bool sweep_ = false;
};
