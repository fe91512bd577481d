// open_mesh.cpp - a mesh named on the command line, in slot 2.
//
// The file is read and made ready before the window exists (the importer
// runs in a child process, and a process with a graphics driver's threads
// is a poor one to fork), then it takes the place of sparks.dat at start-up
// and is shown first, as the menu's "Model - Bunny" would show it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#ifdef FINLINES_IMPORT
#include "import/import.h"
#endif

namespace {

constexpr int MESH_SLOT = 2;  // the bunny's

struct OpenedMesh {
    const char* path = nullptr;   // the argument, while it is open
    std::string upName, frontName;
    bool keepWinding = false;
    bool loaded = false;          // slot 2 holds it
    std::string summary;          // what the console reports at its turn
    char dataFolder[PATH_MAX] = "";
};

OpenedMesh opened;

[[noreturn]] void refuse(const char* path, const std::string& why) {
    std::printf(MSG_MESH_REFUSED, path, why.c_str());
    std::fflush(stdout);
    std::exit(-1);
}

[[noreturn]] void usage(const std::string& what) {
    std::printf(MSG_MESH_USAGE, what.c_str());
    std::fflush(stdout);
    std::exit(-1);
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The bundled models: data/ beside the program, or next to the folder it
// is in (the build folder, bin/), or share/finlines/data under its prefix.
void findDataFolder() {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return;
    self[n] = '\0';
    char* slash = std::strrchr(self, '/');
    if (!slash) return;
    *slash = '\0';
    const std::string dir = self;
    for (const std::string& candidate : {dir + "/data", dir + "/../data", dir + "/../share/finlines/data"})
        if (exists(candidate + "/" + modelSlot(MESH_SLOT)->file)) {
            char resolved[PATH_MAX];
            std::snprintf(opened.dataFolder, sizeof opened.dataFolder, "%s",
                          realpath(candidate.c_str(), resolved) ? resolved : candidate.c_str());
            return;
        }
}

#ifdef FINLINES_IMPORT
struct Progress {
    const char* path;
    int vertices, triangles;
    bool terminal;
};

void showProgress(int percent, void* context) {
    const Progress* p = (const Progress*)context;
    if (!p->terminal) return;
    std::printf(MSG_MESH_PROGRESS, p->path, p->vertices, p->triangles, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES,
                percent);
    std::fflush(stdout);
}

// Adds one formatted part to the summary's list.
template <class... Values>
void append(std::string* text, const char* format, Values... values) {
    char part[256];
    std::snprintf(part, sizeof part, format, values...);
    if (!text->empty()) *text += ", ";
    *text += part;
}

void readAndPrepare(const char* path) {
    TriMesh mesh;
    ReadNotes notes;
    std::string why;
    const bool modelFile = isModelFileName(path);
    if (!(modelFile ? readModelFile(path, &mesh, &why) : readSceneGuarded(path, ImportLimits(), &mesh, &notes, &why)))
        refuse(path, why);

    PrepareOptions o;
    o.slot = MESH_SLOT;
    o.decimate = true;
    o.up = opened.upName.empty() ? (modelFile && opened.frontName.empty() ? -1 : parseAxis("y"))
                                 : parseAxis(opened.upName.c_str());
    o.front = opened.frontName.empty() ? -1 : parseAxis(opened.frontName.c_str());
    if (o.front >= 0 && opened.upName.empty()) o.up = o.front / 2 == 1 ? parseAxis("z") : parseAxis("y");
    o.winding = opened.keepWinding || modelFile ? WINDING_KEEP : WINDING_OUTWARD;
    Progress progress = {path, mesh.vertexCount(), mesh.triangleCount(), isatty(1) == 1};
    const bool big = mesh.vertexCount() > MAX_MODEL_VERTICES || mesh.triangleCount() > MAX_MODEL_TRIANGLES;
    if (big && mesh.triangleCount() > 0) {
        std::printf(MSG_MESH_SIMPLIFYING, path, progress.vertices, progress.triangles, MAX_MODEL_VERTICES,
                    MAX_MODEL_TRIANGLES);
        std::printf("%s", progress.terminal ? "" : MSG_LINE_END);
        std::fflush(stdout);
        o.progress = showProgress;
        o.progressContext = &progress;
    }
    PrepareReport done;
    const int ok = prepareMesh(&mesh, o, &done, &why);
    if (big && progress.terminal) std::printf("%s", MSG_LINE_END);
    if (!ok) refuse(path, why);
    if (done.fromTriangles)
        std::printf(MSG_MESH_SIMPLIFIED, path, done.fromVertices, done.fromTriangles, mesh.vertexCount(),
                    mesh.triangleCount());

    std::string& s = opened.summary;
    if (done.up >= 0)
        append(&s, MSG_MESH_TURNED, axisName(done.up), axisName(done.front), done.sideOn ? MSG_MESH_SIDE_ON : "");
    if (notes.merged) append(&s, MSG_MESH_MERGED, notes.merged);
    if (notes.skipped) append(&s, MSG_MESH_DROPPED, notes.skipped);
    if (notes.meshes > 1) append(&s, MSG_MESH_JOINED, notes.meshes);
    if (done.oriented && done.orient.closedParts)
        append(&s, MSG_MESH_OUTWARD, done.orient.flippedParts, done.orient.closedParts);
    if (done.oriented && done.orient.otherParts) append(&s, MSG_MESH_OPEN, done.orient.otherParts);
    append(&s, MSG_MESH_SIZED, done.factor);
    fillSlot(mesh, MESH_SLOT);
}
#endif

}  // namespace

int modelOption(int argc, char** argv, int* i, std::string* fault) {
    const char* arg = argv[*i];
    if (std::strcmp(arg, "--keep-winding") == 0) {
        opened.keepWinding = true;
        return 1;
    }
    const bool up = std::strcmp(arg, "--up") == 0, front = std::strcmp(arg, "--front") == 0;
    if (!up && !front) return 0;
    if (*i + 1 >= argc) {
        *fault = std::string(arg) + MSG_MESH_NEEDS_AXIS;
        return 1;
    }
    const char* axis = argv[++*i];
#ifdef FINLINES_IMPORT
    if (parseAxis(axis) < 0) {
        *fault = std::string(MSG_MESH_BAD_AXIS) + axis;
        return 1;
    }
#endif
    (up ? opened.upName : opened.frontName) = axis;
    return 1;
}

int modelOption(int argc, char** argv, int* i) {
    std::string fault;
    const int taken = modelOption(argc, argv, i, &fault);
    if (!fault.empty()) usage(fault);
    return taken;
}

std::string modelOptionsFault() {
#ifdef FINLINES_IMPORT
    if (!opened.upName.empty() && !opened.frontName.empty() &&
        parseAxis(opened.upName.c_str()) / 2 == parseAxis(opened.frontName.c_str()) / 2)
        return MSG_MESH_SAME_AXIS;
#endif
    return "";
}

void openModelArgument(const char* path) {
    findDataFolder();
    opened.path = path;
#ifdef FINLINES_IMPORT
    const std::string fault = modelOptionsFault();
    if (!fault.empty()) usage(fault);
    readAndPrepare(path);
#else
    if (std::strlen(path) < 4 || std::strcmp(path + std::strlen(path) - 4, ".dat") != 0)
        refuse(path, MSG_MESH_NO_IMPORT);
    char why[256];
    if (!readModel(path, MESH_SLOT, 0, why, sizeof why)) refuse(path, why);
    opened.summary = MSG_MESH_AS_IT_IS;
#endif
    opened.loaded = true;
}

int openViewerArguments(int argc, char** argv) {
    const char* mesh = nullptr;
    for (int i = 1; i < argc; i++) {
        if (modelOption(argc, argv, &i)) continue;
        if (argv[i][0] == '-' && argv[i][1] != '\0') usage(std::string(MSG_MESH_UNKNOWN_OPTION) + argv[i]);
        if (mesh) usage(std::string(MSG_MESH_TWO_FILES) + argv[i]);
        mesh = argv[i];
    }
    if (!mesh && (!opened.upName.empty() || !opened.frontName.empty() || opened.keepWinding))
        usage(MSG_MESH_OPTIONS_ALONE);
    if (mesh) openModelArgument(mesh);
    return mesh != nullptr;
}

int modelArgumentOpened() { return opened.loaded; }

// The file from the working folder, else from the bundled data folder.
static std::string modelFilePath(const char* name) {
    if (exists(name) || !opened.dataFolder[0]) return name;
    const std::string bundled = std::string(opened.dataFolder) + "/" + name;
    return exists(bundled) ? bundled : name;
}

void loadModelsAroundArgument() {
    for (const ModelSlot& row : MODEL_SLOTS)
        if (row.slot != MESH_SLOT) loadModel(modelFilePath(row.file).c_str(), row.slot);
    const Model* m = &models[MESH_SLOT];
    std::printf(MSG_MESH_SUMMARY, opened.path, m->vertexCount, m->triangleCount, opened.summary.c_str());
    // As the menu's "Model - Bunny" leaves it: slot 2, the charcoal style off.
    menu(modelSlot(MESH_SLOT)->menuValue);
}
