// process_runner.h - running a program as a user would (no shell between),
// and what it left: exit status, signal, memory, standard output and error.
#pragma once

#include <string>
#include <vector>

// What a finished (or stopped) child process left.
struct ProcessResult {
    int exitCode = -1;      // 0..255 when it exited, -1 otherwise
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timedOut = false;  // killed after the time limit: it hung
    long maxResidentKb = 0; // the most memory it (or a child it waited for) held
    std::string out, err;
};

// Exit statuses of the child before the program runs.
constexpr int CANNOT_GIVE_UP_ROOT = 123;  // asUnprivileged, but setuid failed
constexpr int CANNOT_EXECUTE = 124;       // e.g. user nobody cannot reach the program

struct RunOptions {
    std::string cwd;            // working folder of the child ("" = ours)
    bool asUnprivileged = false;  // run as user nobody (root reads every file)
    int timeoutSeconds = 120;   // a generous bound; reaching it means a hang
    bool stdoutClosed = false;  // stdout a pipe whose reader has gone (| head -1); `out` stays empty
    long fileSizeLimit = 0;     // bytes any file of the child may reach (RLIMIT_FSIZE); 0 = no limit
    bool ignoreFileSizeSignal = false;  // SIGXFSZ ignored: a write past the limit fails as on a full disk
};

// argv[0] is the program's path. Standard input is /dev/null.
ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// "exit 255" / "signal 11" / "timed out", for failure messages.
std::string describe(const ProcessResult& result);

// `text` as a regular expression that matches exactly it.
std::string regexQuote(const std::string& text);
