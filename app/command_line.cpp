// command_line.cpp - see command_line.h.
#include "app/command_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/model_folders.h"
#include "app/viewer.h"
#include "core/messages.h"
#include "core/version.h"

namespace {

// GLUT's own options (freeglut's glutInit takes exactly these) and how many
// values follow each.
struct GlutOption {
    const char* name;
    int values;
};

constexpr GlutOption GLUT_OPTIONS[] = {
    {"-display", 1}, {"-geometry", 1}, {"-direct", 0}, {"-indirect", 0},
    {"-iconic", 0},  {"-gldebug", 0},  {"-sync", 0},
};

// Standard output is flushed first so that text already printed there comes out before the
// message. The result is the exit status, which lets a caller report and leave in one return.
int fault(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, MSG_MESH_USAGE, what.c_str());
    return 2;
}

// Text beyond 4095 bytes is cut off. A format with a single %s ignores b.
std::string formatted(const char* format, const char* a, const char* b = "") {
    char text[4096];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// A lone "-" and an empty argument are not options, so both are taken as the mesh name.
bool isOption(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// The viewer's options with a value, taken when one follows (not an option).
bool takesFile(const char* arg) { return std::strcmp(arg, "--record") == 0 || std::strcmp(arg, "--data") == 0; }

// The first unknown long option, before --help or any other option does
// anything (docs/conventions.md, "Command lines"), or nullptr. The values
// of the known ones are stepped over; the mesh options are taken here and
// again in their place (taking one twice sets the same).
const char* unknownOption(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        std::string ignored;
        if (std::strcmp(arg, "--") == 0) return nullptr;
        if (takesFile(arg)) {
            i += i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0 ||
                   std::strcmp(arg, "--fast") == 0 || modelOption(argc, argv, &i, &ignored)) {
        } else if (std::strncmp(arg, "--", 2) == 0) {
            return arg;
        } else {
            for (const GlutOption& g : GLUT_OPTIONS)
                if (std::strcmp(arg, g.name) == 0) i += g.values;
        }
    }
    return nullptr;
}

}  // namespace

int parseViewerCommandLine(int* argc, char** argv, ViewerCommandLine* line) {
    if (const char* unknown = unknownOption(*argc, argv)) return fault(formatted(MSG_VIEWER_UNKNOWN_OPTION, unknown));
    std::vector<char*> glut = {argv[0]};
    bool options = true;  // until "--"
    for (int i = 1; i < *argc; i++) {
        const char* arg = argv[i];
        // A value that looks like an option is a forgotten value, not a
        // file to write ("--record --up z").
        const bool valueFollows = i + 1 < *argc && std::strncmp(argv[i + 1], "--", 2) != 0;
        std::string modelFault;
        if (!options || !isOption(arg)) {
            if (line->mesh) return fault(std::string(MSG_MESH_TWO_FILES) + arg);
            line->mesh = arg;
        } else if (std::strcmp(arg, "--") == 0) {
            options = false;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::printf(MSG_VIEWER_HELP, installedDataFolder());
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            printVersion(MSG_VIEWER_PROGRAM);
            return 0;
        } else if (std::strcmp(arg, "--record") == 0) {
            if (!valueFollows) return fault(MSG_VIEWER_NEEDS_FILE);
            line->record = argv[++i];
        } else if (std::strcmp(arg, "--fast") == 0) {
            line->fast = true;
        } else if (std::strcmp(arg, "--data") == 0) {
            if (!valueFollows) return fault(MSG_VIEWER_NEEDS_FOLDER);
            line->dataDir = argv[++i];
        } else if (modelOption(*argc, argv, &i, &modelFault)) {
            if (!modelFault.empty()) return fault(modelFault);
        } else {
            const GlutOption* known = nullptr;
            for (const GlutOption& g : GLUT_OPTIONS)
                if (std::strcmp(arg, g.name) == 0) known = &g;
            if (!known) return fault(formatted(MSG_VIEWER_UNKNOWN_OPTION, arg));
            if (i + known->values >= *argc) return fault(formatted(MSG_VIEWER_GLUT_VALUE, arg));
            for (int k = 0; k <= known->values; k++) glut.push_back(argv[i + k]);
            i += known->values;
        }
    }
    if (!line->mesh && meshOptionsGiven()) return fault(MSG_MESH_OPTIONS_ALONE);
    const std::string axes = modelOptionsFault();
    if (!axes.empty()) return fault(axes);
    struct stat info;
    if (line->dataDir && stat(line->dataDir, &info) != 0)
        return fault(formatted(MSG_VIEWER_NO_FOLDER, line->dataDir, std::strerror(errno)));
    if (line->dataDir && !S_ISDIR(info.st_mode))
        return fault(formatted(MSG_VIEWER_NO_FOLDER, line->dataDir, std::strerror(ENOTDIR)));
    for (size_t k = 0; k < glut.size(); k++) argv[k] = glut[k];
    argv[glut.size()] = nullptr;
    *argc = (int)glut.size();
    return -1;
}
