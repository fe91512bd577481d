// contained_io.cpp - see contained_io.h.
//
// Pitfall: the checks look at the file that is opened, not only at its
// name. A FIFO is refused from stat() before any open (opening it, even
// without waiting, releases a writer blocked on it); a regular file is
// opened without following a swap, and the open file must be the one that
// was checked.
#include "import/contained_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <assimp/IOStream.hpp>

#include "import/import_messages.h"

namespace {

// A file opened here, read through stdio.
class FileStream : public Assimp::IOStream {
public:
    explicit FileStream(FILE* f) : file(f) {}
    // The stream owns `file`; fclose also closes the descriptor that Open handed to fdopen.
    ~FileStream() override { std::fclose(file); }
    size_t Read(void* buffer, size_t size, size_t count) override {
        return size && count ? std::fread(buffer, size, count, file) : 0;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        return fseeko(file, (off_t)offset, whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    size_t Tell() const override {
        const off_t at = ftello(file);
        // ftello gives -1 on failure, which would turn into a huge position if cast unchecked.
        return at < 0 ? 0 : (size_t)at;
    }
    size_t FileSize() const override {
        struct stat info;
        return fstat(fileno(file), &info) == 0 ? (size_t)info.st_size : 0;
    }
    void Flush() override {}

private:
    FILE* file;
};

// Absolute path with `..` and symbolic links worked out, or "" when realpath fails, for instance
// because the path does not exist.
std::string resolved(const std::string& path) {
    char out[PATH_MAX];
    return realpath(path.c_str(), out) ? std::string(out) : std::string();
}

// Compares text only, so both paths must come from resolved(). The character after the prefix must
// be '/': folder "/m/car" holds "/m/car/a.bin" but not "/m/carpet/a.bin".
bool inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    // The root already ends in its '/', so the separator test below would fail for "/a.bin".
    if (folder == "/") return true;
    return path.compare(0, folder.size(), folder) == 0 && path.size() > folder.size() && path[folder.size()] == '/';
}

}  // namespace

ContainedIO::ContainedIO(const char* model, bool allowOutside) : allowOutside(allowOutside) {
    // "a/b.obj" gives "a/" as spelled and resolves "a"; "/b.obj" gives "/" for both; "b.obj" gives
    // "" and resolves ".".
    const char* slash = std::strrchr(model, '/');
    folderGiven = slash ? std::string(model, (size_t)(slash - model) + 1) : std::string();
    folder = resolved(slash ? (slash == model ? std::string("/") : std::string(model, (size_t)(slash - model)))
                            : std::string("."));
    struct stat info;
    if (stat(model, &info) == 0) {
        modelDevice = info.st_dev;
        modelInode = info.st_ino;
    }
}

std::string ContainedIO::shown(const char* file) const {
    const std::string name = file;
    if (!folderGiven.empty() && name.compare(0, folderGiven.size(), folderGiven) == 0 && name.size() > folderGiven.size())
        return name.substr(folderGiven.size());
    return name;
}

void ContainedIO::refuse(const std::string& why) {
    if (refused.empty()) refused = why;
}

// True also for a FIFO or a file outside the folder: only Open refuses those and records why.
bool ContainedIO::Exists(const char* file) const {
    struct stat info;
    return file && stat(file, &info) == 0;
}

Assimp::IOStream* ContainedIO::Open(const char* file, const char* mode) {
    if (!file || !mode || std::strpbrk(mode, "wa+")) return nullptr;  // the importer only reads
    struct stat info;
    if (stat(file, &info) != 0) return nullptr;  // missing: the format's reader says what it lacks
    // Matched by device and inode, so any spelling of the model's path counts. The model may
    // itself be a link leading out of its folder, hence its exemption from the inside() test.
    const bool model = info.st_dev == modelDevice && info.st_ino == modelInode;
    if (!S_ISREG(info.st_mode)) {
        refuse(formatReason(IMPORT_REFERENCE_NOT_REGULAR, shown(file).c_str()));
        return nullptr;
    }
    const std::string real = resolved(file);
    if (!model && !allowOutside && !inside(real, folder)) {
        refuse(formatReason(IMPORT_REFERENCE_OUTSIDE, shown(file).c_str()));
        return nullptr;
    }
    // `real` has its links resolved, so O_NOFOLLOW fails only if a link has since taken the last
    // component's place. O_NONBLOCK keeps the open from waiting should a FIFO have replaced the
    // file.
    const int fd = open(real.empty() ? file : real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    struct stat opened;
    const int flags = fcntl(fd, F_GETFL);
    // O_NONBLOCK is cleared last, once the descriptor is known to be the file stat() saw.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != info.st_dev ||
        opened.st_ino != info.st_ino || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        refuse(formatReason(IMPORT_REFERENCE_CHANGED, shown(file).c_str()));
        return nullptr;
    }
    FILE* stream = fdopen(fd, "rb");
    if (!stream) {
        // A failed fdopen leaves the descriptor open and still ours to close.
        close(fd);
        return nullptr;
    }
    return new FileStream(stream);
}
