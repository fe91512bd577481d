// scratch_folder.cpp - see scratch_folder.h.
#include "tests/support/scratch_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

ScratchFolder::ScratchFolder() : owner_((int)getpid()) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/finlines-test-XXXXXX";
    // mkdtemp writes the name it picked over the X's, so it needs a writable, NUL-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = buffer.data();
}

ScratchFolder::~ScratchFolder() {
    // A forked child holds a copy of this object with the parent's pid in owner_, so its
    // destructor stops here and the parent keeps its files.
    if ((int)getpid() != owner_) return;
    std::error_code ignored;
    // Files a test made unreadable still go: removal needs the folder's
    // permissions, not the file's.
    std::filesystem::remove_all(path_, ignored);
}

const ScratchFolder& programFolder() {
    // Built on the first call and destroyed at normal program exit, which is when the folder goes.
    static const ScratchFolder folder;
    return folder;
}

std::string writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
    // A failed open leaves the stream in a failed state too, so this one check covers both steps.
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string takeWrittenBytes(FILE* file) {
    std::string bytes;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, while a final newline adds no empty line:
        // "a\n\nb" and "a\n\nb\n" both give "a", "", "b".
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
