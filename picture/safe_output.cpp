// safe_output.cpp - see safe_output.h.
#include "picture/safe_output.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/cleanup_signals.h"

namespace {

// --- the temporaries a signal removes ------------------------------------------
// Every temporary on disk has a slot holding its name, so that the signal
// handler removes them all with nothing to allocate or lock. How many
// outputs are open at once is up to the caller: the programs hold two at
// most, but the Python module saves from as many threads as the program
// runs, each holding a PNG and an SVG while it waits for the drawing. So
// there is room for every one: a fixed table refused the saves beyond it
// (the picture lost), and waiting for a free slot would stall threads that
// each hold one output of a pair and wait for a second. The slots come in
// blocks: the first is static and serves the programs; more are allocated
// by beginOutput when every slot is taken, never by the handler, and never
// freed, so that a handler walking the chain reads no freed memory.
constexpr int BLOCK_SLOTS = 8;

enum SlotState : int {
    SLOT_FREE,
    SLOT_NAMING,   // the temporary is being made, under `tableLock`
    SLOT_PENDING,  // `name` is on disk
    SLOT_REMOVED,  // removed by a signal or exit(): the process is ending; never used again
};

struct Slot {
    std::atomic<int> state{SLOT_FREE};
    char name[PATH_MAX + 16] = {};  // initialised, so that the first block is set up before any code runs
};

struct SlotBlock {
    Slot slots[BLOCK_SLOTS];
    std::atomic<SlotBlock*> next{nullptr};
};

// A handler may only read atomics that take no lock.
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<SlotBlock*>::is_always_lock_free,
              "the signal handler reads the slots");

SlotBlock firstBlock;
// Taking and freeing slots, making temporaries and installing the handlers
// go one thread at a time; always with the cleanup signals held back in
// the thread that holds it, so that its own handler never waits for it.
pthread_mutex_t tableLock = PTHREAD_MUTEX_INITIALIZER;
int outstanding = 0;  // slots not free, under tableLock

Slot* slotAt(int index) {
    SlotBlock* block = &firstBlock;
    for (int b = index / BLOCK_SLOTS; b > 0; b--) block = block->next.load(std::memory_order_acquire);
    return &block->slots[index % BLOCK_SLOTS];
}

// From the handler and at exit: async-signal-safe. A temporary being made
// in another thread is on disk a moment later, so it is waited for (never
// one of this thread's: the signals are held back while it makes one).
void removePending() {
    for (SlotBlock* block = &firstBlock; block; block = block->next.load(std::memory_order_acquire)) {
        for (Slot& slot : block->slots) {
            int state;
            while ((state = slot.state.load(std::memory_order_acquire)) == SLOT_NAMING) {
            }
            if (state == SLOT_PENDING && slot.state.compare_exchange_strong(state, SLOT_REMOVED)) unlink(slot.name);
        }
    }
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
// Set once, before any output, by a program that answers Ctrl-C itself.
bool interruptLeftToCaller = false;

void guardSignals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, sig);
    for (int i = 0; i < CLEANUP_SIGNAL_COUNT; i++) {
        sigaction(CLEANUP_SIGNALS[i], nullptr, &previousActions[i]);
        if (interruptLeftToCaller && CLEANUP_SIGNALS[i] == SIGINT) continue;
        if (previousActions[i].sa_handler != SIG_IGN) sigaction(CLEANUP_SIGNALS[i], &action, nullptr);
    }
}

void releaseSignals() {
    for (int i = 0; i < CLEANUP_SIGNAL_COUNT; i++) sigaction(CLEANUP_SIGNALS[i], &previousActions[i], nullptr);
}

// The cleanup signals held back in this thread while a temporary's name
// and its slot change together, so that none is left unmarked on disk.
struct HoldSignals {
    sigset_t old;
    HoldSignals() {
        sigset_t block;
        sigemptyset(&block);
        for (int sig : CLEANUP_SIGNALS) sigaddset(&block, sig);
        pthread_sigmask(SIG_BLOCK, &block, &old);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

struct TableLock {
    TableLock() { pthread_mutex_lock(&tableLock); }
    ~TableLock() { pthread_mutex_unlock(&tableLock); }
};

// umask can only be read by setting it: two threads doing so at once
// would each read the other's 0 and make a new file writable by all.
mode_t currentUmask() {
    HoldSignals hold;
    TableLock lock;
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// A free slot, marked SLOT_NAMING, with the handlers in place from the
// first; -1 when no block can be allocated. Under tableLock.
int claimSlot() {
    int index = 0;
    for (SlotBlock* block = &firstBlock;; block = block->next.load(std::memory_order_acquire)) {
        for (Slot& slot : block->slots) {
            if (slot.state.load(std::memory_order_relaxed) == SLOT_FREE) {
                slot.state.store(SLOT_NAMING, std::memory_order_release);
                if (outstanding++ == 0) guardSignals();
                return index;
            }
            index++;
        }
        if (!block->next.load(std::memory_order_acquire)) {
            SlotBlock* more = new (std::nothrow) SlotBlock;
            if (!more) return -1;
            block->next.store(more, std::memory_order_release);
        }
    }
}

// Under tableLock. A slot a signal or exit() has taken stays taken.
void freeSlot(int index) {
    Slot* slot = slotAt(index);
    int state = slot->state.load(std::memory_order_acquire);
    if (state != SLOT_REMOVED) slot->state.compare_exchange_strong(state, SLOT_FREE);
    if (--outstanding == 0) releaseSignals();
}

// A forked child holds none of its parent's temporaries (the parent
// finishes them) and gets the program's handlers back; a lock held across
// the fork would never be released in the child.
void beforeFork() { pthread_mutex_lock(&tableLock); }
void afterForkInParent() { pthread_mutex_unlock(&tableLock); }
void afterForkInChild() {
    for (SlotBlock* block = &firstBlock; block; block = block->next.load(std::memory_order_acquire))
        for (Slot& slot : block->slots) slot.state.store(SLOT_FREE);
    if (outstanding > 0) releaseSignals();
    outstanding = 0;
    pthread_mutex_unlock(&tableLock);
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
    static const int atFork = pthread_atfork(beforeFork, afterForkInParent, afterForkInChild);
    (void)atExit;
    (void)atFork;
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
        mode &= ~currentUmask();
    }
    const std::string temp = folderOf(out->target) + "/.finlines-XXXXXX";
    if (temp.size() >= sizeof(Slot::name)) return failWith(path, "name too long", error);
    int fd, made, index;
    {
        HoldSignals hold;
        TableLock lock;
        index = claimSlot();
        if (index < 0) return failWith(path, std::strerror(ENOMEM), error);
        Slot* slot = slotAt(index);
        std::memcpy(slot->name, temp.c_str(), temp.size() + 1);
        fd = mkstemp(slot->name);
        made = errno;
        if (fd >= 0) {
            out->temp = slot->name;
            slot->state.store(SLOT_PENDING, std::memory_order_release);
        } else {
            freeSlot(index);
        }
    }
    if (fd < 0) return failWith(path, std::strerror(made), error);
    out->slot = index;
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
    {
        TableLock lock;
        freeSlot(out->slot);
    }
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
        TableLock lock;
        freeSlot(out->slot);
        out->slot = -1;
    }
}

void leaveInterruptToCaller() { interruptLeftToCaller = true; }
