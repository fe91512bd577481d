// scratch_folder.h - a private folder for the files a test writes, and the
// one way tests write and read them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// A fresh folder under $TMPDIR (or /tmp), removed with all it holds when the
// object goes away. Only the process that made it removes it: a forked child
// that ends through exit() (a death test, the reader's refusals) leaves it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int owner_;  // pid of the process that made it
};

// One folder for the whole test program, made on first use, so that
// parallel runs of it never read each other's files.
const ScratchFolder& programFolder();

// Writes `bytes` byte for byte (binary, so CR LF stays as written), replacing
// what was there, and returns `path`. A file that cannot be written ends the
// test program: every test after it would read the wrong thing.
std::string writeBytes(const std::string& path, const std::string& bytes);
// The whole file, "" when it cannot be read.
std::string readBytes(const std::string& path);
// What was written to `file` (a tmpfile() a writer was given the descriptor
// of), from its start; the file is closed.
std::string takeWrittenBytes(FILE* file);
bool fileExists(const std::string& path);
std::vector<std::string> splitLines(const std::string& text);
