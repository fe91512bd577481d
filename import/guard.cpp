// guard.cpp - the importer in a child process under limits.
//
// The child gets an address-space limit (an allocation beyond it fails, and
// a failed allocation ends the child with a status of its own), a
// processor-time limit (SIGXCPU, then SIGKILL a second later) and, from
// here, a limit on elapsed time for a child that blocks without computing.
// Whatever ends the child, the caller gets one reason and the child is
// reaped before this returns.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "import/import.h"
#include "import/import_messages.h"
#include "import/mesh_wire.h"

namespace {

constexpr int EXIT_NO_MEMORY = 97;  // a failed allocation in the child
// What the guarded import takes from its child at most.
constexpr MeshWireLimits IMPORT_WIRE_LIMITS = {MAX_IMPORT_VERTICES, MAX_IMPORT_TRIANGLES};
// What the caller reads of each wire verdict (WIRE_TAKEN: the mesh, or the
// refusal's own reason).
constexpr const char* VERDICT_REASONS[WIRE_VERDICT_COUNT] = {
    "",                  // WIRE_TAKEN
    IMPORT_NO_ANSWER,    // WIRE_NO_HEADER
    IMPORT_NOT_A_MESH,   // WIRE_NOT_OURS
    IMPORT_NOT_A_MESH,   // WIRE_REASON_TOO_LONG
    IMPORT_TOO_BIG,      // WIRE_TOO_BIG
    IMPORT_NOT_A_MESH,   // WIRE_NO_REASON
    IMPORT_CUT_SHORT,    // WIRE_CUT_SHORT
    IMPORT_BAD_INDEX,    // WIRE_BAD_INDEX
    IMPORT_CUT_SHORT,    // WIRE_LEFT_OVER
};

// Monotonic, so setting the system clock cannot move a deadline taken from it.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Installed as the new-handler, so it runs when operator new fails, before a bad_alloc could be
// thrown and swallowed by the library. The exit status is how the parent learns of it.
void outOfMemory() { _exit(EXIT_NO_MEMORY); }

void limitChild(const ImportLimits& limits) {
    if (importMemoryLimited()) {
        const rlim_t bytes = ((rlim_t)limits.memoryMegabytes << 20) + (rlim_t)limits.mappedBefore;
        const rlimit memory = {bytes, bytes};
        setrlimit(RLIMIT_AS, &memory);
    }
    const rlimit cpu = {(rlim_t)limits.cpuSeconds, (rlim_t)limits.cpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::set_new_handler(outOfMemory);
    // The child says nothing: a library's or the C library's complaints
    // would break the one line the caller prints.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2) close(null);
    }
    // A crash is reported as the signal it is, also where a sanitizer
    // would catch it and exit with a status of its own.
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
}

std::string describeSignal(int sig) {
    const char* name = strsignal(sig);
    return name ? name : formatReason(IMPORT_SIGNAL_NUMBER, sig);
}

// --- the child and its answer ----------------------------------------------

// Forks the child, which runs `work` under the limits and ends; the parent
// keeps the pipe's reading end. False with the reason.
bool startChild(const ImportLimits& limits, void (*work)(int fd, void* context), void* context, pid_t* pid,
                int* answerEnd, std::string* why) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = formatReason(IMPORT_CANNOT_START, std::strerror(errno));
        return false;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    *pid = fork();
    if (*pid < 0) {
        close(fds[0]);
        close(fds[1]);
        *why = formatReason(IMPORT_CANNOT_START, std::strerror(errno));
        return false;
    }
    if (*pid == 0) {
        close(fds[0]);
        limitChild(limits);
        work(fds[1], context);
        // No destructors, no atexit handlers: the library's state may be
        // broken, and the parent's buffers are not ours to flush.
        _exit(0);
    }
    close(fds[1]);
    *answerEnd = fds[0];
    return true;
}

// How the collection of an answer ended besides its end of file.
struct Collected {
    bool tooMuch = false;  // more than maxAnswer bytes
    bool late = false;     // the deadline passed first
};

// Reads the child's answer until its end of file, the deadline or more
// than `maxAnswer` bytes; closes the pipe.
Collected collectAnswer(int fd, double deadline, size_t maxAnswer, std::string* answer) {
    Collected c;
    char buffer[1 << 16];
    for (;;) {
        const double left = deadline - now();
        if (left <= 0) {
            c.late = true;
            break;
        }
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, (int)std::ceil(left * 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (answer->size() + (size_t)n > maxAnswer) {
            c.tooMuch = true;
            break;
        }
        answer->append(buffer, (size_t)n);
    }
    close(fd);
    return c;
}

// Waits for the child (killed at once when `kill` is set, else when the
// deadline passes, which marks it late); returns its status.
int reapChild(pid_t pid, double deadline, bool kill, Collected* c) {
    if (kill) ::kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, kill ? 0 : WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) break;
        if (now() >= deadline) {
            c->late = kill = true;
            ::kill(pid, SIGKILL);
            continue;
        }
        usleep(2000);
    }
    return status;
}

// 1 when the child ended normally with its whole answer, else 0 with the reason.
int judgeChild(const ImportLimits& limits, const Collected& c, int status, std::string* why) {
    if (c.tooMuch) {
        *why = IMPORT_TOO_MUCH_ANSWER;
        return 0;
    }
    if (c.late) {
        *why = formatReason(IMPORT_LATE, limits.wallSeconds);
        return 0;
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU || sig == SIGKILL) {
            // SIGKILL comes from the hard processor-time limit (or the
            // kernel's out-of-memory killer); both mean the file is too much.
            *why = sig == SIGXCPU ? formatReason(IMPORT_CPU_TIME, limits.cpuSeconds) : std::string(IMPORT_KILLED);
            return 0;
        }
        *why = formatReason(IMPORT_CRASHED, describeSignal(sig).c_str());
        return 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == EXIT_NO_MEMORY) {
        *why = formatReason(IMPORT_NO_MEMORY, limits.memoryMegabytes);
        return 0;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = formatReason(IMPORT_EXIT_STATUS, WEXITSTATUS(status));
        return 0;
    }
    return 1;
}

// --- the scene through the pipe ------------------------------------------

struct SceneJob {
    const char* path;
    bool allowOutsideReferences;
};

}  // namespace

void writeSceneAnswer(int fd, int ok, const TriMesh& mesh, const ReadNotes& notes, const std::string& why) {
    MeshWireInfo info;
    info.kind = ok ? WIRE_MESH : WIRE_REFUSED;
    info.notes = notes;
    info.reason = why;
    writeMeshWire(fd, info, mesh);
}

namespace {

// A file that cannot be read is still a normal end for the child: the failure travels in the
// header's ok field, and the exit status stays 0.
void importInChild(int fd, void* context) {
    const SceneJob* job = (const SceneJob*)context;
    TriMesh mesh;
    ReadNotes notes;
    std::string why;
    const int ok = readSceneFile(job->path, &mesh, &notes, &why, job->allowOutsideReferences);
    writeSceneAnswer(fd, ok, mesh, notes, why);
}

// 0 with the reason when the file is not one to hand to the importer.
int checkSceneFile(const char* path, std::string* why) {
    struct stat info;
    if (stat(path, &info) != 0) {
        *why = formatReason(IMPORT_CANNOT_READ, std::strerror(errno));
        return 0;
    }
    if (S_ISDIR(info.st_mode)) {
        *why = IMPORT_IS_FOLDER;
        return 0;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = IMPORT_NOT_REGULAR;
        return 0;
    }
    if (access(path, R_OK) != 0) {
        *why = formatReason(IMPORT_CANNOT_READ, std::strerror(errno));
        return 0;
    }
    return checkDeclaredCounts(path, why);
}

}  // namespace

// GCC announces AddressSanitizer with a macro, Clang through __has_feature. That test is nested
// because a preprocessor without __has_feature could not parse it in a combined condition.
bool importMemoryLimited() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

int runGuarded(const ImportLimits& limits, void (*work)(int fd, void* context), void* context,
               std::string* answer, size_t maxAnswer, std::string* why) {
    answer->clear();
    pid_t pid;
    int answerEnd;
    if (!startChild(limits, work, context, &pid, &answerEnd, why)) return 0;
    const double deadline = now() + limits.wallSeconds;
    Collected collected = collectAnswer(answerEnd, deadline, maxAnswer, answer);
    // The answer is complete or refused; the child has nothing more to do.
    const int status = reapChild(pid, deadline, collected.late || collected.tooMuch, &collected);
    return judgeChild(limits, collected, status, why);
}

size_t maxSceneAnswer() { return (size_t)maxMeshWireBytes(IMPORT_WIRE_LIMITS); }

int decodeSceneAnswer(const std::string& answer, TriMesh* mesh, ReadNotes* notes, std::string* why) {
    MeshWireInfo info;
    const MeshWireVerdict verdict = decodeMeshWire(answer, IMPORT_WIRE_LIMITS, &info, mesh);
    if (verdict == WIRE_TOO_BIG) {
        *why = formatReason(IMPORT_TOO_BIG, MAX_IMPORT_TRIANGLES, MAX_IMPORT_VERTICES);
        return 0;
    }
    if (verdict != WIRE_TAKEN) {
        *why = VERDICT_REASONS[verdict];
        return 0;
    }
    if (info.kind != WIRE_MESH) {
        *why = info.reason.empty() ? std::string(IMPORT_NO_REASON) : info.reason;
        return 0;
    }
    *notes = info.notes;
    return 1;
}

int readSceneGuarded(const char* path, const ImportLimits& limits, TriMesh* mesh, ReadNotes* notes,
                     std::string* why) {
    if (!checkSceneFile(path, why)) return 0;
    SceneJob job = {path, limits.allowOutsideReferences};
    std::string answer;
    if (!runGuarded(limits, importInChild, &job, &answer, maxSceneAnswer(), why)) return 0;
    return decodeSceneAnswer(answer, mesh, notes, why);
}
