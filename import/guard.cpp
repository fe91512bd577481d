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

#include "import/fd_io.h"
#include "import/import.h"

namespace {

// Forks a child that parses the mesh file and sends the result through a pipe, while the parent
// collects the bytes against a deadline, reaps the child and decodes what came. readSceneGuarded
// drives it: file checks first, then runGuarded, then decodeSceneAnswer, and a failure at one
// stage ends the chain with its reason in why. Writer and decoder must agree on one order: header,
// reason text, points, corner indices. Raw structs can cross the pipe because both ends are the
// same program after a fork, with the same layout and byte order.
constexpr int EXIT_NO_MEMORY = 97;  // a failed allocation in the child
constexpr uint32_t ANSWER_MAGIC = 0x6d657368;
constexpr uint32_t MAX_ANSWER_REASON = 4096;

// Monotonic, so setting the system clock cannot move a deadline taken from it.
double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Installed as the new-handler, so it runs when operator new fails, before a bad_alloc could be
// thrown and swallowed by the library. The exit status is how the parent learns of it.
void outOfMemory() { _exit(EXIT_NO_MEMORY); }

// Must run in the child, before any work: the limits, signal actions and redirected descriptors
// apply to the whole process from here on.
void limitChild(const ImportLimits& limits) {
    if (importMemoryLimited()) {
        // The cast comes before the shift so that 2048 MB and above do not overflow an int; 1024
        // MB gives 1073741824 bytes.
        const rlim_t bytes = (rlim_t)limits.memoryMegabytes << 20;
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
        // If a standard descriptor was closed at the start, open may have returned 0, 1 or 2
        // itself; closing it then would undo the redirection.
        if (null > 2) close(null);
    }
    // A crash is reported as the signal it is, also where a sanitizer
    // would catch it and exit with a status of its own.
    for (int sig : {SIGINT, SIGTERM, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, SIG_DFL);
}

std::string describeSignal(int sig) {
    const char* name = strsignal(sig);
    return name ? name : "signal " + std::to_string(sig);
}

// --- the scene through the pipe ------------------------------------------

struct AnswerHeader {
    uint32_t magic;
    int32_t ok;
    // corners counts indices, three to a triangle: 4 triangles give 12.
    int64_t points, corners;
    int32_t merged, skipped, meshes;
    // Length of the reason, which follows the header directly and has no terminator.
    uint32_t whyLength;
};

// Handed over as the untyped context; its pointers stay valid in the child because fork copies the
// address space.
struct SceneJob {
    const char* path;
    bool allowOutsideReferences;
};

}  // namespace

void writeSceneAnswer(int fd, int ok, const TriMesh& mesh, const ReadNotes& notes, const std::string& why) {
    AnswerHeader h = {ANSWER_MAGIC, ok, (int64_t)mesh.points.size(), (int64_t)mesh.corners.size(),
                      notes.merged, notes.skipped, notes.meshes, (uint32_t)why.size()};
    // No geometry follows a failure, so the header must not announce any.
    if (!ok) h.points = h.corners = 0;
    writeAll(fd, &h, sizeof h);
    writeAll(fd, why.data(), why.size());
    if (ok) {
        writeAll(fd, mesh.points.data(), mesh.points.size() * sizeof(Point));
        writeAll(fd, mesh.corners.data(), mesh.corners.size() * sizeof(int));
    }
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

std::string megabytes(int mb) { return std::to_string(mb) + " MB"; }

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

// A result of 1 speaks only for how the child ended, not for the bytes, which the caller must
// still decode. After a 0, answer may hold a partial reply.
int runGuarded(const ImportLimits& limits, void (*work)(int fd, void* context), void* context,
               std::string* answer, size_t maxAnswer, std::string* why) {
    answer->clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = std::string("cannot start the importer: ") + std::strerror(errno);
        return 0;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        *why = std::string("cannot start the importer: ") + std::strerror(errno);
        return 0;
    }
    if (pid == 0) {
        // With its own read end open, the child would never get SIGPIPE if the parent went away,
        // and could block on a full pipe.
        close(fds[0]);
        limitChild(limits);
        work(fds[1], context);
        // No destructors, no atexit handlers: the library's state may be
        // broken, and the parent's buffers are not ours to flush.
        _exit(0);
    }
    // While the parent holds a write end, read cannot report end of file, and the loop below would
    // run to the deadline after every answer.
    close(fds[1]);

    // One deadline covers both reading the answer and waiting for the child to exit.
    const double deadline = now() + limits.wallSeconds;
    bool tooMuch = false, late = false;
    char buffer[1 << 16];
    // The pipe is drained before waitpid because it holds only a limited amount: a child with a
    // larger answer would block in write and never exit.
    for (;;) {
        const double left = deadline - now();
        if (left <= 0) {
            late = true;
            break;
        }
        pollfd p = {fds[0], POLLIN, 0};
        // Rounded up so that the last fraction of a millisecond waits 1 ms instead of spinning
        // with a timeout of 0.
        const int ready = poll(&p, 1, (int)std::ceil(left * 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        // poll also wakes when the child closes its end, though only POLLIN was asked for; read
        // then returns 0 and ends the loop.
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Tested before the append, so answer never grows beyond maxAnswer.
        if (answer->size() + (size_t)n > maxAnswer) {
            tooMuch = true;
            break;
        }
        answer->append(buffer, (size_t)n);
    }
    close(fds[0]);

    // The answer is complete or refused; the child has nothing more to do.
    bool killed = late || tooMuch;
    if (killed) kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        // A closed pipe does not prove that the child has exited, so an unkilled child is polled
        // every 2 ms until the deadline. After SIGKILL, which cannot be caught, the wait may
        // block.
        const pid_t done = waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) break;
        if (now() >= deadline) {
            late = killed = true;
            kill(pid, SIGKILL);
            continue;
        }
        usleep(2000);
    }

    // Both flags come before the status: the SIGKILL sent above would otherwise be reported as one
    // from the processor-time or memory limit.
    if (tooMuch) {
        *why = "the importer handed back more than a mesh this size can be";
        return 0;
    }
    if (late) {
        *why = "the importer did not finish within " + std::to_string(limits.wallSeconds) + " s";
        return 0;
    }
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU || sig == SIGKILL) {
            // SIGKILL comes from the hard processor-time limit (or the
            // kernel's out-of-memory killer); both mean the file is too much.
            *why = sig == SIGXCPU ? "the importer took more than " + std::to_string(limits.cpuSeconds) +
                                        " s of processor time on it"
                                  : "the importer was killed while reading it (too much time or memory)";
            return 0;
        }
        *why = "the importer crashed on it (" + describeSignal(sig) + ")";
        return 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == EXIT_NO_MEMORY) {
        *why = "the importer needed more than " + megabytes(limits.memoryMegabytes) + " of memory for it";
        return 0;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = "the importer ended with status " + std::to_string(WEXITSTATUS(status)) + " on it";
        return 0;
    }
    return 1;
}

// Bounds what the parent buffers. The corners alone account for 3 * 4000000 * 4 = 48000000 bytes
// with a 4-byte int.
size_t maxSceneAnswer() {
    return sizeof(AnswerHeader) + MAX_ANSWER_REASON + MAX_IMPORT_VERTICES * sizeof(Point) +
           3 * MAX_IMPORT_TRIANGLES * sizeof(int);
}

// Checks run from the header outwards, each making the next one's arithmetic or access valid.
// notes is written only on success.
int decodeSceneAnswer(const std::string& answer, TriMesh* mesh, ReadNotes* notes, std::string* why) {
    mesh->points.clear();
    mesh->corners.clear();
    AnswerHeader h;
    if (answer.size() < sizeof h) {
        *why = "the importer ended without handing back a mesh";
        return 0;
    }
    std::memcpy(&h, answer.data(), sizeof h);
    // Where the geometry starts: a 40-byte header and a 10-byte reason put it at byte 50.
    const size_t whyEnd = sizeof h + (size_t)h.whyLength;
    if (h.magic != ANSWER_MAGIC || h.whyLength > MAX_ANSWER_REASON || answer.size() < whyEnd) {
        *why = "the importer handed back something that is not a mesh";
        return 0;
    }
    if (!h.ok) {
        why->assign(answer, sizeof h, h.whyLength);
        if (why->empty()) *why = "cannot be read as a mesh";
        return 0;
    }
    // Bounding the counts here keeps the size products below from overflowing. A count of 13
    // corners is refused because it leaves a triangle incomplete.
    if (h.points < 0 || h.corners < 0 || h.corners % 3 != 0 || h.points > MAX_IMPORT_VERTICES ||
        h.corners / 3 > MAX_IMPORT_TRIANGLES) {
        *why = h.points > MAX_IMPORT_VERTICES || h.corners / 3 > MAX_IMPORT_TRIANGLES
                   ? "holds more than " + std::to_string(MAX_IMPORT_TRIANGLES) + " triangles or " +
                         std::to_string(MAX_IMPORT_VERTICES) + " vertices, more than can be simplified here"
                   : "the importer handed back something that is not a mesh";
        return 0;
    }
    // Compared for equality, so surplus bytes are refused too, and the vectors are sized only once
    // their data is known to be present.
    const size_t expected = whyEnd + (size_t)h.points * sizeof(Point) + (size_t)h.corners * sizeof(int);
    if (answer.size() != expected) {
        *why = "the importer handed back a mesh cut short";
        return 0;
    }
    mesh->points.resize((size_t)h.points);
    mesh->corners.resize((size_t)h.corners);
    // Copied, not cast in place, since the reason's length can leave the points at an unaligned
    // offset.
    std::memcpy(mesh->points.data(), answer.data() + whyEnd, (size_t)h.points * sizeof(Point));
    std::memcpy(mesh->corners.data(), answer.data() + whyEnd + (size_t)h.points * sizeof(Point),
                (size_t)h.corners * sizeof(int));
    // Later code such as meshBounds indexes points with these values unchecked, so this loop is
    // what keeps those accesses in range.
    for (int index : mesh->corners)
        if (index < 0 || index >= (int)h.points) {
            mesh->points.clear();
            mesh->corners.clear();
            *why = "a face refers to a vertex the file does not have";
            return 0;
        }
    notes->merged = h.merged;
    notes->skipped = h.skipped;
    notes->meshes = h.meshes;
    return 1;
}

int readSceneGuarded(const char* path, const ImportLimits& limits, TriMesh* mesh, ReadNotes* notes,
                     std::string* why) {
    struct stat info;
    if (stat(path, &info) != 0) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        return 0;
    }
    if (S_ISDIR(info.st_mode)) {
        *why = "is a folder, not a mesh file";
        return 0;
    }
    // stat follows symbolic links, so a link to a FIFO is refused as well. This has to precede
    // checkDeclaredCounts, which reads the file in this process, outside the child's limits.
    if (!S_ISREG(info.st_mode)) {
        *why = "is not a regular file (a device, a FIFO or a socket), so it is not read";
        return 0;
    }
    if (access(path, R_OK) != 0) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        return 0;
    }
    if (!checkDeclaredCounts(path, why)) return 0;

    SceneJob job = {path, limits.allowOutsideReferences};
    std::string answer;
    if (!runGuarded(limits, importInChild, &job, &answer, maxSceneAnswer(), why)) return 0;

    return decodeSceneAnswer(answer, mesh, notes, why);
}
