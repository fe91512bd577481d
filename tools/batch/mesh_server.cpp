// mesh_server.cpp - see mesh_server.h.
//
// Request: int32 slot, key, up, front and keep-winding, uint32 length, the path. Answer: the
// mesh or its refusal as import/mesh_wire.h encodes it, with the slot it was prepared for; the
// batch's finished meshes are kept in the same encoding.
#include "tools/batch/mesh_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "import/fd_io.h"
#include "import/import.h"
#include "import/import_messages.h"
#include "import/mesh_wire.h"
#include "mesh/model_store.h"
#include "tools/batch/batch_mesh.h"
#include "tools/batch/batch_messages.h"

namespace {

constexpr uint32_t MAX_PATH_BYTES = 1 << 16;
// A mesh handed back or kept fits the slot it was prepared for.
constexpr MeshWireLimits SLOT_WIRE_LIMITS = {MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES};
constexpr int WAIT_MS = 200;  // how often a waiting worker checks that its server lives
// The batch's finished meshes take at most this much memory; a mesh that
// would not fit is read by every server that needs it. Keys from
// MESH_CACHE_KEYS on are not kept at all.
constexpr uint64_t MESH_CACHE_BYTES = 512ull << 20;
constexpr int MESH_CACHE_KEYS = 1 << 16;
// A server that needs a mesh another server is reading waits for it at
// most this long: the importer's own limit on elapsed time (ImportLimits,
// import/import.h) with room for preparing what it read, so that a reading
// that is still going is never duplicated. Past it, or as soon as the
// reader has been stopped (SIGSTOP, a debugger: it may never go on) for
// STOPPED_HOLDER_MS, the waiter reads the mesh itself and keeps nothing
// (the entry is the reader's). The lock is tried every LOCK_POLL_MS.
constexpr int MESH_LOCK_WAIT_SECONDS = ImportLimits().wallSeconds + 25;
constexpr int STOPPED_HOLDER_MS = 1000;
constexpr int LOCK_POLL_MS = 10;

int cacheFile = -1;

// Ctrl-C reaches the whole process group, the importer's child with it;
// the server notes it, so that the child's death is told as a stop.
volatile sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

// --- the batch's finished meshes -------------------------------------------------
//
// One memory file for the batch: a word holding the end of the records, an
// index of MESH_CACHE_KEYS entries (a record's offset and size, 0 while
// there is none), then the records, each a mesh as the wire carries it
// (mesh_wire.h), its slot field the slot it was prepared for. Record locks
// on bytes far beyond the records: one per key (held while that mesh is
// looked up, read and kept) and one for the end word.

constexpr off_t INDEX_AT = 64;
constexpr off_t RECORDS_AT = INDEX_AT + (off_t)MESH_CACHE_KEYS * 16;
constexpr off_t LOCKS_AT = (off_t)1 << 40;  // no record reaches here
constexpr off_t END_LOCK = LOCKS_AT - 1;

struct IndexEntry {
    uint64_t offset, bytes;
};

// The one byte at `at` of the shared file, as fcntl's locks name it.
struct flock byteRange(off_t at, short type) {
    struct flock range;
    std::memset(&range, 0, sizeof range);
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = at;
    range.l_len = 1;
    return range;
}

// Waits for the lock on one byte (or frees it). Ctrl-C ends the wait (no
// restart on SIGINT).
bool lockByte(off_t at, bool take) {
    struct flock range = byteRange(at, take ? F_WRLCK : F_UNLCK);
    while (fcntl(cacheFile, F_SETLKW, &range) != 0)
        if (errno != EINTR || interrupted) return false;
    return true;
}

// Whether the process holding the lock on byte `at` is stopped (state T
// or t): it holds the lock but reads nothing.
bool holderStopped(off_t at) {
    struct flock range = byteRange(at, F_WRLCK);
    if (fcntl(cacheFile, F_GETLK, &range) != 0 || range.l_type == F_UNLCK) return false;
    char path[64], text[512];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", (long)range.l_pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    const char* state = std::strrchr(text, ')');  // after the command's name, which may hold anything
    return state && state[1] == ' ' && (state[2] == 'T' || state[2] == 't');
}

// The lock on a mesh's byte, waited for as MESH_LOCK_WAIT_SECONDS says.
// LOCK_TAKEN, LOCK_GIVEN_UP (read the mesh without it) or LOCK_FAILED
// (interrupted, or the file refuses locks).
enum LockWait { LOCK_TAKEN, LOCK_GIVEN_UP, LOCK_FAILED };

LockWait waitForMeshLock(off_t at) {
    struct flock range = byteRange(at, F_WRLCK);
    int stoppedMs = 0;
    for (long waitedMs = 0; waitedMs < MESH_LOCK_WAIT_SECONDS * 1000L; waitedMs += LOCK_POLL_MS) {
        // Ctrl-C first: the reader it stopped frees the lock at once, and
        // taking it then would start the reading again here.
        if (interrupted) return LOCK_FAILED;
        if (fcntl(cacheFile, F_SETLK, &range) == 0) return LOCK_TAKEN;
        if (errno != EACCES && errno != EAGAIN && errno != EINTR) return LOCK_FAILED;
        // Looked at every tenth try: a stopped reader is seen within STOPPED_HOLDER_MS.
        if (waitedMs % (10 * LOCK_POLL_MS) == 0)
            stoppedMs = holderStopped(at) ? stoppedMs + 10 * LOCK_POLL_MS : 0;
        if (stoppedMs > STOPPED_HOLDER_MS) return LOCK_GIVEN_UP;
        usleep(LOCK_POLL_MS * 1000);
    }
    return LOCK_GIVEN_UP;
}

bool readAt(void* data, size_t size, off_t at) {
    return size == 0 || pread(cacheFile, data, size, at) == (ssize_t)size;
}

bool writeAt(const void* data, size_t size, off_t at) {
    return size == 0 || pwrite(cacheFile, data, size, at) == (ssize_t)size;
}

// The bytes of one record of the memory file, read or written in turn.
struct Record {
    off_t at;
    uint64_t moved = 0;
};

bool fromRecord(void* context, void* data, size_t size) {
    Record* r = (Record*)context;
    if (!readAt(data, size, r->at + (off_t)r->moved)) return false;
    r->moved += size;
    return true;
}

bool toRecord(void* context, const void* data, size_t size) {
    Record* r = (Record*)context;
    if (!writeAt(data, size, r->at + (off_t)r->moved)) return false;
    r->moved += size;
    return true;
}

bool readCached(int key, int slot, TriMesh* mesh, MeshAxes* shown) {
    IndexEntry entry;
    if (!readAt(&entry, sizeof entry, INDEX_AT + (off_t)key * 16) || entry.offset == 0) return false;
    Record record = {(off_t)entry.offset};
    MeshWireInfo info;
    const MeshWireVerdict verdict = getMeshWire(fromRecord, &record, SLOT_WIRE_LIMITS, &info, mesh);
    shown->up = info.up;
    shown->front = info.front;
    return verdict == WIRE_TAKEN && info.kind == WIRE_MESH && info.slot == slot && record.moved == entry.bytes;
}

// Best effort: a mesh that cannot be kept is still handed back. The index
// entry is written last, so a server killed on the way leaves only unused
// bytes.
void keepCached(int key, int slot, const TriMesh& mesh, const MeshAxes& shown) {
    MeshWireInfo info;
    info.kind = WIRE_MESH;
    info.slot = slot;
    info.up = shown.up;
    info.front = shown.front;
    const uint64_t bytes = meshWireBytes(info, mesh);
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
    Record record = {(off_t)at};
    if (putMeshWire(toRecord, &record, info, mesh)) writeAt(&entry, sizeof entry, INDEX_AT + (off_t)key * 16);
}

// The mesh from the batch's finished meshes, or read and prepared here (and
// kept there). A refusal is not kept: every server asked says it again.
bool finishedMesh(const char* path, int slot, int key, const MeshAxes& axes, TriMesh* mesh, MeshAxes* shown,
                  std::string* why) {
    if (cacheFile < 0 || key < 0 || key >= MESH_CACHE_KEYS) return prepareJobMesh(path, slot, axes, mesh, shown, why) != 0;
    // Waits while another server reads this mesh, but not for ever.
    const LockWait wait = waitForMeshLock(LOCKS_AT + key);
    if (wait != LOCK_TAKEN) {
        if (interrupted) return *why = BATCH_MESH_STOPPED, false;
        return prepareJobMesh(path, slot, axes, mesh, shown, why) != 0;  // no lock: read it here
    }
    bool ok = readCached(key, slot, mesh, shown);
    if (!ok && interrupted) {
        lockByte(LOCKS_AT + key, false);
        return *why = BATCH_MESH_STOPPED, false;
    }
    if (!ok) {
        mesh->points.clear();
        mesh->corners.clear();
        ok = prepareJobMesh(path, slot, axes, mesh, shown, why) != 0;
        if (ok) keepCached(key, slot, *mesh, *shown);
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
        MeshWireInfo info;
        MeshAxes shown;
        const bool ok = finishedMesh(path.c_str(), slot, key, axes, &mesh, &shown, &info.reason);
        info.up = shown.up;
        info.front = shown.front;
        info.kind = ok ? WIRE_MESH : interrupted ? WIRE_STOPPED : WIRE_REFUSED;
        info.slot = slot;
        if (!writeMeshWire(answers, info, mesh)) _exit(0);
    }
}

// Reaps a server that has gone (or is made to go) and says how it ended.
void ended(MeshServer* server, std::string* why, bool kill = false) {
    if (server->pid < 0) return;
    if (kill) ::kill(server->pid, SIGKILL);
    int status = 0;
    while (waitpid(server->pid, &status, 0) < 0 && errno == EINTR) {
    }
    server->pid = -1;
    *why = formatReason(BATCH_SERVER_ENDED, howProcessEnded(status).c_str());
}

// Waits for `size` bytes of the answer while the server lives.
bool readAnswer(MeshServer* server, void* data, size_t size, std::string* why) {
    char* p = (char*)data;
    while (size > 0) {
        pollfd ready = {server->answers, POLLIN, 0};
        const int n = poll(&ready, 1, WAIT_MS);
        if (n < 0 && errno != EINTR) return *why = formatReason(BATCH_SERVER_ERROR, std::strerror(errno)), false;
        if (n <= 0) {
            // The importer's child holds a copy of the pipe: a server that
            // died while it ran shows only here.
            int status;
            if (waitpid(server->pid, &status, WNOHANG) == server->pid) {
                server->pid = -1;
                return *why = formatReason(BATCH_SERVER_ENDED, howProcessEnded(status).c_str()), false;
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

// The answer's bytes as the wire reader asks for them.
struct AnswerSource {
    MeshServer* server;
    std::string* why;
};

bool fromServer(void* context, void* data, size_t size) {
    AnswerSource* source = (AnswerSource*)context;
    return readAnswer(source->server, data, size, source->why);
}

}  // namespace

bool startMeshServer(MeshServer* server, int callerIn, int callerOut, std::string* why) {
    int requests[2], answers[2];
    if (pipe2(requests, O_CLOEXEC) != 0) return *why = formatReason(BATCH_SERVER_CANNOT_START, std::strerror(errno)), false;
    if (pipe2(answers, O_CLOEXEC) != 0) {
        close(requests[0]);
        close(requests[1]);
        return *why = formatReason(BATCH_SERVER_CANNOT_START, std::strerror(errno)), false;
    }
    const pid_t caller = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {requests[0], requests[1], answers[0], answers[1]}) close(fd);
        return *why = formatReason(BATCH_SERVER_CANNOT_START, std::strerror(errno)), false;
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

std::string howProcessEnded(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        return formatReason(BATCH_KILLED_BY_SIGNAL, WTERMSIG(status), name ? name : BATCH_UNNAMED_SIGNAL);
    }
    if (WIFEXITED(status)) return formatReason(BATCH_EXIT_STATUS, WEXITSTATUS(status));
    return formatReason(BATCH_STATUS, status);
}

bool sendMeshRequest(MeshServer* server, const std::string& path, const MeshAxes& axes, int slot, int key,
                     std::string* why) {
    if (server->pid < 0) return *why = BATCH_SERVER_HAS_ENDED, false;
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

MeshAnswer takeMeshAnswer(MeshServer* server, TriMesh* mesh, MeshAxes* shown, std::string* why) {
    mesh->points.clear();
    mesh->corners.clear();
    if (server->pid < 0) return *why = BATCH_SERVER_HAS_ENDED, MESH_GONE;
    AnswerSource source = {server, why};
    MeshWireInfo info;
    switch (getMeshWire(fromServer, &source, SLOT_WIRE_LIMITS, &info, mesh)) {
        case WIRE_TAKEN: break;
        case WIRE_NO_HEADER:
        case WIRE_NO_REASON:
        case WIRE_CUT_SHORT: return MESH_GONE;  // the server ended: readAnswer says how
        default:
            ended(server, why, true);
            *why = BATCH_SERVER_NOT_A_MESH;
            return MESH_GONE;
    }
    *why = info.reason;
    shown->up = info.up;
    shown->front = info.front;
    if (info.kind == WIRE_MESH) return MESH_READY;
    const bool stopped = info.kind == WIRE_STOPPED;
    if (why->empty()) *why = stopped ? BATCH_MESH_STOPPED : BATCH_MESH_NO_REASON;
    return stopped ? MESH_STOPPED : MESH_REFUSED;
}
