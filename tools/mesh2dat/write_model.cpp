// write_model.cpp - the model file, written so that the viewer never sees
// a broken one.
//
// The file goes to a temporary name in the same folder (so the final rename
// cannot cross file systems), is read back by the viewer's own reader, and
// replaces `path` only when that reader takes it with the counts, indices
// and positions that were meant. An existing file of that name is left as
// it was whenever anything fails, and the temporary file is removed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cleanup_signals.h"
#include "mesh/model_store.h"
#include "import/tri_mesh.h"

namespace {

constexpr int CHECK_SLOT = 3;  // no load scale: positions come back as written

// The shortest decimal form that reads back as the same float: short lines
// (at most 15 characters a number, far below the reader's 98 a line) and no
// change at all between what was meant and what the viewer gets.
void formatFloat(float v, char* out, size_t size) {
    for (int digits = 6; digits <= 9; digits++) {
        std::snprintf(out, size, "%.*g", digits, (double)v);
        if (std::strtof(out, nullptr) == v) return;
    }
}

int writeFile(FILE* file, const TriMesh& mesh) {
    std::fprintf(file, "%d\n", mesh.vertexCount());
    char x[32], y[32], z[32];
    for (const Point& p : mesh.points) {
        formatFloat((float)p.x, x, sizeof x);
        formatFloat((float)p.y, y, sizeof y);
        formatFloat((float)p.z, z, sizeof z);
        std::fprintf(file, "%s %s %s\n", x, y, z);
    }
    std::fprintf(file, "%d\n", mesh.triangleCount());
    for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3)
        std::fprintf(file, "%d %d %d\n", mesh.corners[t], mesh.corners[t + 1], mesh.corners[t + 2]);
    return std::fflush(file) == 0 && !std::ferror(file);
}

bool sameAsWritten(const TriMesh& mesh, std::string* why) {
    const Model* m = &models[CHECK_SLOT];
    if (m->vertexCount != mesh.vertexCount() || m->triangleCount != mesh.triangleCount()) {
        *why = "the written file reads back with other counts";
        return false;
    }
    for (int k = 0; k < m->vertexCount; k++) {
        const Point& p = mesh.points[k];
        const Vec3& v = m->vertices[k];
        if (v.x != (float)p.x || v.y != (float)p.y || v.z != (float)p.z) {
            *why = "vertex " + std::to_string(k) + " reads back at another position";
            return false;
        }
    }
    for (int t = 0; t < m->triangleCount; t++) {
        const ModelTriangle& tri = m->triangles[t];
        if (tri.vertexA != mesh.corners[3 * t] || tri.vertexB != mesh.corners[3 * t + 1] ||
            tri.vertexC != mesh.corners[3 * t + 2]) {
            *why = "triangle " + std::to_string(t) + " reads back with other indices";
            return false;
        }
    }
    return true;
}


// The temporary file is removed when an interrupt or a termination signal
// ends the program while it exists; the name is kept where the handler can
// reach it without allocating.
char pendingTemp[4096];
constexpr int CLEANED = CLEANUP_SIGNAL_COUNT;
struct sigaction previous[CLEANED];
const int* const CLEANED_SIGNALS = CLEANUP_SIGNALS;

void removeTempAndDie(int sig) {
    if (pendingTemp[0]) unlink(pendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

void guardTemp(const std::string& temp) {
    std::snprintf(pendingTemp, sizeof pendingTemp, "%s", temp.c_str());
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeTempAndDie;
    sigemptyset(&action.sa_mask);
    // A signal the caller ignores (nohup, or a file-size limit that is to
    // give an error instead) stays ignored.
    for (int i = 0; i < CLEANED; i++) {
        sigaction(CLEANED_SIGNALS[i], nullptr, &previous[i]);
        if (previous[i].sa_handler != SIG_IGN) sigaction(CLEANED_SIGNALS[i], &action, nullptr);
    }
}

void releaseTemp(bool remove) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : CLEANUP_SIGNALS) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    if (remove && pendingTemp[0]) unlink(pendingTemp);
    pendingTemp[0] = '\0';
    for (int i = 0; i < CLEANED; i++) sigaction(CLEANED_SIGNALS[i], &previous[i], nullptr);
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Where the file goes: `path` itself, or the file a symbolic link names
// (the link stays). Only regular files are replaced; `existing` tells
// whether there is one, and `info` holds its mode and owner.
bool outputTarget(const char* path, std::string* target, bool* existing, struct stat* info, std::string* why) {
    *target = path;
    *existing = false;
    struct stat link;
    if (lstat(path, &link) != 0) {
        if (errno == ENOENT) return true;
        *why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(link.st_mode)) {
        char* resolved = realpath(path, nullptr);
        if (!resolved) {
            *why = std::string("is a symbolic link to nothing that can be written (") + std::strerror(errno) + ")";
            return false;
        }
        *target = resolved;
        std::free(resolved);
    }
    if (stat(target->c_str(), info) != 0) {
        *why = std::string("cannot write: ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info->st_mode)) {
        *why = "is a folder: name the model file to write";
        return false;
    }
    if (!S_ISREG(info->st_mode)) {
        *why = "is not a regular file (a device, a FIFO or a socket): mesh2dat writes only regular files";
        return false;
    }
    *existing = true;
    return true;
}

}  // namespace

int writeModelVerified(TriMesh* mesh, const char* path, std::string* why) {
    std::string target;
    bool existing;
    struct stat info;
    if (!outputTarget(path, &target, &existing, &info, why)) return 0;

    std::string temp = target + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *why = std::string("cannot write beside ") + path + ": " + std::strerror(errno);
        return 0;
    }
    guardTemp(temp);
    // mkstemp makes the file private. A file that is replaced keeps its
    // mode (and, where we may, its owner); a new one is as readable as any
    // other file the user writes.
    if (existing) {
        if (geteuid() == 0) (void)fchown(fd, info.st_uid, info.st_gid);
        fchmod(fd, info.st_mode & 07777);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    FILE* file = fdopen(fd, "w");
    if (!file) {
        const int error = errno;
        close(fd);
        releaseTemp(true);
        *why = std::string("cannot write: ") + std::strerror(error);
        return 0;
    }
    errno = 0;
    int written = writeFile(file, *mesh);
    int error = errno;
    const int closed = std::fclose(file) == 0;
    if (written && !closed) error = errno;
    if (!written || !closed) {
        releaseTemp(true);
        *why = std::string("cannot write: ") + (error ? std::strerror(error) : "a write failed (disk full?)");
        return 0;
    }

    for (Point& p : mesh->points) p = {(float)p.x, (float)p.y, (float)p.z};
    char reason[256];
    if (!readModel(temp.c_str(), CHECK_SLOT, 0, reason, sizeof reason)) {
        releaseTemp(true);
        *why = std::string("the viewer's reader refuses the written file: ") + reason;
        return 0;
    }
    if (!sameAsWritten(*mesh, why)) {
        releaseTemp(true);
        return 0;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        releaseTemp(true);
        *why = std::string("cannot write: ") + std::strerror(renameError);
        return 0;
    }
    releaseTemp(false);
    return 1;
}
