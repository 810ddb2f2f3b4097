#pragma once
// The line the terminal runs on, whichever kind it is: the serial port, the TCP client or the
// TCP server. The main window keeps one of each kind and works on the active one, so starting,
// closing, sending and the status of the line are written once for all kinds.
#include <cstddef>
#include <cstdint>

class ITermLink {
public:
    virtual ~ITermLink() = default;
    // At program start, before Start: takes the address and port the settings gave this link.
    virtual void TakeAddress() {}
    // Opens the port, starts the server, or asks for a client connect.
    virtual void Start() = 0;
    // Closes the port, the client's socket, or the server with its connections.
    virtual void Close() = 0;
    // The port is open, or a connection is there to send to.
    virtual bool IsOpen() const = 0;
    // Status bar panels 2 and 3, and the RTS and DTR lamps as this link uses them.
    virtual void ShowStatus() = 0;
    // A left click on the RTS lamp: RTS on the serial line, start or stop of a TCP link.
    virtual void RtsLampClick() = 0;
    // One write of bytes; bytes nobody can take are dropped.
    virtual void Write(const uint8_t* data, size_t n) = 0;
    // One typed byte; false when it did not go out and does not count (a TCP link holds it
    // back while a connect runs, or has nobody to send to).
    virtual bool WriteTyped(uint8_t b) = 0;
};
