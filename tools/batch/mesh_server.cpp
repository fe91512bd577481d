// mesh_server.cpp - see mesh_server.h.
//
// Request: int32 slot, key, up, front and keep-winding, uint32 length, the path. Answer: the header
// below, the reason, then the mesh's points and corners as the server holds them.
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
// The batch's finished meshes take at most this much memory; a mesh that
// would not fit is read by every server that needs it. Keys from
// MESH_CACHE_KEYS on are not kept at all.
constexpr uint64_t MESH_CACHE_BYTES = 512ull << 20;
constexpr int MESH_CACHE_KEYS = 1 << 16;

int cacheFile = -1;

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

// --- the batch's finished meshes -------------------------------------------------
//
// One memory file for the batch: a word holding the end of the records, an
// index of MESH_CACHE_KEYS entries (a record's offset and size, 0 while
// there is none), then the records. Record locks on bytes far beyond the
// records: one per key (held while that mesh is looked up, read and
// kept) and one for the end word.

constexpr off_t INDEX_AT = 64;
constexpr off_t RECORDS_AT = INDEX_AT + (off_t)MESH_CACHE_KEYS * 16;
constexpr off_t LOCKS_AT = (off_t)1 << 40;  // no record reaches here
constexpr off_t END_LOCK = LOCKS_AT - 1;

struct IndexEntry {
    uint64_t offset, bytes;
};

// Waits for the lock on one byte (or frees it). Ctrl-C ends the wait (no
// restart on SIGINT).
bool lockByte(off_t at, bool take) {
    struct flock range;
    std::memset(&range, 0, sizeof range);
    range.l_type = take ? F_WRLCK : F_UNLCK;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    while (fcntl(cacheFile, F_SETLKW, &range) != 0)
        if (errno != EINTR || interrupted) return false;
    return true;
}

bool readAt(void* data, size_t size, off_t at) {
    return size == 0 || pread(cacheFile, data, size, at) == (ssize_t)size;
}

bool writeAt(const void* data, size_t size, off_t at) {
    return size == 0 || pwrite(cacheFile, data, size, at) == (ssize_t)size;
}

bool readCached(int key, int slot, TriMesh* mesh) {
    IndexEntry entry;
    AnswerHeader h;
    if (!readAt(&entry, sizeof entry, INDEX_AT + (off_t)key * 16) || entry.offset == 0 ||
        !readAt(&h, sizeof h, (off_t)entry.offset))
        return false;
    // whyLength holds the slot the mesh was prepared for.
    if (h.magic != ANSWER_MAGIC || h.kind != MESH_READY || (int)h.whyLength != slot || h.points < 0 ||
        h.points > MAX_MODEL_VERTICES || h.corners < 0 || h.corners % 3 != 0 || h.corners / 3 > MAX_MODEL_TRIANGLES ||
        entry.bytes != sizeof h + (uint64_t)h.points * sizeof(Point) + (uint64_t)h.corners * sizeof(int))
        return false;
    mesh->points.resize((size_t)h.points);
    mesh->corners.resize((size_t)h.corners);
    return readAt(mesh->points.data(), mesh->points.size() * sizeof(Point), (off_t)entry.offset + sizeof h) &&
           readAt(mesh->corners.data(), mesh->corners.size() * sizeof(int),
                  (off_t)(entry.offset + sizeof h + mesh->points.size() * sizeof(Point)));
}

// Best effort: a mesh that cannot be kept is still handed back. The index
// entry is written last, so a server killed on the way leaves only unused
// bytes.
void keepCached(int key, int slot, const TriMesh& mesh) {
    const AnswerHeader h = {ANSWER_MAGIC, MESH_READY, mesh.vertexCount(), (int32_t)mesh.corners.size(), (uint32_t)slot};
    const uint64_t bytes = sizeof h + mesh.points.size() * sizeof(Point) + mesh.corners.size() * sizeof(int);
    // Room for the record, taken under the lock on the end word.
    if (!lockByte(END_LOCK, true)) return;
    uint64_t at = 0;
    if (!readAt(&at, sizeof at, 0)) at = 0;  // a new file reads short: nothing kept yet
    if (at == 0) at = RECORDS_AT;
    const uint64_t end = at + bytes;
    const bool taken = end <= (uint64_t)RECORDS_AT + MESH_CACHE_BYTES && writeAt(&end, sizeof end, 0);
    lockByte(END_LOCK, false);
    if (!taken) return;
    const IndexEntry entry = {at, bytes};
    if (writeAt(&h, sizeof h, (off_t)at) && writeAt(mesh.points.data(), mesh.points.size() * sizeof(Point), (off_t)at + sizeof h) &&
        writeAt(mesh.corners.data(), mesh.corners.size() * sizeof(int), (off_t)(at + sizeof h + mesh.points.size() * sizeof(Point))))
        writeAt(&entry, sizeof entry, INDEX_AT + (off_t)key * 16);
}

// The mesh from the batch's finished meshes, or read and prepared here (and
// kept there). A refusal is not kept: every server asked says it again.
bool finishedMesh(const char* path, int slot, int key, const MeshAxes& axes, TriMesh* mesh, std::string* why) {
    if (cacheFile < 0 || key < 0 || key >= MESH_CACHE_KEYS) return prepareJobMesh(path, slot, axes, mesh, why) != 0;
    // Waits while another server reads this mesh.
    if (!lockByte(LOCKS_AT + key, true)) {
        if (interrupted) return *why = "stopped", false;
        return prepareJobMesh(path, slot, axes, mesh, why) != 0;  // no lock: read it here
    }
    bool ok = readCached(key, slot, mesh);
    if (!ok) {
        mesh->points.clear();
        mesh->corners.clear();
        ok = prepareJobMesh(path, slot, axes, mesh, why) != 0;
        if (ok) keepCached(key, slot, *mesh);
    }
    lockByte(LOCKS_AT + key, false);
    return ok;
}

// --- the server ----------------------------------------------------------------

[[noreturn]] void serve(int requests, int answers) {
    for (;;) {
        int32_t slot, key, turn[3];
        uint32_t length;
        if (!readAll(requests, &slot, sizeof slot) || !readAll(requests, &key, sizeof key) ||
            !readAll(requests, turn, sizeof turn) ||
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
        const bool ok = finishedMesh(path.c_str(), slot, key, axes, &mesh, &why);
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

void setMeshCache(int file) { cacheFile = file; }

bool sendMeshRequest(MeshServer* server, const std::string& path, const MeshAxes& axes, int slot, int key,
                     std::string* why) {
    if (server->pid < 0) return *why = "the mesh server has ended", false;
    const int32_t head[2] = {slot, key};
    const int32_t turn[3] = {axes.up, axes.front, axes.keepWinding ? 1 : 0};
    const uint32_t length = (uint32_t)path.size();
    if (!writeAll(server->requests, head, sizeof head) || !writeAll(server->requests, turn, sizeof turn) ||
        !writeAll(server->requests, &length, sizeof length) ||
        !writeAll(server->requests, path.data(), path.size())) {
        ended(server, why);
        return false;
    }
    return true;
}

MeshAnswer takeMeshAnswer(MeshServer* server, TriMesh* mesh, std::string* why) {
    mesh->points.clear();
    mesh->corners.clear();
    if (server->pid < 0) return *why = "the mesh server has ended", MESH_GONE;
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
