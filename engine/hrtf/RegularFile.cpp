/*
 * Opens regular files only and reads them through plain descriptors, which the caller closes.
 */
#include "engine/hrtf/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenRegularFile(const char* path, bool* notRegular)
{
    if (notRegular)
        *notRegular = false;
    // Non-blocking, so that opening a FIFO returns at once; for a regular
    // file the flag changes nothing.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info = {};
    // Checking the open descriptor, not the path, means the file tested is the one later read. A
    // folder can be opened read-only, so it is turned away here.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        if (notRegular)
            *notRegular = true;
        ::close(fd);
        return -1;
    }
    return fd;
}

long ReadUpTo(int fd, unsigned char* bytes, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        // One read may deliver less than asked, so the loop goes on until the buffer is full or
        // the file ends.
        const ssize_t got = ::read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

void CloseRegularFile(int fd)
{
    ::close(fd);
}
