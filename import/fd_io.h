// fd_io.h - whole reads and writes on pipes, through EINTR and short counts:
// the guarded import's answer and the mesh servers of the tools.
#pragma once

#include <cstddef>

// Writes all `size` bytes; false when the other end is gone or on an error.
bool writeAll(int fd, const void* data, size_t size);
// Reads exactly `size` bytes; false at an end of file before them or on an error.
bool readAll(int fd, void* data, size_t size);
