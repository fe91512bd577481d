// model_folders.cpp - see model_folders.h.
#include "app/model_folders.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "mesh/model_store.h"

// Fixed when the build is configured (CMakeLists.txt); a compiler without
// them (a unit built alone) searches beside the program only.
#ifndef FINLINES_INSTALLED_DATA
#define FINLINES_INSTALLED_DATA ""
#endif
#ifndef FINLINES_SOURCE_DATA
#define FINLINES_SOURCE_DATA ""
#endif
#ifndef FINLINES_BUILD_TREE
#define FINLINES_BUILD_TREE ""
#endif

namespace {

// Settles which folder a model file is read from, with one shared state. The option calls set
// `first` and `searchBundled`; modelFilePath then tries `first` and, if allowed, the list
// bundledFolders builds on first use. loadModelFile reads the result, or ends the process. The
// option calls must therefore come before the first load.
struct ModelFolders {
    std::string first;                 // --data DIR, or "" for the working folder
    bool searchBundled = false;        // --data or a MESH named
    bool bundledKnown = false;         // `bundled` filled in
    std::vector<std::string> bundled;  // the bundled folders that exist, in order
};

ModelFolders folders;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A path that cannot be resolved comes back unchanged; for a missing folder, the existence test in
// bundledFolders then drops it.
std::string resolved(const std::string& path) {
    char full[PATH_MAX];
    return realpath(path.c_str(), full) ? std::string(full) : path;
}

// The program's own folder ("" when unknown).
std::string programFolder() {
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the one added below.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    char* slash = std::strrchr(self, '/');
    if (!slash) return "";
    *slash = '\0';
    return self;
}

const std::vector<std::string>& bundledFolders() {
    if (folders.bundledKnown) return folders.bundled;
    // Set before the search, so an empty result is remembered too and the folders are looked at
    // once per run.
    folders.bundledKnown = true;
    std::vector<std::string> candidates;
    const std::string dir = programFolder();
    if (!dir.empty()) {
        candidates.push_back(dir + "/data");
        candidates.push_back(dir + "/../share/finlines/data");
    }
    if (FINLINES_INSTALLED_DATA[0]) candidates.push_back(FINLINES_INSTALLED_DATA);
    // A program in its build tree, not installed: the sources beside it.
    const std::string tree = FINLINES_BUILD_TREE;
    // The added slash keeps the match to whole folder names: with tree "/w/build", "/w/build/bin"
    // matches on its first 9 characters, while "/w/build2" does not.
    if (!tree.empty() && FINLINES_SOURCE_DATA[0] && !dir.empty() &&
        (dir == tree || dir.compare(0, tree.size() + 1, tree + "/") == 0))
        candidates.push_back(FINLINES_SOURCE_DATA);
    for (const std::string& candidate : candidates) {
        // Resolved first, so that one folder reached by two spellings, such as through "..", is
        // listed once.
        const std::string full = resolved(candidate);
        bool seen = false;
        for (const std::string& other : folders.bundled) seen = seen || other == full;
        // The first slot's file stands for the whole folder; modelFilePath still tests each name
        // itself.
        if (!seen && exists(full + "/" + MODEL_SLOTS[0].file)) folders.bundled.push_back(full);
    }
    return folders.bundled;
}

}  // namespace

void useDataFolder(const char* dir) {
    folders.first = dir;
    folders.searchBundled = true;
}

void searchBundledModels() { folders.searchBundled = true; }

const char* installedDataFolder() { return FINLINES_INSTALLED_DATA; }

std::string modelFilePath(const char* name) {
    const std::string first = folders.first.empty() ? name : folders.first + "/" + name;
    if (!folders.searchBundled || exists(first)) return first;
    for (const std::string& dir : bundledFolders())
        if (exists(dir + "/" + name)) return dir + "/" + name;
    // Found nowhere: the first choice is returned, so the reader's failure concerns the folder the
    // user asked for.
    return first;
}

void loadModelFile(const char* name, int slot) {
    const std::string path = modelFilePath(name);
    char why[256];
    if (readModel(path.c_str(), slot, 1, why, sizeof why)) return;
    // A file that exists but could not be read skips the hint about folders and still ends the
    // process.
    if (!exists(path)) {
        const std::vector<std::string>& bundled = bundledFolders();
        if (bundled.empty())
            std::printf(MSG_NO_BUNDLED_MODELS, program_invocation_short_name);
        else
            std::printf(MSG_BUNDLED_MODELS_ARE, bundled[0].c_str(), program_invocation_short_name,
                        bundled[0].c_str());
    }
    std::fflush(stdout);
    std::exit(-1);
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    // getcwd fails when the working folder was removed or its path exceeds the buffer.
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}
