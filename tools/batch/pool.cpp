// pool.cpp - see pool.h.
//
// The parent never touches OpenGL: each worker is forked first, forks its
// mesh server (before the driver is loaded: mesh_server.h) and makes its
// own offscreen context with its first job, while its server reads that
// job's mesh. Jobs go out one at a time over a pipe
// ("J index"), results come back on another ("R mesh" before a mesh is
// read, "L mesh" once it is in the slot, "D index us us" drawn, "F index
// kind us reason" failed, "S index" its mesh's reading was interrupted). A
// worker keeps the mesh it last read, and the parent gives it jobs of that
// mesh first. The servers share the meshes they finished through a memory
// file the parent makes for the batch, so that every mesh is read once per
// batch (mesh_server.h).
//
// Nothing half done: a picture reaches its name only by a rename. A worker
// that dies leaves at most its partial file, which the parent removes
// before it gives the job to another worker. A job or a mesh that has
// killed two workers is given up as failed.
#include "tools/batch/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "import/import.h"
#include "tools/batch/batch_messages.h"
#include "import/fd_io.h"
#include "tools/batch/mesh_server.h"
#include "tools/batch/picture.h"
#include "tools/batch/progress.h"

namespace {

constexpr int DEATHS_TO_GIVE_UP = 2;
// A worker's own ends: 3 it cannot draw here at all, 4 its mesh server is
// gone (after its job's failure is told), so a fresh worker takes over.
constexpr int EXIT_CANNOT_DRAW = 3;
constexpr int EXIT_SERVER_GONE = 4;
constexpr int POLL_MS = 200;

volatile sig_atomic_t stopSignal = 0;
volatile sig_atomic_t stopCount = 0;

void onStop(int signal) {
    stopSignal = signal;
    stopCount = stopCount + 1;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool writeAll(int fd, const std::string& text) { return ::writeAll(fd, text.data(), text.size()); }

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// --- the worker side ---------------------------------------------------------

// `shared[m]`: mesh m has more than one job here, so its finished mesh is
// worth keeping for the other workers.
[[noreturn]] void workerMain(const JobList& list, const std::vector<bool>& shared, int in, int out,
                             int rasterThreads) {
    signal(SIGINT, SIG_IGN);  // Ctrl-C reaches the whole group: the parent decides
    signal(SIGHUP, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);  // a write to a process gone fails instead; its end of file follows
    signal(SIGXFSZ, SIG_IGN);  // a file-size limit is a picture's write error, not the worker's death
    if (rasterThreads >= 0) setenv("LP_NUM_THREADS", std::to_string(rasterThreads).c_str(), 1);
    // The viewer's code may print on standard output; the batch's own
    // output is the parent's.
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);

    std::string why;
    MeshServer server;
    if (!startMeshServer(&server, in, out, &why)) {
        writeAll(out, "X " + oneLine(why) + "\n");
        _exit(EXIT_CANNOT_DRAW);
    }
    // The driver starts with the first job, while the server reads its mesh.
    writeAll(out, "READY\n");
    bool drawing = false;
    int loaded = -1;
    bool meshOk = false;
    std::string meshWhy;
    std::string buffer;
    char chunk[256];
    TriMesh mesh;
    for (;;) {
        size_t eol;
        while ((eol = buffer.find('\n')) == std::string::npos) {
            const ssize_t n = read(in, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(0);
            buffer.append(chunk, (size_t)n);
        }
        const int index = std::atoi(buffer.c_str() + 2);
        buffer.erase(0, eol + 1);
        const Job& job = list.jobs[index];
        const double start = now();
        auto micros = [&]() { return std::to_string((long)((now() - start) * 1e6 + 0.5)); };
        if (job.meshIndex != loaded) {
            loaded = job.meshIndex;
            const bool asked = sendMeshRequest(&server, job.mesh, job.axes, JOB_SLOT,
                                               shared[job.meshIndex] ? job.meshIndex : -1, &meshWhy);
            if (!drawing) {
                if (!startDrawing(&why)) {
                    writeAll(out, "X " + oneLine(why) + "\n");  // the parent takes the job back
                    _exit(EXIT_CANNOT_DRAW);
                }
                drawing = true;
            }
            writeAll(out, "R " + std::to_string(job.meshIndex) + "\n");
            const MeshAnswer answer = asked ? takeMeshAnswer(&server, &mesh, &meshWhy) : MESH_GONE;
            meshOk = answer == MESH_READY;
            if (answer == MESH_STOPPED) {
                loaded = -1;
                writeAll(out, "S " + std::to_string(index) + "\n");
                continue;
            }
            if (answer == MESH_GONE) {
                writeAll(out, "F " + std::to_string(index) + " mesh " + micros() + " " + oneLine(meshWhy) + "\n");
                _exit(EXIT_SERVER_GONE);
            }
            if (meshOk) {
                fillSlot(mesh, JOB_SLOT);
                mesh = TriMesh();
            }
            writeAll(out, "L " + std::to_string(job.meshIndex) + "\n");
        }
        bool ok = meshOk;
        double frame = 0;
        if (ok) ok = drawJobPicture(job, &frame, &why);
        if (ok)
            writeAll(out, "D " + std::to_string(index) + " " + micros() + " " +
                              std::to_string((long)(frame * 1e6 + 0.5)) + "\n");
        else if (!meshOk)
            writeAll(out, "F " + std::to_string(index) + " mesh " + micros() + " " + oneLine(meshWhy) + "\n");
        else
            writeAll(out, "F " + std::to_string(index) + " picture " + micros() + " " + oneLine(why) + "\n");
    }
}

// --- the parent side ---------------------------------------------------------

struct Worker {
    int number = 0;
    pid_t pid = -1;
    int toWorker = -1, fromWorker = -1;
    bool ready = false;
    int job = -1;        // in flight
    int mesh = -1;       // loaded or being loaded
    bool reading = false;
    std::string buffer;
};

struct Pool {
    const JobList* list;
    std::vector<Outcome>* outcomes;
    PoolOptions options;
    std::vector<Worker> workers;
    std::vector<std::deque<int>> pending;  // per mesh
    std::vector<int> meshDeaths, jobDeaths;
    std::vector<bool> meshFailed;
    std::vector<bool> meshShared;  // more than one job: kept among the finished meshes
    int pendingCount = 0;
    int nextNumber = 1;
    int done = 0, drawn = 0;
    bool stopping = false;
    std::string startFailure;
};

void report(const std::string& text) { progressLine((BATCH_PREFIX + text).c_str()); }

void settle(Pool* pool, int index, JobStatus status, double seconds, const std::string& reason) {
    Outcome& o = (*pool->outcomes)[index];
    o.status = status;
    o.seconds = seconds;
    o.reason = reason;
    if (status != JOB_STOPPED) pool->done++;
    if (status == JOB_DRAWN) pool->drawn++;
}

void failMesh(Pool* pool, int mesh, const std::string& reason) {
    if (pool->meshFailed[mesh]) return;
    pool->meshFailed[mesh] = true;
    int dropped = (int)pool->pending[mesh].size();
    for (int index : pool->pending[mesh]) settle(pool, index, JOB_FAILED, 0, reason);
    pool->pendingCount -= dropped;
    pool->pending[mesh].clear();
    report(pool->list->meshes[mesh].path + ": " + reason);
}

bool spawn(Pool* pool, Worker* w) {
    int jobs[2], results[2];
    if (pipe(jobs) != 0) return false;
    if (pipe(results) != 0) {
        close(jobs[0]);
        close(jobs[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {jobs[0], jobs[1], results[0], results[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // Only its own pipes: another worker's would hide that worker's end.
        for (const Worker& other : pool->workers) {
            if (other.toWorker >= 0) close(other.toWorker);
            if (other.fromWorker >= 0) close(other.fromWorker);
        }
        close(jobs[1]);
        close(results[0]);
        workerMain(*pool->list, pool->meshShared, jobs[0], results[1], pool->options.rasterThreads);
    }
    close(jobs[0]);
    close(results[1]);
    fcntl(jobs[1], F_SETFD, FD_CLOEXEC);
    fcntl(results[0], F_SETFD, FD_CLOEXEC);
    *w = Worker();
    w->number = pool->nextNumber++;
    w->pid = pid;
    w->toWorker = jobs[1];
    w->fromWorker = results[0];
    return true;
}

// The next job for this worker: its own mesh first, then a mesh no worker
// has, then the mesh with the most jobs per worker on it.
int pickJob(Pool* pool, Worker* w) {
    if (pool->pendingCount == 0) return -1;
    const int meshes = (int)pool->pending.size();
    int mesh = w->mesh >= 0 && !pool->pending[w->mesh].empty() ? w->mesh : -1;
    if (mesh < 0) {
        std::vector<int> holders(meshes, 0);
        for (const Worker& other : pool->workers)
            if (other.pid > 0 && other.mesh >= 0) holders[other.mesh]++;
        for (int m = 0; mesh < 0 && m < meshes; m++)
            if (!pool->pending[m].empty() && holders[m] == 0) mesh = m;
        double best = -1;
        if (mesh < 0) {
            for (int m = 0; m < meshes; m++) {
                const double share = (double)pool->pending[m].size() / (holders[m] + 1);
                if (!pool->pending[m].empty() && share > best) {
                    best = share;
                    mesh = m;
                }
            }
        }
    }
    if (mesh < 0) return -1;
    const int index = pool->pending[mesh].front();
    pool->pending[mesh].pop_front();
    pool->pendingCount--;
    return index;
}

void dispatch(Pool* pool) {
    if (pool->stopping) return;
    for (Worker& w : pool->workers) {
        if (w.pid <= 0 || !w.ready || w.job >= 0 || w.toWorker < 0) continue;  // gone, busy or let go
        const int index = pickJob(pool, &w);
        if (index < 0) break;
        w.job = index;
        if (pool->list->jobs[index].meshIndex != w.mesh) w.mesh = pool->list->jobs[index].meshIndex;
        writeAll(w.toWorker, "J " + std::to_string(index) + "\n");  // a dead worker shows as its end of file
    }
}

void handleLine(Pool* pool, Worker* w, const std::string& line) {
    if (line == "READY") {
        w->ready = true;
        return;
    }
    if (line.compare(0, 2, "X ") == 0) {
        // It cannot draw here: its job goes back, and no more workers start.
        pool->startFailure = line.substr(2);
        if (w->job >= 0) {
            pool->pending[pool->list->jobs[w->job].meshIndex].push_front(w->job);
            pool->pendingCount++;
            w->job = -1;
        }
        return;
    }
    if (line.compare(0, 2, "R ") == 0) {
        w->mesh = std::atoi(line.c_str() + 2);
        w->reading = true;
        return;
    }
    if (line.compare(0, 2, "L ") == 0) {
        w->reading = false;  // from here a death is the picture's
        return;
    }
    const bool ok = line[0] == 'D';
    char* at = nullptr;
    const int index = (int)std::strtol(line.c_str() + 2, &at, 10);
    if (index != w->job) return;
    w->job = -1;
    w->reading = false;
    const Job& job = pool->list->jobs[index];
    if (line[0] == 'S') {
        // Its mesh's reading was interrupted: not the mesh's fault.
        if (pool->stopping) {
            settle(pool, index, JOB_STOPPED, 0, "");
        } else {
            pool->pending[job.meshIndex].push_front(index);
            pool->pendingCount++;
        }
        return;
    }
    if (ok) {
        char* frame = nullptr;
        settle(pool, index, JOB_DRAWN, std::strtol(at, &frame, 10) / 1e6, "");
        (*pool->outcomes)[index].frameSeconds = std::strtol(frame, nullptr, 10) / 1e6;
        return;
    }
    // "F index kind ms reason"
    std::string rest = at + 1;
    const size_t blank = rest.find(' ');
    const std::string kind = rest.substr(0, blank);
    rest = rest.substr(blank + 1);
    const size_t blank2 = rest.find(' ');
    const double seconds = std::atol(rest.c_str()) / 1e6;
    const std::string reason = blank2 == std::string::npos ? std::string() : rest.substr(blank2 + 1);
    if (kind == "mesh") {
        settle(pool, index, JOB_FAILED, seconds, reason);
        failMesh(pool, job.meshIndex, reason);
    } else {
        settle(pool, index, JOB_FAILED, seconds, reason);
        report(job.output + ": " + reason);
    }
}

std::string describeStatus(int status) {
    if (WIFSIGNALED(status)) {
        const int s = WTERMSIG(status);
        return "killed by signal " + std::to_string(s) + " (" + strsignal(s) + ")";
    }
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

void workerEnded(Pool* pool, Worker* w) {
    int status = 0;
    while (waitpid(w->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (w->toWorker >= 0) close(w->toWorker);
    close(w->fromWorker);
    w->toWorker = w->fromWorker = -1;
    const pid_t pid = w->pid;
    w->pid = -1;
    const int index = w->job;
    w->job = -1;
    if (index < 0) {
        // Idle: nothing to give to another, but a death is still news.
        const bool clean = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == EXIT_CANNOT_DRAW ||
                                                 WEXITSTATUS(status) == EXIT_SERVER_GONE);
        if (!clean && !pool->stopping)
            report("worker " + std::to_string(w->number) + " (pid " + std::to_string(pid) + ") died (" +
                   describeStatus(status) + ") between pictures");
        return;
    }
    const Job& job = pool->list->jobs[index];
    unlink(partialName(job.output, (long)pid).c_str());
    if (!job.picture->svg.empty()) unlink(partialName(job.picture->svg, (long)pid).c_str());
    if (pool->stopping) {
        settle(pool, index, JOB_STOPPED, 0, "");
        return;
    }
    const std::string how = describeStatus(status);
    const int mesh = job.meshIndex;
    if (w->reading) {
        if (++pool->meshDeaths[mesh] >= DEATHS_TO_GIVE_UP) {
            settle(pool, index, JOB_FAILED, 0, "reading it killed " + std::to_string(DEATHS_TO_GIVE_UP) + " workers (" + how + ")");
            failMesh(pool, mesh, "reading it killed " + std::to_string(DEATHS_TO_GIVE_UP) + " workers (" + how + ")");
            return;
        }
    } else if (++pool->jobDeaths[index] >= DEATHS_TO_GIVE_UP) {
        const std::string reason = "drawing it killed " + std::to_string(DEATHS_TO_GIVE_UP) + " workers (" + how + ")";
        settle(pool, index, JOB_FAILED, 0, reason);
        report(job.output + ": " + reason);
        return;
    }
    report("worker " + std::to_string(w->number) + " (pid " + std::to_string(pid) + ") died (" + how + ") while " +
           (w->reading ? "reading " + job.mesh : "drawing " + job.output) + "; its job goes to another worker");
    if (pool->meshFailed[mesh]) {
        settle(pool, index, JOB_FAILED, 0, "its mesh was refused");
        return;
    }
    pool->pending[mesh].push_front(index);
    pool->pendingCount++;
}

void installStopHandlers(struct sigaction* saved) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; i++) sigaction(signals[i], &action, &saved[i]);
    signal(SIGPIPE, SIG_IGN);
}

void restoreStopHandlers(const struct sigaction* saved) {
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; i++) sigaction(signals[i], &saved[i], nullptr);
}

}  // namespace

int runJobs(const JobList& list, const std::vector<int>& todo, const PoolOptions& options,
            std::vector<Outcome>* outcomes, int* done, int* drawn) {
    Pool pool;
    pool.list = &list;
    pool.outcomes = outcomes;
    pool.options = options;
    pool.pending.resize(list.meshes.size());
    pool.meshDeaths.assign(list.meshes.size(), 0);
    pool.meshFailed.assign(list.meshes.size(), false);
    pool.jobDeaths.assign(list.jobs.size(), 0);
    pool.done = *done;
    pool.drawn = *drawn;
    for (int index : todo) pool.pending[list.jobs[index].meshIndex].push_back(index);
    for (const auto& queue : pool.pending) pool.meshShared.push_back(queue.size() > 1);
    pool.pendingCount = (int)todo.size();

    // The meshes the servers finished, for every worker (none if it cannot be made).
    const int meshCache = memfd_create("finlines-batch-meshes", MFD_CLOEXEC);
    setMeshCache(meshCache);

    struct sigaction saved[3];
    stopSignal = 0;
    stopCount = 0;
    installStopHandlers(saved);
    const double start = now();

    const int count = options.workers < pool.pendingCount ? options.workers : pool.pendingCount;
    const int attemptLimit = (int)todo.size() + 2 * count;  // a fork that keeps failing must end
    int attempts = 0;
    pool.workers.resize(count);
    bool killedAll = false;
    for (;;) {
        if (stopCount > 0 && !pool.stopping) {
            pool.stopping = true;
            report("stopping: the pictures being drawn are finished, no new ones are started "
                   "(interrupt again to stop at once)");
            for (Worker& w : pool.workers)
                if (w.pid > 0 && w.toWorker >= 0) {
                    close(w.toWorker);
                    w.toWorker = -1;
                }
        }
        if (stopCount > 1 && !killedAll) {
            killedAll = true;
            for (Worker& w : pool.workers)
                if (w.pid > 0) kill(w.pid, SIGKILL);
        }
        if (pool.pendingCount == 0 && !pool.stopping) {
            // No more work: let the idle workers go.
            for (Worker& w : pool.workers)
                if (w.pid > 0 && w.job < 0 && w.toWorker >= 0) {
                    close(w.toWorker);
                    w.toWorker = -1;
                }
        }
        // Start workers, and new ones in place of those that died, while
        // there is work they can take.
        if (!pool.stopping && pool.startFailure.empty() && attempts < attemptLimit) {
            int live = 0;  // workers that can still take a job
            for (const Worker& w : pool.workers) live += w.pid > 0 && w.toWorker >= 0;
            for (Worker& w : pool.workers) {
                if (w.pid > 0 || live >= pool.pendingCount) continue;
                attempts++;
                if (spawn(&pool, &w))
                    live++;
                else
                    report(std::string("cannot start a worker: ") + std::strerror(errno));
            }
        }
        dispatch(&pool);

        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& w : pool.workers)
            if (w.pid > 0) {
                fds.push_back({w.fromWorker, POLLIN, 0});
                owners.push_back(&w);
            }
        if (fds.empty()) {
            if (pool.stopping || pool.pendingCount == 0) break;
            const std::string reason = !pool.startFailure.empty() ? pool.startFailure
                                                                  : std::string("no worker could be started");
            report(reason);
            for (auto& queue : pool.pending) {
                for (int index : queue) settle(&pool, index, JOB_FAILED, 0, reason);
                queue.clear();
            }
            pool.pendingCount = 0;
            break;
        }

        const int n = poll(fds.data(), fds.size(), POLL_MS);
        if (n < 0 && errno != EINTR) break;
        for (size_t i = 0; n > 0 && i < fds.size(); i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker* w = owners[i];
            char chunk[4096];
            const ssize_t got = read(w->fromWorker, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                workerEnded(&pool, w);
                continue;
            }
            w->buffer.append(chunk, (size_t)got);
            size_t eol;
            while ((eol = w->buffer.find('\n')) != std::string::npos) {
                const std::string line = w->buffer.substr(0, eol);
                w->buffer.erase(0, eol + 1);
                handleLine(&pool, w, line);
            }
        }
        progressUpdate(pool.done, pool.drawn, now() - start);
    }
    for (auto& queue : pool.pending)
        for (int index : queue) settle(&pool, index, JOB_STOPPED, 0, "");
    progressUpdate(pool.done, pool.drawn, now() - start);
    restoreStopHandlers(saved);
    if (meshCache >= 0) close(meshCache);
    setMeshCache(-1);
    *done = pool.done;
    *drawn = pool.drawn;
    return pool.stopping ? (int)stopSignal : 0;
}
