// fd_io.cpp - see fd_io.h.
#include "import/fd_io.h"

#include <unistd.h>

#include <cerrno>

// Both loops repeat the system call until the whole size has moved, stepping past each short
// count; a size of 0 succeeds without a call.
bool writeAll(int fd, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

bool readAll(int fd, void* data, size_t size) {
    char* p = (char*)data;
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file; bytes read before it stay in data.
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}
