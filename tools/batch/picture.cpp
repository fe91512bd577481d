// picture.cpp - see picture.h.
//
// A worker keeps one context for all its pictures and puts it back into the
// state of a fresh one before each: the whole attribute and client
// attribute stacks as the context was made (pushed once, popped and pushed
// again per picture), no error flag left, and the drawing area's buffer.
// The frame's own start-up then sets the projection and the base view.
// Without it a picture would inherit what the previous one left: mode 10
// ends with the depth function GL_LEQUAL and mode 0 sets none, so its
// overlapping fins would let the later fin win every tie in depth, and
// other shades would show than in finlines-shot's fresh context.
#include "tools/batch/picture.h"

#include <dirent.h>
#include <fcntl.h>
#include <GL/gl.h>
#include <png.h>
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

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "picture/figure_image.h"
#include "picture/picture_options.h"
#include "picture/offscreen.h"
#include "picture/png_image.h"
#include "picture/state_names.h"
#include "picture/svg_trace.h"

namespace {

constexpr int MENU_MODEL_BUNNY = 18;

bool smallPng = false;
bool immediateSender = false;
bool contextKept = false;  // this worker's context exists, its fresh state pushed
bool contextAlpha = false;  // it has an alpha channel (for the kind tags)
int surfaceWidth = 0, surfaceHeight = 0;

void noSwap() {}

int imageSide(int side) { return side > 0 ? side : 1; }

// mkdir -p of the folder that holds `path`.
bool makeFolderOf(const std::string& path, std::string* why) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return true;
    const std::string folder = path.substr(0, slash);
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        *why = "cannot write into " + folder + ": it is not a folder";
        return false;
    }
    if (!makeFolderOf(folder, why)) return false;
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        *why = "cannot make the folder " + folder + ": " + std::strerror(errno);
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
        *why = "cannot write into " + (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
               ": " + std::strerror(errno);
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
        *why = "cannot write " + path + ": " + (ok || (streamFailed && error) ? std::strerror(error ? error : EIO) : reason);
        unlink(path.c_str());
        return false;
    }
    return true;
}

bool writePartial(const std::string& path, const RgbImage& image, std::string* why) {
    FILE* file = newPartial(path, why);
    if (!file) return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The default compression took longer than everything else a picture
    // needs beyond its frame; line drawings stay small either way.
    png.flags = smallPng ? 0 : PNG_IMAGE_FLAG_FAST;
    errno = 0;
    const int ok = png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr);
    // libpng says only "Write Error" when the file refuses its bytes.
    return closePartial(file, path, ok != 0, errno, png.message, why);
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

void quietWarning(png_structp, png_const_charp) {}
[[noreturn]] void jumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Whether the PNG at `fd` is of that size and decodes to its end: every
// row, every chunk's checksum, the closing chunk. One row in memory.
bool decodesWhole(FILE* file, int width, int height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> row;
    volatile bool whole = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        const png_uint_32 rows = png_get_image_height(png, info);
        if (png_get_image_width(png, info) == (png_uint_32)width && rows == (png_uint_32)height) {
            const int passes = png_set_interlace_handling(png);
            png_read_update_info(png, info);
            row.resize(png_get_rowbytes(png, info));
            for (int pass = 0; pass < passes; pass++)
                for (png_uint_32 y = 0; y < rows; y++) png_read_row(png, row.data(), nullptr);
            png_read_end(png, nullptr);
            whole = true;
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return whole;
}

}  // namespace

void setSmallPng(bool small) { smallPng = small; }
void setImmediateSender(bool immediate) { immediateSender = immediate; }

namespace {
// A context in the state of a fresh one, its buffer width x height, with an
// alpha channel or without (as finlines-shot makes it for the picture).
bool freshContext(int width, int height, bool alpha) {
    if (immediateSender) {  // as before the sender: a new context per picture
        if (!createOffscreenContext(640, 480, alpha)) return false;
        surfaceWidth = 640, surfaceHeight = 480;
        return width == 640 && height == 480 ? true : resizeOffscreenSurface(width, height);
    }
    if (contextKept && alpha != contextAlpha) {
        releaseOffscreenContext();
        contextKept = false;
    }
    if (!contextKept) {
        if (!createOffscreenContext(640, 480, alpha)) return false;
        contextAlpha = alpha;
        surfaceWidth = 640, surfaceHeight = 480;
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        contextKept = true;
    } else {
        glPopClientAttrib();
        glPopAttrib();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    if (width == surfaceWidth && height == surfaceHeight) return true;
    if (!resizeOffscreenSurface(width, height)) return false;
    surfaceWidth = width, surfaceHeight = height;
    return true;
}

void endPicture() {
    if (immediateSender) releaseOffscreenContext();
}
}  // namespace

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
    const bool whole = decodesWhole(file, imageSide(job.picture->width), imageSide(job.picture->height));
    std::fclose(file);
    return whole && (job.picture->svg.empty() || svgWhole(job.picture->svg));
}

bool startDrawing(std::string* why) {
    if (!createOffscreenContext(640, 480)) {
        *why = "no offscreen OpenGL context (EGL on Mesa's surfaceless platform)";
        return false;
    }
    releaseOffscreenContext();
    return true;
}

// Renames `partial` to `target`; the partial goes when that fails.
bool putInPlace(const std::string& partial, const std::string& target, std::string* why) {
    if (std::rename(partial.c_str(), target.c_str()) == 0) return true;
    *why = "cannot write " + target + ": " + std::strerror(errno);
    unlink(partial.c_str());
    return false;
}

bool drawJobPicture(const Job& job, double* frameSeconds, std::string* why) {
    const PictureOptions& picture = *job.picture;
    resetViewerState();
    applyPicturePalette(picture);
    viewer.fastSender = immediateSender ? 0 : 1;
    const bool withSvg = !picture.svg.empty();
    const bool tagged = pictureTagged(picture);
    const int n = picture.supersample;
    const int width = picture.sized ? picture.width : 640, height = picture.sized ? picture.height : 480;
    if (!freshContext(width * n, height * n, tagged)) {
        releaseOffscreenContext();
        contextKept = false;
        *why = picture.sized || n > 1 ? "no offscreen buffer of " + std::to_string(width * n) + "x" +
                                            std::to_string(height * n)
                                      : "no offscreen OpenGL context";
        return false;
    }
    host.swapBuffers = noSwap;
    host.requestRedisplay = nullptr;
    // finlines-shot's start: the start-up's graphics state and view (the
    // models are in the store already), the window system's first reshape,
    // then the job's events in the order of the job columns, and the
    // supersampled area last, as finlines-shot's final frame. As
    // finlines-shot's --size, the buffer is always the drawing area, since
    // llvmpipe rounds vertices against the buffer's height.
    initialiseGraphics();
    initialiseView();
    reshape(640, 480);
    if (picture.sized) reshape(picture.width, picture.height);
    menu(MENU_MODEL_BUNNY);
    if (job.mode >= 0) menu(job.mode);
    for (const Assignment& s : picture.settings) {
        char error[512];
        setStateByName(s.name.c_str(), s.value.c_str(), &viewer, error, sizeof error);
    }
    const int drawnWidth = viewer.windowWidth * n, drawnHeight = viewer.windowHeight * n;
    if (n > 1) reshape(drawnWidth, drawnHeight);
    const auto frameStart = std::chrono::steady_clock::now();
    display();
    *frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count();

    RgbImage drawn;
    drawn.width = imageSide(drawnWidth);
    drawn.height = imageSide(drawnHeight);
    drawn.channels = tagged ? 4 : 3;
    drawn.pixels = readPixelsTopDown(drawn.width, drawn.height, drawn.channels);
    endPicture();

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
