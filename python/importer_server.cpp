// importer_server.cpp - see importer_server.h.
//
// Sections: the wire format, the server, the client.
//
// A request: the client makes a socket pair, hands one end to the server
// over the control socket (a datagram with the descriptor attached, so
// requests from several threads and processes never mix), writes the path
// on its own end and reads the answer there. The server forks a handler
// for each request (forked twice, so that nothing waits for it), which
// reads the file, writes the answer and ends.
#include "python/importer_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "import/fd_io.h"
#include "import/import.h"
#include "import/mesh_wire.h"
#include "python/python_messages.h"

namespace {

// --- the wire format -----------------------------------------------------------

// The request is the path's length (uint32) and bytes; the answer is the
// mesh or its refusal as import/mesh_wire.h encodes it.
constexpr uint32_t MAX_PATH_BYTES = 1 << 16;
constexpr MeshWireLimits IMPORT_WIRE_LIMITS = {MAX_IMPORT_VERTICES, MAX_IMPORT_TRIANGLES};
// How often the handler looks whether its reader has ended, between the
// client's hang-ups it is woken for; how often the client asks whether it
// is interrupted while it waits for the answer.
constexpr int HANDLER_WATCH_MS = 50, CLIENT_WATCH_MS = 50;

// On the socket: MSG_NOSIGNAL, since the program hosting the module may not
// ignore SIGPIPE.
bool sendAll(int fd, const void* data, size_t size) {
    const char* p = (const char*)data;
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= (size_t)n;
    }
    return true;
}

bool sendTo(void* context, const void* data, size_t size) { return sendAll(*(const int*)context, data, size); }

// The reading's outcome, written to the client.
bool sendAnswer(int fd, int ok, const TriMesh& mesh, const ReadNotes& notes, const std::string& why) {
    MeshWireInfo info;
    info.kind = ok ? WIRE_MESH : WIRE_REFUSED;
    info.notes = notes;
    if (!ok) info.reason = why;
    return putMeshWire(sendTo, &fd, info, mesh);
}

// --- the server ----------------------------------------------------------------

// The address space the server has mapped when it starts: the Python
// process's, inherited by the fork. The importer's memory limit is counted
// beyond it, so that what the interpreter held (a big array, a mapped
// file) does not use up the limit meant for the reading. Those mappings
// are the interpreter's pages shared copy-on-write, no memory the reading
// takes; and a server started afresh by exec would need a program of its
// own beside the module, found wherever a wheel or a prefix put it.
long long mappedAtStart = 0;

long long mappedBytes() {
    long long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%lld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// Reads the file and writes the answer to `fd`, in a process of its own.
[[noreturn]] void readAndAnswer(int fd, const std::string& path) {
    TriMesh mesh;
    ReadNotes notes;
    std::string why;
    ImportLimits limits;
    limits.mappedBefore = mappedAtStart;
    const int ok = readMeshFile(path.c_str(), limits, &mesh, &notes, &why);
    _exit(sendAnswer(fd, ok, mesh, notes, why) ? 0 : 1);
}

// The path, read, answered. The reading runs in a child while this
// process watches the client's end: a client that gives up (Ctrl-C in
// the interpreter) closes it, and the reading ends at once with every
// process it started (the guarded import's child is in this group).
[[noreturn]] void handleRequest(int fd) {
    uint32_t bytes = 0;
    std::string path;
    if (!readAll(fd, &bytes, sizeof bytes) || bytes > MAX_PATH_BYTES) _exit(1);
    path.resize(bytes);
    if (!readAll(fd, &path[0], bytes)) _exit(1);
    setpgid(0, 0);
    const pid_t reader = fork();
    if (reader < 0) _exit(sendAnswer(fd, 0, TriMesh(), ReadNotes(), PY_IMPORTER_UNREACHABLE) ? 0 : 1);
    if (reader == 0) readAndAnswer(fd, path);
    for (;;) {
        int status;
        const pid_t done = waitpid(reader, &status, WNOHANG);
        if (done == reader || (done < 0 && errno != EINTR)) _exit(0);
        pollfd p = {fd, POLLRDHUP, 0};
        if (poll(&p, 1, HANDLER_WATCH_MS) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
            kill(0, SIGKILL);  // this group: the reader, its child, this process
            _exit(1);
        }
    }
}

// Receives one descriptor; -1 when every client end is closed.
int receiveRequest(int control) {
    for (;;) {
        char byte;
        iovec io = {&byte, 1};
        alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))];
        msghdr message = {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        const ssize_t n = recvmsg(control, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            return fd;
        }
    }
}

[[noreturn]] void serve(int control) {
    // Ctrl-C reaches the whole process group; the server lives as long as
    // the processes that can reach it and ends when they have.
    signal(SIGINT, SIG_IGN);
    signal(SIGCHLD, SIG_DFL);
    mappedAtStart = mappedBytes();
    signal(SIGPIPE, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing of the Python process is kept open here: a pipe it reads to
    // its end must not wait for the server.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        if (null > 2 && null != control) close(null);
    }
    if (control > 3) close_range(3, (unsigned)control - 1, 0);
    close_range((unsigned)control + 1, ~0u, 0);
    for (;;) {
        const int fd = receiveRequest(control);
        if (fd < 0) _exit(0);
        const pid_t handler = fork();
        if (handler == 0) {
            close(control);
            if (fork() == 0) handleRequest(fd);
            _exit(0);
        }
        close(fd);
        if (handler > 0)
            while (waitpid(handler, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
}

// --- the client ----------------------------------------------------------------

std::mutex startLock;  // one start at a time; requests need no lock
int controlSocket = -1;

bool startLocked(std::string* why) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        *why = std::string("cannot start the importer: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        *why = std::string("cannot start the importer: ") + std::strerror(errno);
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    if (pid == 0) {
        close(pair[0]);
        serve(pair[1]);
    }
    close(pair[1]);
    // The server forks its handlers away and ends by itself: not ours to wait for.
    if (controlSocket >= 0) close(controlSocket);
    controlSocket = pair[0];
    return true;
}

// Hands the server one end of a new pair; returns the other, or -1.
int sendRequest(int control) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    char byte = 'R';
    iovec io = {&byte, 1};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &pair[1], sizeof(int));
    ssize_t n;
    do n = sendmsg(control, &message, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    close(pair[1]);
    if (n != 1) {
        close(pair[0]);
        return -1;
    }
    return pair[0];
}

// Waits for the first bytes of the answer, asking `interrupted` between
// waits; false when it says so.
bool awaitAnswer(int fd, const std::function<bool()>& interrupted) {
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        const int ready = poll(&p, 1, CLIENT_WATCH_MS);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the read tells what is wrong
        if (interrupted && interrupted()) return false;
    }
}

bool readAnswer(int fd, TriMesh* mesh, ReadNotes* notes, std::string* why) {
    MeshWireInfo info;
    const MeshWireVerdict verdict = readMeshWire(fd, IMPORT_WIRE_LIMITS, &info, mesh);
    if (verdict != WIRE_TAKEN) {
        *why = PY_VERDICT_REASONS[verdict];
        return false;
    }
    if (info.kind != WIRE_MESH) {
        *why = info.reason;
        return false;
    }
    *notes = info.notes;
    return true;
}

}  // namespace

bool startImporterServer(std::string* why) {
    std::lock_guard<std::mutex> hold(startLock);
    return startLocked(why);
}

bool importThroughServer(const std::string& path, TriMesh* mesh, ReadNotes* notes, std::string* why,
                         const std::function<bool()>& interrupted, bool* stopped) {
    *stopped = false;
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(startLock);
        if (controlSocket >= 0) fd = sendRequest(controlSocket);
        // Gone (killed, or never started): a new one from here.
        if (fd < 0) {
            if (!startLocked(why)) return false;
            fd = sendRequest(controlSocket);
        }
    }
    if (fd < 0) {
        *why = PY_IMPORTER_UNREACHABLE;
        return false;
    }
    const uint32_t bytes = (uint32_t)path.size();
    bool ok = bytes <= MAX_PATH_BYTES && sendAll(fd, &bytes, sizeof bytes) && sendAll(fd, path.data(), bytes);
    if (!ok) {
        *why = PY_IMPORTER_UNREACHABLE;
    } else if (!awaitAnswer(fd, interrupted)) {
        // Closing our end ends the reading (handleRequest).
        *stopped = true;
        ok = false;
    } else {
        ok = readAnswer(fd, mesh, notes, why);
    }
    close(fd);
    return ok;
}

void importerAfterForkInChild() { new (&startLock) std::mutex; }
