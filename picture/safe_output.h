// safe_output.h - output files that appear whole or not at all. Each is
// written under a temporary name in its own folder and renamed over the
// target only when it is complete; the temporary goes away on every
// failure, at exit() and on the signals of core/cleanup_signals.h (SIGINT,
// SIGTERM, SIGHUP, SIGXFSZ).
//
// What the target may be: a missing name (a new file with the mode that
// umask leaves of 0666), a regular file (replaced, keeping its mode) or a
// symlink to a regular file (the file it names is replaced, the link
// stays). A directory, device, FIFO or socket is refused.
#pragma once

#include <cstdio>
#include <string>

struct SafeOutput {
    std::string target;  // the file that is replaced at the end
    std::string temp;    // where it is written meanwhile
    FILE* file = nullptr;
    int slot = -1;       // in the table the signal handler cleans up
};

// True when `a` and `b` name one file however they are spelled (./x, a
// symbolic link to it, a folder reached two ways): the same device and
// inode for files that exist, the same resolved folder and name for files
// not yet there. Two outputs that are one file would lose one of them.
bool sameFile(const std::string& a, const std::string& b);

// Whether `path` may be an output's target as beginOutput takes one, for a
// program that writes it another way or checks it long before: false with
// beginOutput's "PATH: is a folder" or "PATH: is not a regular file" (a
// device, a FIFO, a socket, or a link to one). A missing name is usable.
bool outputTargetUsable(const std::string& path, std::string* error);

// Opens the temporary file. Returns false and fills `error` ("PATH: reason")
// when the target cannot be written. Any number of outputs may be open at
// once, from any threads.
bool beginOutput(const std::string& path, SafeOutput* out, std::string* error);
// Flushes, closes and renames. Returns false, removes the temporary and
// fills `error` ("PATH: reason", naming the target) when any step fails.
bool finishOutput(SafeOutput* out, std::string* error);
// Its two halves, for outputs that go together: complete every one (flush
// to disk, close), then commit every one (rename), so that a full disk
// leaves none of them replaced.
bool completeOutput(SafeOutput* out, std::string* error);
bool commitOutput(SafeOutput* out, std::string* error);
// Closes and removes the temporary; the target is left as it was.
void abandonOutput(SafeOutput* out);

// For a program that answers Ctrl-C itself (the Python module raises
// KeyboardInterrupt, and the interpreter must live on to run its `finally`):
// SIGINT is left to its handler, and the program looks for an interrupt
// before it commits, abandoning its outputs when there was one. Called once,
// before any output is begun.
void leaveInterruptToCaller();
