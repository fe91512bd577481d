// mesh_server.cpp - see mesh_server.h.
//
// Request: int32 slot, up, front and keep-winding, uint32 length, the path. Answer: the header below,
// the reason, then the mesh's points and corners as the server holds them.
#include "tools/batch/mesh_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "mesh/model_store.h"
#include "tools/batch/batch_mesh.h"
#include "import/fd_io.h"

namespace {

constexpr uint32_t ANSWER_MAGIC = 0x626d7368;
constexpr uint32_t MAX_PATH_BYTES = 1 << 16;
constexpr uint32_t MAX_WHY_BYTES = 4096;
constexpr int WAIT_MS = 200;  // how often a waiting worker checks that its server lives

struct AnswerHeader {
    uint32_t magic;
    int32_t kind;  // MeshAnswer
    int32_t points, corners;
    uint32_t whyLength;
};

// Ctrl-C reaches the whole process group, the importer's child with it;
// the server notes it, so that the child's death is told as a stop.
volatile sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

[[noreturn]] void serve(int requests, int answers) {
    for (;;) {
        int32_t slot, turn[3];
        uint32_t length;
        if (!readAll(requests, &slot, sizeof slot) || !readAll(requests, turn, sizeof turn) ||
            !readAll(requests, &length, sizeof length) || length > MAX_PATH_BYTES)
            _exit(0);
        MeshAxes axes;
        axes.up = turn[0] >= -1 && turn[0] < 6 ? turn[0] : -1;
        axes.front = turn[1] >= -1 && turn[1] < 6 ? turn[1] : -1;
        axes.keepWinding = turn[2] != 0;
        std::string path(length, '\0');
        if (!readAll(requests, &path[0], length)) _exit(0);
        interrupted = 0;
        TriMesh mesh;
        std::string why;
        const bool ok = prepareJobMesh(path.c_str(), slot, axes, &mesh, &why) != 0;
        if (why.size() > MAX_WHY_BYTES) why.resize(MAX_WHY_BYTES);
        AnswerHeader h = {ANSWER_MAGIC, ok ? MESH_READY : interrupted ? MESH_STOPPED : MESH_REFUSED,
                          ok ? mesh.vertexCount() : 0, ok ? (int32_t)mesh.corners.size() : 0,
                          (uint32_t)why.size()};
        if (!writeAll(answers, &h, sizeof h) || !writeAll(answers, why.data(), why.size()) ||
            (ok && (!writeAll(answers, mesh.points.data(), mesh.points.size() * sizeof(Point)) ||
                    !writeAll(answers, mesh.corners.data(), mesh.corners.size() * sizeof(int)))))
            _exit(0);
    }
}

std::string howItEnded(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + (name ? name : "?") + ")";
    }
    return "exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status);
}

// Reaps a server that has gone (or is made to go) and says how it ended.
void ended(MeshServer* server, std::string* why, bool kill = false) {
    if (server->pid < 0) return;
    if (kill) ::kill(server->pid, SIGKILL);
    int status = 0;
    while (waitpid(server->pid, &status, 0) < 0 && errno == EINTR) {
    }
    server->pid = -1;
    *why = "the mesh server ended (" + howItEnded(status) + ") while reading it";
}

// Waits for `size` bytes of the answer while the server lives.
bool readAnswer(MeshServer* server, void* data, size_t size, std::string* why) {
    char* p = (char*)data;
    while (size > 0) {
        pollfd ready = {server->answers, POLLIN, 0};
        const int n = poll(&ready, 1, WAIT_MS);
        if (n < 0 && errno != EINTR) return *why = std::string("the mesh server: ") + std::strerror(errno), false;
        if (n <= 0) {
            // The importer's child holds a copy of the pipe: a server that
            // died while it ran shows only here.
            int status;
            if (waitpid(server->pid, &status, WNOHANG) == server->pid) {
                server->pid = -1;
                return *why = "the mesh server ended (" + howItEnded(status) + ") while reading it", false;
            }
            continue;
        }
        const ssize_t got = read(server->answers, p, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ended(server, why), false;
        p += got;
        size -= (size_t)got;
    }
    return true;
}

}  // namespace

bool startMeshServer(MeshServer* server, int callerIn, int callerOut, std::string* why) {
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0) return *why = std::string("cannot start the mesh server: ") + std::strerror(errno), false;
    if (pipe2(answers, O_CLOEXEC) != 0) {
        close(requests[0]);
        close(requests[1]);
        return *why = std::string("cannot start the mesh server: ") + std::strerror(errno), false;
    }
    const pid_t caller = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {requests[0], requests[1], answers[0], answers[1]}) close(fd);
        return *why = std::string("cannot start the mesh server: ") + std::strerror(errno), false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != caller) _exit(0);
        close(callerIn);
        close(callerOut);
        close(requests[1]);
        close(answers[0]);
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        serve(requests[0], answers[1]);
    }
    close(requests[0]);
    close(answers[1]);
    server->pid = pid;
    server->requests = requests[1];
    server->answers = answers[0];
    return true;
}

MeshAnswer askMeshServer(MeshServer* server, const std::string& path, const MeshAxes& axes, int slot, TriMesh* mesh,
                         std::string* why) {
    mesh->points.clear();
    mesh->corners.clear();
    if (server->pid < 0) return *why = "the mesh server has ended", MESH_GONE;
    const int32_t s = slot;
    const int32_t turn[3] = {axes.up, axes.front, axes.keepWinding ? 1 : 0};
    const uint32_t length = (uint32_t)path.size();
    if (!writeAll(server->requests, &s, sizeof s) || !writeAll(server->requests, turn, sizeof turn) ||
        !writeAll(server->requests, &length, sizeof length) ||
        !writeAll(server->requests, path.data(), path.size())) {
        ended(server, why);
        return MESH_GONE;
    }
    AnswerHeader h;
    if (!readAnswer(server, &h, sizeof h, why)) return MESH_GONE;
    if (h.magic != ANSWER_MAGIC || h.whyLength > MAX_WHY_BYTES || h.points < 0 || h.points > MAX_MODEL_VERTICES ||
        h.corners < 0 || h.corners % 3 != 0 || h.corners / 3 > MAX_MODEL_TRIANGLES ||
        (h.kind != MESH_READY && h.kind != MESH_REFUSED && h.kind != MESH_STOPPED)) {
        ended(server, why, true);
        *why = "the mesh server handed back something that is not a mesh";
        return MESH_GONE;
    }
    why->assign(h.whyLength, '\0');
    if (!readAnswer(server, &(*why)[0], h.whyLength, why)) return MESH_GONE;
    if (h.kind != MESH_READY) {
        if (why->empty()) *why = h.kind == MESH_STOPPED ? "stopped" : "cannot be read as a mesh";
        return (MeshAnswer)h.kind;
    }
    mesh->points.resize((size_t)h.points);
    mesh->corners.resize((size_t)h.corners);
    if (!readAnswer(server, mesh->points.data(), mesh->points.size() * sizeof(Point), why) ||
        !readAnswer(server, mesh->corners.data(), mesh->corners.size() * sizeof(int), why))
        return MESH_GONE;
    for (int index : mesh->corners)
        if (index < 0 || index >= h.points) {
            ended(server, why, true);
            *why = "the mesh server handed back something that is not a mesh";
            return MESH_GONE;
        }
    return MESH_READY;
}
