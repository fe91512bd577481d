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
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "import/fd_io.h"
#include "import/import.h"

namespace {

// --- the wire format -----------------------------------------------------------

// The answer's head; then the reason's bytes, the points (3 doubles each)
// and the corners (ints).
struct AnswerHead {
    int32_t ok;
    int32_t vertices, triangles;
    int32_t merged, skipped, meshes;
    uint32_t whyBytes;
};

constexpr uint32_t MAX_PATH_BYTES = 1 << 16;
constexpr uint32_t MAX_WHY_BYTES = 4096;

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

// --- the server ----------------------------------------------------------------

// The path, read, answered.
[[noreturn]] void handleRequest(int fd) {
    uint32_t bytes = 0;
    std::string path;
    if (!readAll(fd, &bytes, sizeof bytes) || bytes > MAX_PATH_BYTES) _exit(1);
    path.resize(bytes);
    if (!readAll(fd, &path[0], bytes)) _exit(1);
    TriMesh mesh;
    ReadNotes notes;
    std::string why;
    const int ok = readMeshFile(path.c_str(), ImportLimits(), &mesh, &notes, &why);
    if (why.size() > MAX_WHY_BYTES) why.resize(MAX_WHY_BYTES);
    AnswerHead head = {ok, ok ? mesh.vertexCount() : 0, ok ? mesh.triangleCount() : 0,
                       notes.merged, notes.skipped, notes.meshes, ok ? 0u : (uint32_t)why.size()};
    bool sent = sendAll(fd, &head, sizeof head) && sendAll(fd, why.data(), head.whyBytes);
    if (ok && sent)
        sent = sendAll(fd, mesh.points.data(), mesh.points.size() * sizeof(Point)) &&
               sendAll(fd, mesh.corners.data(), mesh.corners.size() * sizeof(int));
    _exit(sent ? 0 : 1);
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

bool readAnswer(int fd, TriMesh* mesh, ReadNotes* notes, std::string* why) {
    AnswerHead head;
    if (!readAll(fd, &head, sizeof head) || head.whyBytes > MAX_WHY_BYTES) {
        *why = "the importer ended without an answer";
        return false;
    }
    std::string reason(head.whyBytes, '\0');
    if (!readAll(fd, &reason[0], head.whyBytes)) {
        *why = "the importer ended without an answer";
        return false;
    }
    if (!head.ok) {
        *why = reason;
        return false;
    }
    if (head.vertices < 0 || head.triangles < 0 || head.vertices > MAX_IMPORT_VERTICES ||
        head.triangles > MAX_IMPORT_TRIANGLES) {
        *why = "the importer's answer does not hold together";
        return false;
    }
    mesh->points.resize((size_t)head.vertices);
    mesh->corners.resize(3 * (size_t)head.triangles);
    if (!readAll(fd, mesh->points.data(), mesh->points.size() * sizeof(Point)) ||
        !readAll(fd, mesh->corners.data(), mesh->corners.size() * sizeof(int))) {
        *why = "the importer ended before its answer was complete";
        return false;
    }
    for (int corner : mesh->corners)
        if (corner < 0 || corner >= head.vertices) {
            *why = "the importer's answer does not hold together";
            return false;
        }
    notes->merged = head.merged;
    notes->skipped = head.skipped;
    notes->meshes = head.meshes;
    return true;
}

}  // namespace

bool startImporterServer(std::string* why) {
    std::lock_guard<std::mutex> hold(startLock);
    return startLocked(why);
}

bool importThroughServer(const std::string& path, TriMesh* mesh, ReadNotes* notes, std::string* why) {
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
        *why = "the importer cannot be reached";
        return false;
    }
    const uint32_t bytes = (uint32_t)path.size();
    bool ok = bytes <= MAX_PATH_BYTES && sendAll(fd, &bytes, sizeof bytes) && sendAll(fd, path.data(), bytes);
    if (!ok)
        *why = "the importer cannot be reached";
    else
        ok = readAnswer(fd, mesh, notes, why);
    close(fd);
    return ok;
}

void importerAfterForkInChild() { new (&startLock) std::mutex; }
