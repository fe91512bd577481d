// picture.cpp - see picture.h.
//
// A worker keeps one context for all its pictures (of one kind of buffer,
// with alpha or without); each picture is drawn by drawStartupPicture,
// which leaves the context in the state it found it in, a fresh one's.
//
// Sections: the messages, writing the files, the context, the picture and
// its files.
#include "tools/batch/picture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "picture/figure_image.h"
#include "picture/offscreen.h"
#include "picture/picture_messages.h"
#include "picture/picture_options.h"
#include "picture/png_image.h"
#include "picture/startup_picture.h"
#include "picture/svg_trace.h"

namespace {

// --- the messages: a job's reasons, after "cannot write", "cannot make" ---
constexpr const char* CANNOT_WRITE_INTO = "cannot write into ";
constexpr const char* NOT_A_FOLDER = ": it is not a folder";
constexpr const char* CANNOT_MAKE_FOLDER = "cannot make the folder ";
constexpr const char* CANNOT_WRITE = "cannot write ";
constexpr const char* REASON_SEPARATOR = ": ";

bool smallPng = false;
bool immediateSender = false;
bool contextKept = false;   // this worker's context exists
bool contextAlpha = false;  // it has an alpha channel (for the kind tags)

int imageSide(int side) { return side > 0 ? side : 1; }

// --- writing the files -----------------------------------------------------------

// mkdir -p of the folder that holds `path`.
bool makeFolderOf(const std::string& path, std::string* why) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        *why = CANNOT_WRITE_INTO + folder + NOT_A_FOLDER;
        return false;
    }
    if (!makeFolderOf(folder, why)) return false;
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        *why = CANNOT_MAKE_FOLDER + folder + REASON_SEPARATOR + std::strerror(errno);
        return false;
    }
    return true;
}

// A new file of its own (never through a link someone left there): the
// name is this worker's, and O_EXCL refuses whatever is at it.
FILE* newPartial(const std::string& path, std::string* why) {
    unlink(path.c_str());  // a link or file left by an earlier process of this pid goes, not what it names
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        const size_t slash = path.rfind('/');
        *why = CANNOT_WRITE_INTO + (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
               REASON_SEPARATOR + std::strerror(errno);
        if (fd >= 0) close(fd);
    }
    return file;
}

// Flushes and closes a partial file its writer filled (`ok`); on any
// failure the file goes and `why` says why: the stream's errno (a full
// disk, a file-size limit), else the writer's own `reason`.
bool closePartial(FILE* file, const std::string& path, bool ok, int error, const std::string& reason,
                  std::string* why) {
    const bool streamFailed = std::ferror(file) != 0;
    const int flushed = ok && std::fflush(file) == 0;
    if (ok && !flushed) error = errno;
    const int closed = std::fclose(file) == 0;
    if (ok && flushed && !closed) error = errno;
    if (!ok || !flushed || !closed) {
        *why = CANNOT_WRITE + path + REASON_SEPARATOR +
               (ok || (streamFailed && error) ? std::strerror(error ? error : EIO) : reason);
        unlink(path.c_str());
        return false;
    }
    return true;
}

bool writePartial(const std::string& path, const RgbImage& image, std::string* why) {
    FILE* file = newPartial(path, why);
    if (!file) return false;
    // The default compression took longer than everything else a picture
    // needs beyond its frame; line drawings stay small either way.
    PngFault fault;
    const bool ok = encodePng(file, image, smallPng ? PNG_SMALL : PNG_FAST, &fault);
    // libpng says only "Write Error" when the file refuses its bytes.
    return closePartial(file, path, ok, fault.error, fault.message, why);
}

// The traced picture, as finlines-shot writes it.
bool writeSvgPartial(const std::string& path, const RgbImage& drawn, const PictureOptions& picture,
                     std::string* why) {
    FILE* file = newPartial(path, why);
    if (!file) return false;
    std::string reason;
    errno = 0;
    const bool ok = writeSvg(file, drawn, pictureSvgOptions(picture), &reason);
    return closePartial(file, path, ok, errno, reason, why);
}

// Whether the SVG at `path` is a regular file that ends as the tracer ends
// one (it reaches its name only whole, by a rename).
bool svgWhole(const std::string& path) {
    static const char END[] = "</svg>\n";
    const long size = (long)sizeof END - 1;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    char tail[sizeof END] = {};
    const bool whole = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= size &&
                       pread(fd, tail, size, info.st_size - size) == size && std::memcmp(tail, END, size) == 0;
    close(fd);
    return whole;
}

}  // namespace

void setSmallPng(bool small) { smallPng = small; }
void setImmediateSender(bool immediate) { immediateSender = immediate; }

// --- the context -----------------------------------------------------------------
namespace {
// A current context with an alpha channel or without (as finlines-shot
// makes it for the picture): a new one, as the batch drew before its
// vertex-array sender, or the one this worker keeps.
bool pictureContext(bool alpha) {
    if (immediateSender) return createOffscreenContext(640, 480, alpha);
    if (contextKept && alpha != contextAlpha) {
        releaseOffscreenContext();
        contextKept = false;
    }
    if (contextKept) return true;
    if (!createOffscreenContext(640, 480, alpha)) return false;
    contextAlpha = alpha;
    contextKept = true;
    return true;
}
}  // namespace

// --- the picture and its files ----------------------------------------------------

std::string partialName(const std::string& output, long pid) {
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : output.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? output : output.substr(slash + 1);
    return folder + "." + base + "." + std::to_string(pid) + ".part";
}

// A process that has ended, or has ended and waits to be reaped: a killed
// batch's workers are zombies until their new parent collects them, and
// kill(pid, 0) still finds those.
static bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", (long)pid);
    FILE* stat = std::fopen(path, "r");
    if (!stat) return false;
    char line[512];
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* close = read ? std::strrchr(line, ')') : nullptr;  // the name may hold spaces and ')'
    return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

void removeStalePartials(const std::vector<std::string>& outputs) {
    std::map<std::string, std::set<std::string>> byFolder;
    for (const std::string& output : outputs) {
        const size_t slash = output.rfind('/');
        byFolder[slash == std::string::npos ? std::string() : output.substr(0, slash + 1)].insert(
            slash == std::string::npos ? output : output.substr(slash + 1));
    }
    for (const auto& folder : byFolder) {
        DIR* dir = opendir(folder.first.empty() ? "." : folder.first.c_str());
        if (!dir) continue;
        while (dirent* e = readdir(dir)) {
            // ".NAME.PID.part"
            const std::string name = e->d_name;
            if (name.size() < 8 || name[0] != '.' || name.compare(name.size() - 5, 5, ".part") != 0) continue;
            const std::string inner = name.substr(1, name.size() - 6);
            const size_t dot = inner.rfind('.');
            if (dot == std::string::npos || dot + 1 == inner.size() ||
                inner.find_first_not_of("0123456789", dot + 1) != std::string::npos)
                continue;
            // Only a process that is gone: another batch here may be drawing the same list.
            const long pid = std::strtol(inner.c_str() + dot + 1, nullptr, 10);
            if (folder.second.count(inner.substr(0, dot)) && (pid <= 0 || processGone((pid_t)pid)))
                unlink((folder.first + name).c_str());
        }
        closedir(dir);
    }
}

bool pictureComplete(const Job& job) {
    // Only a regular file is opened: a FIFO in its place would block.
    const int fd = open(job.output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        close(fd);
        return false;
    }
    const bool whole = pngDecodesWhole(file, imageSide(job.picture->width), imageSide(job.picture->height));
    std::fclose(file);
    return whole && (job.picture->svg.empty() || svgWhole(job.picture->svg));
}

bool startDrawing(std::string* why) {
    if (!createOffscreenContext(640, 480)) {
        *why = PICTURE_NO_CONTEXT;
        return false;
    }
    releaseOffscreenContext();
    return true;
}

// Renames `partial` to `target`; the partial goes when that fails.
bool putInPlace(const std::string& partial, const std::string& target, std::string* why) {
    if (std::rename(partial.c_str(), target.c_str()) == 0) return true;
    *why = CANNOT_WRITE + target + REASON_SEPARATOR + std::strerror(errno);
    unlink(partial.c_str());
    return false;
}

bool drawJobImage(const Job& job, RgbImage* drawn, double* frameSeconds, std::string* why) {
    const PictureOptions& picture = *job.picture;
    StartupPicture asked;
    asked.slot = JOB_SLOT;
    asked.mode = job.mode;
    asked.options = &picture;
    asked.tagged = pictureTagged(picture);
    asked.immediate = immediateSender;
    const int n = picture.supersample;
    bool drew = pictureContext(asked.tagged);
    if (!drew) {
        // No context of the size asked for: told as drawStartupPicture tells a buffer it cannot make.
        char text[96];
        std::snprintf(text, sizeof text, PICTURE_NO_BUFFER, (long)picture.width * n, (long)picture.height * n);
        *why = picture.sized || n > 1 ? text : PICTURE_NO_CONTEXT_SHORT;
    } else {
        drew = drawStartupPicture(asked, drawn, frameSeconds, why);
    }
    if (immediateSender || !drew) {
        releaseOffscreenContext();
        contextKept = false;
    }
    return drew;
}

bool writeJobFiles(const Job& job, const RgbImage& drawn, std::string* why) {
    const PictureOptions& picture = *job.picture;
    const bool withSvg = !picture.svg.empty();
    const int n = picture.supersample;
    // The SVG first and the PNG last, each whole under its name: a rerun
    // that finds the PNG complete finds its SVG too.
    if (!makeFolderOf(job.output, why) || (withSvg && !makeFolderOf(picture.svg, why))) return false;
    const std::string svgPartial = withSvg ? partialName(picture.svg, (long)getpid()) : std::string();
    if (withSvg && !writeSvgPartial(svgPartial, drawn, picture, why)) return false;
    const RgbImage image = n > 1 || drawn.channels != 3 ? reduceBox(drawn, n, picture.transparent) : RgbImage();
    const std::string partial = partialName(job.output, (long)getpid());
    if (!writePartial(partial, n > 1 || drawn.channels != 3 ? image : drawn, why)) {
        if (withSvg) unlink(svgPartial.c_str());
        return false;
    }
    if (withSvg && !putInPlace(svgPartial, picture.svg, why)) {
        unlink(partial.c_str());
        return false;
    }
    return putInPlace(partial, job.output, why);
}

bool drawJobPicture(const Job& job, double* frameSeconds, std::string* why) {
    RgbImage drawn;
    return drawJobImage(job, &drawn, frameSeconds, why) && writeJobFiles(job, drawn, why);
}

bool immediateSenderSet() { return immediateSender; }
