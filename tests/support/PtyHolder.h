#pragma once
// Another program that holds a serial device, as a terminal program or a modem daemon does: a
// python3 process that opens the device and keeps it, by an exclusive lock ("lock") or by the
// terminal's exclusive mode ("exclusive"), until Stop() or the end of the object.
//
// The process is started with a plain fork and exec, which ThreadSanitizer follows (a
// vfork-style spawn, as Qt's process class uses, confuses it in a program with threads).
#include <sys/types.h>

#include <string>

class PtyHolder {
public:
    PtyHolder(const std::string& path, const std::string& how);
    ~PtyHolder();
    PtyHolder(const PtyHolder&) = delete;
    PtyHolder& operator=(const PtyHolder&) = delete;

    // True once the device is held.
    bool Ready() const { return ready_; }
    long Pid() const { return long(pid_); }
    // What the process wrote (for a failure message).
    std::string Output() const { return output_; }
    void Stop();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool ready_ = false;
    std::string output_;
};
