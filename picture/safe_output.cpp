// safe_output.cpp - see safe_output.h.
#include "picture/safe_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "core/cleanup_signals.h"

namespace {

// Temporary names still on disk, for the signal handler: fixed storage,
// nothing to allocate or lock when a signal arrives.
constexpr int SLOTS = 2;
char pending[SLOTS][PATH_MAX + 16];
volatile sig_atomic_t used[SLOTS];

void removePending() {
    for (int i = 0; i < SLOTS; i++)
        if (used[i]) unlink(pending[i]);
}

void onSignal(int signal) {
    removePending();
    std::signal(signal, SIG_DFL);
    raise(signal);  // delivered when the handler returns: the default action
}

// The handlers are there only while a temporary is on disk, and the ones
// before them come back after: a program that embeds this (the Python
// module) keeps its own Ctrl-C between pictures. A signal the caller
// ignores (nohup, a size limit meant to fail the write) stays ignored.
struct sigaction previousActions[CLEANUP_SIGNAL_COUNT];

void guardSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, sig);
    for (int i = 0; i < CLEANUP_SIGNAL_COUNT; i++) {
        sigaction(CLEANUP_SIGNALS[i], nullptr, &previousActions[i]);
        if (previousActions[i].sa_handler != SIG_IGN) sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
    }
}

void releaseSignals() {
    for (int i = 0; i < CLEANUP_SIGNAL_COUNT; i++) sigaction(CLEANUP_SIGNALS[i], &previousActions[i], nullptr);
}

// The cleanup signals held back while a temporary's name and its mark in
// the table change together, so that none is left unmarked on disk.
struct HoldSignals {
    sigset_t old;
    HoldSignals() {
        sigset_t block;
        sigemptyset(&block);
        for (int sig : CLEANUP_SIGNALS) sigaddset(&block, sig);
        sigprocmask(SIG_BLOCK, &block, &old);
    }
    ~HoldSignals() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

int pendingCount() {
    int n = 0;
    for (int i = 0; i < SLOTS; i++) n += used[i] != 0;
    return n;
}

// Both with the signals held.
void markPending(int slot) {
    if (pendingCount() == 0) guardSignals();
    used[slot] = 1;
}

void clearPending(int slot) {
    used[slot] = 0;
    if (pendingCount() == 0) releaseSignals();
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file not yet there: its folder resolved, and its own name. A symbolic
// link to nothing yet is followed to the name it holds.
std::string resolvedName(std::string path) {
    char link[PATH_MAX];
    struct stat st;
    for (int hops = 0; hops < 40 && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); hops++) {
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n <= 0) break;
        link[n] = '\0';
        path = link[0] == '/' ? std::string(link) : folderOf(path) + "/" + link;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char folder[PATH_MAX];
    if (!realpath(folderOf(path).c_str(), folder)) return path;
    return std::string(folder) + "/" + name;
}

bool failWith(const std::string& path, const char* reason, std::string* error) {
    *error = path + ": " + reason;
    return false;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
    if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolvedName(a) == resolvedName(b);
}

bool outputTargetUsable(const std::string& path, std::string* error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;  // nothing there yet: the write says what else is wrong
    if (S_ISDIR(st.st_mode)) return failWith(path, "is a folder", error);
    return S_ISREG(st.st_mode) || failWith(path, "is not a regular file", error);
}

bool beginOutput(const std::string& path, SafeOutput* out, std::string* error) {
    static const int atExit = std::atexit(removePending);
    (void)atExit;
    out->target = path;
    mode_t mode = 0666;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) return failWith(path, std::strerror(errno), error);
        out->target = resolved;
    }
    if (stat(out->target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failWith(path, "is a folder", error);
        if (!S_ISREG(st.st_mode)) return failWith(path, "is not a regular file", error);
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return failWith(path, std::strerror(errno), error);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    int slot = 0;
    while (slot < SLOTS && used[slot]) slot++;
    if (slot == SLOTS) return failWith(path, "too many outputs at once", error);
    const std::string temp = folderOf(out->target) + "/.finlines-XXXXXX";
    if (temp.size() >= sizeof pending[slot]) return failWith(path, "name too long", error);
    int fd, made;
    {
        HoldSignals hold;
        std::memcpy(pending[slot], temp.c_str(), temp.size() + 1);
        fd = mkstemp(pending[slot]);
        made = errno;
        if (fd >= 0) markPending(slot);
    }
    if (fd < 0) return failWith(path, std::strerror(made), error);
    out->slot = slot;
    out->temp = pending[slot];
    if (fchmod(fd, mode) != 0 || !(out->file = fdopen(fd, "wb"))) {
        const int saved = errno;
        if (!out->file) close(fd);
        abandonOutput(out);
        return failWith(path, std::strerror(saved), error);
    }
    return true;
}

bool completeOutput(SafeOutput* out, std::string* error) {
    bool ok = std::fflush(out->file) == 0 && fsync(fileno(out->file)) == 0;
    int saved = errno;
    if (std::fclose(out->file) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    out->file = nullptr;
    if (!ok) {
        abandonOutput(out);
        return failWith(out->target, std::strerror(saved), error);
    }
    return true;
}

bool commitOutput(SafeOutput* out, std::string* error) {
    HoldSignals hold;
    if (std::rename(out->temp.c_str(), out->target.c_str()) != 0) {
        const int saved = errno;
        abandonOutput(out);
        return failWith(out->target, std::strerror(saved), error);
    }
    clearPending(out->slot);
    out->slot = -1;
    return true;
}

bool finishOutput(SafeOutput* out, std::string* error) {
    return completeOutput(out, error) && commitOutput(out, error);
}

void abandonOutput(SafeOutput* out) {
    if (out->file) std::fclose(out->file);
    out->file = nullptr;
    if (out->slot >= 0) {
        HoldSignals hold;
        unlink(out->temp.c_str());
        clearPending(out->slot);
        out->slot = -1;
    }
}
