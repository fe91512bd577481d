// process_runner.cpp - see process_runner.h.
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/scratch_folder.h"

namespace {
constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options) {
    ProcessResult result;
    ScratchFolder capture;
    chmod(capture.path().c_str(), 0777);  // the unprivileged child writes here too
    const std::string outPath = capture.file("out"), errPath = capture.file("err");

    const pid_t pid = fork();
    if (pid < 0) {
        result.err = "fork failed";
        return result;
    }
    // From here to execv the code runs in the child. Failures leave through _exit, which does not
    // flush stdio buffers copied from the parent, so the test program's pending output is not
    // written twice.
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) _exit(121);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        int ends[2];
        if (options.stdoutClosed) {
            if (pipe(ends) != 0) _exit(121);
            // The pipe is made after the fork, so the child holds its only read end. Once that is
            // closed, a write to stdout raises SIGPIPE or, if the program ignores the signal,
            // fails with EPIPE.
            close(ends[0]);
            dup2(ends[1], 1);
            close(ends[1]);
            signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
        }
        setpgid(0, 0);  // so that a hang can be ended with everything it started
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(122);
        if (options.asUnprivileged && geteuid() == 0) {
            // The order matters: setuid comes last because the groups can no longer be changed
            // once root is given up. The capture files were opened and the working folder entered
            // before this, still with root's rights.
            if (setgroups(0, nullptr) != 0 || setgid(NOGROUP) != 0 || setuid(NOBODY) != 0) _exit(CANNOT_GIVE_UP_ROOT);
        }
        if (options.fileSizeLimit > 0) {
            const rlimit size = {(rlim_t)options.fileSizeLimit, (rlim_t)options.fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(122);
            signal(SIGXFSZ, options.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(CANNOT_EXECUTE);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int status = 0;
    struct rusage usage = {};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // The negative pid signals the whole process group that the child made with setpgid.
            // The blocking wait then reaps the child, so status and usage are filled in on this
            // path too.
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.maxResidentKb = usage.ru_maxrss;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // Both files must be read before the return, as capture's destructor removes the folder that
    // holds them.
    result.out = readBytes(outPath);
    result.err = readBytes(errPath);
    return result;
}

std::string describe(const ProcessResult& r) {
    std::ostringstream s;
    // The time limit is tested first, because a child killed for it normally has its signal set as
    // well.
    if (r.timedOut)
        s << "timed out (a hang)";
    else if (r.signal)
        s << "ended by signal " << r.signal << " (" << strsignal(r.signal) << ")";
    else
        s << "exit status " << r.exitCode;
    s << "\n--- stdout ---\n" << r.out << "--- stderr ---\n" << r.err;
    return s.str();
}

std::string regexQuote(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    // In the replacement, $& stands for the matched character and the backslash for itself, so a.b
    // becomes a\.b.
    return std::regex_replace(text, special, R"(\$&)");
}
