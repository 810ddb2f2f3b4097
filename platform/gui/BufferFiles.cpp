/*
 * Writes or appends a whole byte buffer through POSIX calls; every open, seek, write or close
 * failure shows a File Error box and returns -2.
 */
#include "platform/gui/BufferFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gui/Dialogs.h"

namespace {

// Loops over partial writes and retries after EINTR; a zero-byte write is treated as failure so
// the loop cannot spin forever.
int32_t WriteAll(int fd, const uint8_t* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            return -1;
        done += static_cast<size_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t FileError(const char* text)
{
    Dialogs::MessageBox(QString::fromUtf8(text), QStringLiteral("File Error"), MB_OKCANCEL);
    return -2;
}

} // namespace

int32_t WriteBufferToFile(const std::string& fileName, const uint8_t* data, size_t length)
{
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return FileError("Can't perform create or write!");
    const int32_t n = WriteAll(fd, data, length);
    // Closing before the check releases the descriptor on every path, and a failed close also
    // counts as failure.
    const bool closed = ::close(fd) == 0;
    if (n < 0 || !closed)
        return FileError("Can't perform create or write!");
    return n;
}

int32_t AppendBufferToFile(const std::string& fileName, const uint8_t* data, size_t length)
{
    // There is no O_CREAT, so a missing file fails here and appending never creates one.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return FileError("Can't perform append!");
    int32_t n = -1;
    if (::lseek(fd, 0, SEEK_END) >= 0)
        n = WriteAll(fd, data, length);
    const bool closed = ::close(fd) == 0;
    if (n < 0 || !closed)
        return FileError("Can't perform append!");
    return n;
}
