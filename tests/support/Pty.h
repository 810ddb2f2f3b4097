#pragma once
// A pseudo-terminal pair in raw mode on both ends, for serial tests: the port under test opens
// SlavePath(), the test plays the far end on the master.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int Master() const { return master_; }

    // Sends bytes to the port (blocking until all are written).
    void Send(const std::string& bytes);
    // Reads what the port sent until n bytes arrived or timeoutMs passed.
    std::string Receive(size_t n, int timeoutMs);
    // Everything that arrives within timeoutMs.
    std::string Drain(int timeoutMs);
    // Closes the master end: the port's device hangs up, as an unplugged adapter does.
    void CloseMaster();
    // The slave's line settings as the kernel holds them (a pty keeps 8 data bits, no parity).
    uint32_t Baud() const;
    bool TwoStopBits() const;
    bool RtsCts() const;
    // Sets the slave's baud rate from outside (a device's own setting).
    void SetBaud(uint32_t baud);

private:
    int master_ = -1;
    int slave_ = -1; // kept open so the slave's settings can be read and the tty lives on
    std::string slavePath_;
};

// A pty behind a name of the test's own: a symbolic link in a private folder. Unplugging closes
// the far end and removes the name; plugging in puts the name on a new pty. The kernel gives a
// freed pty number to the next pty of any process, so a port that went on probing a kernel
// name after its device had gone could take another program's device; a private name cannot.
class PluggablePty {
public:
    PluggablePty();
    ~PluggablePty();
    PluggablePty(const PluggablePty&) = delete;
    PluggablePty& operator=(const PluggablePty&) = delete;

    // The name the port opens (an absolute path).
    const std::string& Path() const { return link_; }
    // The pty behind the name; null while unplugged.
    PtyPair* Pty() const { return pty_.get(); }
    void Unplug();
    void PlugIn();

private:
    std::string dir_, link_;
    std::unique_ptr<PtyPair> pty_;
};

// Waits until pred() holds, serving hand-overs and Qt events meanwhile. Returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
