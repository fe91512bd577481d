// pool.cpp - see pool.h.
//
// The parent never touches OpenGL: each worker is forked first, forks its
// mesh server (before the driver is loaded: mesh_server.h) and makes its
// own offscreen context with its first job, while its server reads that
// job's mesh. Jobs go out one at a time over a pipe, results come back on
// another, one line a message of the table in worker_protocol.h (a mesh
// being read, in the slot, a job drawn or failed with its microseconds, a
// reading interrupted). A worker keeps the mesh it last read, and the
// parent gives it jobs of that mesh first. The servers share the meshes they finished through a memory
// file the parent makes for the batch, so that every mesh is read once per
// batch (mesh_server.h).
//
// Nothing half done: a picture reaches its name only by a rename. A worker
// that dies leaves at most its partial file, which the parent removes
// before it gives the job to another worker. A job or a mesh that has
// killed two workers (or, for a mesh, their mesh servers) is given up as
// failed.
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
#include <thread>

#include "import/fd_io.h"
#include "import/import.h"
#include "import/import_messages.h"
#include "render/fin_threads.h"
#include "tools/batch/batch_messages.h"
#include "tools/batch/mesh_server.h"
#include "tools/batch/picture.h"
#include "tools/batch/progress.h"
#include "tools/batch/worker_protocol.h"


namespace {

constexpr int DEATHS_TO_GIVE_UP = 2;
// A worker's own ends: 3 it cannot draw here at all, 4 its mesh server is
// gone (after its job's failure is told), so a fresh worker takes over; 5
// the parent sent a line not of the table (a fault of ours, never of a job).
constexpr int EXIT_CANNOT_DRAW = 3;
constexpr int EXIT_SERVER_GONE = 4;
constexpr int EXIT_BAD_LINE = 5;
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

long microsSince(double start) { return (long)((now() - start) * 1e6 + 0.5); }

void tell(int fd, WorkerMessageKind kind, long first = 0, long second = 0, long third = 0,
          const std::string& text = std::string()) {
    WorkerMessage message;
    message.kind = kind;
    message.numbers[0] = first;
    message.numbers[1] = second;
    message.numbers[2] = third;
    message.text = text;
    const std::string line = workerLine(message);
    writeAll(fd, line.data(), line.size());
}

// --- the worker side ---------------------------------------------------------

// The picture drawn last, its files written on a helper thread while the
// next one draws (not with --immediate, which draws as the batch did
// before): the PNG's encoding is most of what a picture costs beyond its
// frame. The parent hears WORKER_READ_BACK when the frame is read back and
// may send the next job; the worker's own thread tells WORKER_DRAWN (or a
// failure) once the files are in place: at the latest when the next
// picture is read back (before that one is told), and at once when it
// waits for a job meanwhile. The job's time is its drawing's plus its
// files', not the wait between.
struct Finishing {
    int index = -1;  // the job, -1: none
    double drawSeconds = 0, frameSeconds = 0;
    RgbImage image;
    std::thread thread;
    int done[2] = {-1, -1};  // a pipe: the thread writes a byte when it ends
    // What the thread did.
    bool ok = false;
    double writeSeconds = 0;
    std::string why;
};

struct WorkerSide {
    const JobList* list;
    const std::vector<bool>* shared;  // per mesh: worth keeping for the other workers
    int in, out;
    MeshServer server;
    bool drawing = false;  // the driver has started
    int loaded = -1;       // the mesh in the slot (or refused), -1: none
    bool meshOk = false;
    MeshAxes shown;  // the turn the mesh in the slot was given
    std::string meshWhy;
    std::string buffer;  // what came from the parent after its last line
    TriMesh mesh;
    Finishing finishing;
};

void setUpWorker(int rasterThreads) {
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
}

// Tells the parent, which takes the job back, and ends.
[[noreturn]] void cannotDraw(int out, const std::string& why) {
    tell(out, WORKER_CANNOT_DRAW, 0, 0, 0, why);
    _exit(EXIT_CANNOT_DRAW);
}

// Waits for the files of the picture being finished, and tells the parent.
void endFinishing(WorkerSide* w) {
    Finishing& f = w->finishing;
    if (f.index < 0) return;
    f.thread.join();
    char byte;
    while (read(f.done[0], &byte, 1) < 0 && errno == EINTR) {
    }
    const long micros = (long)((f.drawSeconds + f.writeSeconds) * 1e6 + 0.5);
    if (f.ok)
        tell(w->out, WORKER_DRAWN, f.index, micros, (long)(f.frameSeconds * 1e6 + 0.5));
    else
        tell(w->out, WORKER_PICTURE_FAILED, f.index, micros, 0, f.why);
    f.index = -1;
    f.image = RgbImage();
}

void startFinishing(WorkerSide* w, int index, RgbImage* drawn, double drawSeconds, double frameSeconds) {
    Finishing& f = w->finishing;
    f.index = index;
    f.drawSeconds = drawSeconds;
    f.frameSeconds = frameSeconds;
    f.image = std::move(*drawn);
    const Job* job = &w->list->jobs[index];
    f.thread = std::thread([&f, job] {
        const double start = now();
        f.why.clear();
        f.ok = writeJobFiles(*job, f.image, &f.why);
        f.writeSeconds = now() - start;
        const char byte = 1;
        while (write(f.done[1], &byte, 1) < 0 && errno == EINTR) {
        }
    });
}

// Whether two jobs write a file of the same name (their partial files,
// named after the worker, would then be one).
bool shareAFile(const Job& a, const Job& b) {
    const std::string& svgA = a.picture->svg;
    const std::string& svgB = b.picture->svg;
    return a.output == b.output || (!svgB.empty() && a.output == svgB) || (!svgA.empty() && svgA == b.output) ||
           (!svgA.empty() && svgA == svgB);
}

// The next job the parent hands out; the worker ends at the parent's end of file.
int nextJob(WorkerSide* w) {
    size_t eol;
    char chunk[256];
    while ((eol = w->buffer.find('\n')) == std::string::npos) {
        if (w->buffer.size() >= WORKER_LINE_BYTES) _exit(EXIT_BAD_LINE);
        if (w->finishing.index >= 0) {
            // A job, or the files done first: then they are told at once.
            pollfd fds[2] = {{w->in, POLLIN, 0}, {w->finishing.done[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                endFinishing(w);
                continue;
            }
        }
        const ssize_t n = read(w->in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            endFinishing(w);
            _exit(0);
        }
        w->buffer.append(chunk, (size_t)n);
    }
    WorkerMessage message;
    const bool parsed = parseWorkerLine(w->buffer.substr(0, eol), &message);
    w->buffer.erase(0, eol + 1);
    if (!parsed || message.kind != WORKER_JOB || message.numbers[0] >= (long)w->list->jobs.size())
        _exit(EXIT_BAD_LINE);
    return (int)message.numbers[0];
}

// Puts the job's mesh in the slot unless it is there already; the driver
// starts meanwhile, with the first job. False when the reading was
// interrupted (the parent is told and decides).
bool loadJobMesh(WorkerSide* w, int index) {
    const Job& job = w->list->jobs[index];
    if (job.meshIndex == w->loaded) return true;
    w->loaded = job.meshIndex;
    const bool asked = sendMeshRequest(&w->server, job.mesh, job.axes, JOB_SLOT,
                                       (*w->shared)[job.meshIndex] ? job.meshIndex : -1, &w->meshWhy);
    if (!w->drawing) {
        std::string why;
        if (!startDrawing(&why)) cannotDraw(w->out, why);
        w->drawing = true;
    }
    tell(w->out, WORKER_READING, job.meshIndex);
    const MeshAnswer answer = asked ? takeMeshAnswer(&w->server, &w->mesh, &w->shown, &w->meshWhy) : MESH_GONE;
    w->meshOk = answer == MESH_READY;
    if (answer == MESH_STOPPED) {
        w->loaded = -1;
        tell(w->out, WORKER_STOPPED, index);
        return false;
    }
    if (answer == MESH_GONE) {
        // Not the mesh's fault by itself: the parent counts it as a death
        // while reading, and a fresh worker (with a fresh server) tries again.
        // The picture before is finished first: it is not the mesh's.
        endFinishing(w);
        tell(w->out, WORKER_SERVER_ENDED, index, 0, 0, w->meshWhy);
        _exit(EXIT_SERVER_GONE);
    }
    if (w->meshOk) {
        fillSlot(w->mesh, JOB_SLOT);
        w->mesh = TriMesh();
    }
    tell(w->out, WORKER_LOADED, job.meshIndex, axesPairCode(w->shown.up, w->shown.front));
    return true;
}

void drawJob(WorkerSide* w, int index, double start) {
    std::string why;
    double frame = 0;
    const Job& job = w->list->jobs[index];
    if (w->meshOk && !immediateSenderSet()) {
        if (w->finishing.index >= 0 && shareAFile(w->list->jobs[w->finishing.index], job)) endFinishing(w);
        RgbImage drawn;
        const bool drew = drawJobImage(job, &drawn, &frame, &why);
        // Its own time: not the wait for the picture before.
        const double drawSeconds = now() - start;
        endFinishing(w);
        if (!drew) {
            tell(w->out, WORKER_PICTURE_FAILED, index, (long)(drawSeconds * 1e6 + 0.5), 0, why);
            return;
        }
        tell(w->out, WORKER_READ_BACK, index);
        startFinishing(w, index, &drawn, drawSeconds, frame);
        return;
    }
    if (w->meshOk && drawJobPicture(job, &frame, &why))
        tell(w->out, WORKER_DRAWN, index, microsSince(start), (long)(frame * 1e6 + 0.5));
    else if (!w->meshOk)
        tell(w->out, WORKER_MESH_FAILED, index, microsSince(start), 0, w->meshWhy);
    else
        tell(w->out, WORKER_PICTURE_FAILED, index, microsSince(start), 0, why);
}

// `shared[m]`: mesh m has more than one job here, so its finished mesh is
// worth keeping for the other workers.
[[noreturn]] void workerMain(const JobList& list, const std::vector<bool>& shared, int in, int out,
                             int rasterThreads, int finHelpers) {
    setUpWorker(rasterThreads);
    WorkerSide w;
    w.list = &list;
    w.shared = &shared;
    w.in = in;
    w.out = out;
    if (pipe2(w.finishing.done, O_CLOEXEC) != 0) cannotDraw(out, std::strerror(errno));
    std::string why;
    if (!startMeshServer(&w.server, in, out, &why)) cannotDraw(out, why);
    // After the server's fork: a fork copies only the thread that makes it.
    if (finHelpers > 0) setFinHelpers(finHelpers);
    // The driver starts with the first job, while the server reads its mesh.
    tell(out, WORKER_READY);
    for (;;) {
        const int index = nextJob(&w);
        const double start = now();
        if (loadJobMesh(&w, index)) drawJob(&w, index, start);
    }
}

// --- the parent side ---------------------------------------------------------

struct Worker {
    int number = 0;
    pid_t pid = -1;
    int toWorker = -1, fromWorker = -1;
    bool ready = false;
    int job = -1;        // in flight
    int finishing = -1;  // drawn and read back, its files being written (WORKER_READ_BACK)
    int mesh = -1;       // loaded or being loaded
    bool reading = false;
    bool garbled = false;  // it sent a line not of the table: killed, nothing more believed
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
    std::vector<MeshAxes> meshShown;  // the turn each mesh was shown with, once a worker loaded it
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
    report(formatReason(BATCH_ABOUT, pool->list->meshes[mesh].path.c_str(), reason.c_str()));
}

// The job goes to the front of its mesh's queue, for another worker.
void giveBack(Pool* pool, int index) {
    pool->pending[pool->list->jobs[index].meshIndex].push_front(index);
    pool->pendingCount++;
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
        workerMain(*pool->list, pool->meshShared, jobs[0], results[1], pool->options.rasterThreads,
                   pool->options.finHelpers);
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
        tell(w.toWorker, WORKER_JOB, index);  // a dead worker shows as its end of file
    }
}

// A death while the job's mesh was read (the worker's, or its mesh
// server's: `how` says which and how). The mesh is given up at the
// second; before that the job goes to another worker. False when the mesh
// is given up (its jobs settled).
bool readingDeath(Pool* pool, int index, const std::string& how, const char* givingUp) {
    const int mesh = pool->list->jobs[index].meshIndex;
    if (++pool->meshDeaths[mesh] < DEATHS_TO_GIVE_UP) return true;
    const std::string reason = formatReason(givingUp, DEATHS_TO_GIVE_UP, how.c_str());
    settle(pool, index, JOB_FAILED, 0, reason);
    failMesh(pool, mesh, reason);
    return false;
}

// The job of a worker that is gone goes to another, unless its mesh was
// refused meanwhile.
void handOn(Pool* pool, int index) {
    if (pool->meshFailed[pool->list->jobs[index].meshIndex])
        settle(pool, index, JOB_FAILED, 0, BATCH_MESH_WAS_REFUSED);
    else
        giveBack(pool, index);
}

// A message that settles the worker's job in flight.
void settleFromWorker(Pool* pool, Worker* w, const WorkerMessage& m) {
    const int index = (int)m.numbers[0];
    if (index == w->finishing && (m.kind == WORKER_DRAWN || m.kind == WORKER_PICTURE_FAILED)) {
        w->finishing = -1;
    } else {
        if (index != w->job) return;
        w->job = -1;
        w->reading = false;
    }
    const Job& job = pool->list->jobs[index];
    const double seconds = m.numbers[1] / 1e6;
    switch (m.kind) {
        case WORKER_STOPPED:
            // Its mesh's reading was interrupted: not the mesh's fault.
            if (pool->stopping)
                settle(pool, index, JOB_STOPPED, 0, "");
            else
                giveBack(pool, index);
            return;
        case WORKER_DRAWN:
            settle(pool, index, JOB_DRAWN, seconds, "");
            (*pool->outcomes)[index].frameSeconds = m.numbers[2] / 1e6;
            (*pool->outcomes)[index].shown = pool->meshShown[job.meshIndex];
            return;
        case WORKER_MESH_FAILED:
            settle(pool, index, JOB_FAILED, seconds, m.text);
            failMesh(pool, job.meshIndex, m.text);
            return;
        case WORKER_SERVER_ENDED:
            // The worker ends after it (a clean end, not reported): it is
            // let go at once, so that no job goes to it meanwhile.
            if (w->toWorker >= 0) close(w->toWorker);
            w->toWorker = -1;
            if (pool->stopping) {
                settle(pool, index, JOB_STOPPED, 0, "");
            } else if (readingDeath(pool, index, m.text, BATCH_READING_ENDED_SERVERS)) {
                report(formatReason(BATCH_SERVER_DIED_BUSY, job.mesh.c_str(), m.text.c_str(), w->number));
                handOn(pool, index);
            }
            return;
        default:  // WORKER_PICTURE_FAILED
            settle(pool, index, JOB_FAILED, seconds, m.text);
            report(formatReason(BATCH_ABOUT, job.output.c_str(), m.text.c_str()));
            return;
    }
}

// One line from a worker; false when it is not a message a worker sends
// (or names a mesh there is not).
bool handleLine(Pool* pool, Worker* w, const std::string& line) {
    WorkerMessage m;
    if (!parseWorkerLine(line, &m)) return false;
    switch (m.kind) {
        case WORKER_JOB: return false;
        case WORKER_READY: w->ready = true; return true;
        case WORKER_CANNOT_DRAW:
            // It cannot draw here: its job goes back, and no more workers start.
            pool->startFailure = m.text;
            if (w->job >= 0) {
                giveBack(pool, w->job);
                w->job = -1;
            }
            return true;
        case WORKER_READING:
            if (m.numbers[0] >= (long)pool->pending.size()) return false;
            w->mesh = (int)m.numbers[0];
            w->reading = true;
            return true;
        case WORKER_READ_BACK:
            // The job stays the worker's until its files are told; it may take another.
            if (m.numbers[0] != w->job || w->finishing >= 0) return false;
            w->finishing = w->job;
            w->job = -1;
            w->reading = false;
            return true;
        case WORKER_LOADED:
            if (m.numbers[0] >= (long)pool->meshShown.size()) return false;
            pool->meshShown[m.numbers[0]] = axesOfPairCode(m.numbers[1]);
            w->reading = false;  // from here a death is the picture's
            return true;
        default: settleFromWorker(pool, w, m); return true;
    }
}

// A worker that says what no worker says is broken: it is killed, and its
// death, which follows as its end of file, settles its job.
void garbled(Worker* w) {
    kill(w->pid, SIGKILL);
    w->garbled = true;
    w->buffer.clear();
}

// A job the worker had when it ended (`reading`: its mesh was being read).
void jobOfEndedWorker(Pool* pool, const Worker* w, pid_t pid, int status, int index, bool reading) {
    const Job& job = pool->list->jobs[index];
    unlink(partialName(job.output, (long)pid).c_str());
    if (!job.picture->svg.empty()) unlink(partialName(job.picture->svg, (long)pid).c_str());
    if (pool->stopping) {
        settle(pool, index, JOB_STOPPED, 0, "");
        return;
    }
    const std::string how = howProcessEnded(status);
    if (reading) {
        if (!readingDeath(pool, index, how, BATCH_READING_KILLED)) return;
    } else if (++pool->jobDeaths[index] >= DEATHS_TO_GIVE_UP) {
        const std::string reason = formatReason(BATCH_DRAWING_KILLED, DEATHS_TO_GIVE_UP, how.c_str());
        settle(pool, index, JOB_FAILED, 0, reason);
        report(formatReason(BATCH_ABOUT, job.output.c_str(), reason.c_str()));
        return;
    }
    const std::string doing = reading ? formatReason(BATCH_WHILE_READING, job.mesh.c_str())
                                      : formatReason(BATCH_WHILE_DRAWING, job.output.c_str());
    report(formatReason(BATCH_WORKER_DIED_BUSY, w->number, (long)pid, how.c_str(), doing.c_str()));
    handOn(pool, index);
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
    const int index = w->job, finishing = w->finishing;
    w->job = w->finishing = -1;
    if (index < 0 && finishing < 0) {
        // Idle: nothing to give to another, but a death is still news.
        const bool clean = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == EXIT_CANNOT_DRAW ||
                                                 WEXITSTATUS(status) == EXIT_SERVER_GONE);
        if (!clean && !pool->stopping)
            report(formatReason(BATCH_WORKER_DIED_IDLE, w->number, (long)pid, howProcessEnded(status).c_str()));
        return;
    }
    // The picture whose files were being written first: it is the earlier job.
    if (finishing >= 0) jobOfEndedWorker(pool, w, pid, status, finishing, false);
    if (index >= 0) jobOfEndedWorker(pool, w, pid, status, index, w->reading);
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

// --- the parent's loop, step by step -------------------------------------------

void setUpPool(Pool* pool, const JobList& list, const std::vector<int>& todo, const PoolOptions& options,
               std::vector<Outcome>* outcomes, int done, int drawn) {
    pool->list = &list;
    pool->outcomes = outcomes;
    pool->options = options;
    pool->pending.resize(list.meshes.size());
    pool->meshDeaths.assign(list.meshes.size(), 0);
    pool->meshShown.assign(list.meshes.size(), MeshAxes());
    pool->meshFailed.assign(list.meshes.size(), false);
    pool->jobDeaths.assign(list.jobs.size(), 0);
    pool->done = done;
    pool->drawn = drawn;
    for (int index : todo) pool->pending[list.jobs[index].meshIndex].push_back(index);
    for (const auto& queue : pool->pending) pool->meshShared.push_back(queue.size() > 1);
    pool->pendingCount = (int)todo.size();
}

// Lets a worker go: its end of file tells it there is no more.
void release(Worker* w) {
    close(w->toWorker);
    w->toWorker = -1;
}

// A first interrupt stops new pictures; a second kills every worker.
void answerInterrupts(Pool* pool, bool* killedAll) {
    if (stopCount > 0 && !pool->stopping) {
        pool->stopping = true;
        report(BATCH_STOPPING);
        for (Worker& w : pool->workers)
            if (w.pid > 0 && w.toWorker >= 0) release(&w);
    }
    if (stopCount > 1 && !*killedAll) {
        *killedAll = true;
        for (Worker& w : pool->workers)
            if (w.pid > 0) kill(w.pid, SIGKILL);
    }
}

// No more work: the idle workers go.
void releaseIdleWorkers(Pool* pool) {
    if (pool->pendingCount != 0 || pool->stopping) return;
    for (Worker& w : pool->workers)
        if (w.pid > 0 && w.job < 0 && w.toWorker >= 0) release(&w);
}

// Workers, and new ones in place of those that died, while there is work
// they can take (and a fork that keeps failing has not used up its tries).
void startWorkers(Pool* pool, int* attempts, int attemptLimit) {
    if (pool->stopping || !pool->startFailure.empty() || *attempts >= attemptLimit) return;
    int live = 0;  // workers that can still take a job
    for (const Worker& w : pool->workers) live += w.pid > 0 && w.toWorker >= 0;
    for (Worker& w : pool->workers) {
        if (w.pid > 0 || live >= pool->pendingCount) continue;
        (*attempts)++;
        if (spawn(pool, &w))
            live++;
        else
            report(formatReason(BATCH_CANNOT_START_WORKER, std::strerror(errno)));
    }
}

// With no worker left to take them, the jobs still waiting fail.
void failWhatIsLeft(Pool* pool) {
    const std::string reason = !pool->startFailure.empty() ? pool->startFailure : std::string(BATCH_NO_WORKER);
    report(reason);
    for (auto& queue : pool->pending) {
        for (int index : queue) settle(pool, index, JOB_FAILED, 0, reason);
        queue.clear();
    }
    pool->pendingCount = 0;
}

// What one worker sent: whole lines taken, a death noted.
void readWorker(Pool* pool, Worker* w) {
    char chunk[4096];
    const ssize_t got = read(w->fromWorker, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) return;
    if (got <= 0) {
        workerEnded(pool, w);
        return;
    }
    if (w->garbled) return;
    w->buffer.append(chunk, (size_t)got);
    size_t eol;
    while ((eol = w->buffer.find('\n')) != std::string::npos) {
        const std::string line = w->buffer.substr(0, eol);
        w->buffer.erase(0, eol + 1);
        if (!handleLine(pool, w, line)) return garbled(w);
    }
    if (w->buffer.size() >= WORKER_LINE_BYTES) garbled(w);
}

// Waits for the workers and takes what they sent; false when the loop is over.
bool hearWorkers(Pool* pool) {
    std::vector<pollfd> fds;
    std::vector<Worker*> owners;
    for (Worker& w : pool->workers)
        if (w.pid > 0) {
            fds.push_back({w.fromWorker, POLLIN, 0});
            owners.push_back(&w);
        }
    if (fds.empty()) {
        if (!pool->stopping && pool->pendingCount != 0) failWhatIsLeft(pool);
        return false;
    }
    const int n = poll(fds.data(), fds.size(), POLL_MS);
    if (n < 0 && errno != EINTR) return false;
    for (size_t i = 0; n > 0 && i < fds.size(); i++)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) readWorker(pool, owners[i]);
    return true;
}

}  // namespace

int runJobs(const JobList& list, const std::vector<int>& todo, const PoolOptions& options,
            std::vector<Outcome>* outcomes, int* done, int* drawn) {
    Pool pool;
    setUpPool(&pool, list, todo, options, outcomes, *done, *drawn);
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
        answerInterrupts(&pool, &killedAll);
        releaseIdleWorkers(&pool);
        startWorkers(&pool, &attempts, attemptLimit);
        dispatch(&pool);
        if (!hearWorkers(&pool)) break;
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
