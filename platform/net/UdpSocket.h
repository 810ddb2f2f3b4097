#pragma once
// The datagram-socket component: a non-blocking IPv4 UDP socket bound to a local port on all
// addresses and connected to one remote host and port, so that it receives only that peer's
// datagrams. Nothing here waits: a name is looked up through the event loop, and reads are
// polled by the owner.
//
// Events run on the caller's thread inside the calls that cause them (Open, SendBuf,
// ReceiveBuf, Close), except OnConnect or OnError after a name lookup, which run from the event
// loop. Failures carry Winsock error numbers (10035 when no datagram waits).
#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Event.h"

using TUdpDataEvent = TEvent<void(TObject* Sender, const uint8_t* Buf, int DataLen)>;
using TUdpErrorEvent = TEvent<void(TObject* Sender, int SocketError)>;

class TUdpSocket : public TComponent {
public:
    explicit TUdpSocket(TComponent* AOwner = nullptr);
    ~TUdpSocket() override;

    // The local host is shown only: the socket is always bound to every local address, so that
    // it reaches servers beyond the address the host name resolves to.
    std::string LocalHost;
    std::string LocalPort;  // decimal, 0 for any
    std::string RemoteHost; // dotted IPv4 address or host name
    std::string RemotePort; // decimal

    // This machine's host name.
    static std::string LocalHostName();

    // True from the connect to the remote end until Close.
    bool Active() const { return connected_; }
    void SetActive(bool Value) { Value ? Open() : Close(); }
    // Binds and connects; OnConnect tells success, OnError a failure (the socket is then
    // closed again, without OnDisconnect).
    void Open();
    // Closes the socket; OnDisconnect when it was connected.
    void Close();

    // Sends one datagram: OnSend first, then the send. Returns Count, or -1 after OnError.
    int SendBuf(const void* Buf, int Count);
    // Takes one waiting datagram into Buf (at most Count bytes; the rest of a longer one is
    // dropped). OnReceive gets the bytes and the datagram's full length. With no datagram
    // waiting, or not connected, OnError gets the failure. Returns the bytes taken or -1.
    int ReceiveBuf(void* Buf, int Count);

    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;
    TUdpDataEvent OnSend;
    TUdpDataEvent OnReceive;
    TUdpErrorEvent OnError;

private:
    void Connect(uint32_t address);
    void Fail(int code);

    int fd_ = -1;
    bool connected_ = false;
    unsigned generation_ = 0;
    std::unique_ptr<QObject> lookup_; // context of a running name lookup
};

// The Winsock number of an errno value (never 0).
int WinsockErrorOfErrno(int err);
