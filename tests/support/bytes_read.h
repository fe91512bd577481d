// bytes_read.h - how many bytes this process has read, for tests that
// check that a reader stops early in a big file.
#pragma once

#include <cstdio>

// The rchar line of /proc/self/io: bytes read by read() and its kin since
// the process started, or -1 where the kernel does not say.
inline long long bytesReadByThisProcess() {
    FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return -1;
    char line[128];
    long long value = -1;
    while (std::fgets(line, sizeof line, io))
        if (std::sscanf(line, "rchar: %lld", &value) == 1) break;
    std::fclose(io);
    return value;
}
