// open_mesh.cpp - a mesh named on the command line, in slot 2.
//
// The file is read and made ready before the window exists (the importer
// runs in a child process, and a process with a graphics driver's threads
// is a poor one to fork), then it takes the place of sparks.dat at start-up
// and is shown first, as the menu's "Model - Bunny" would show it.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/mesh_turns.h"
#include "app/model_folders.h"
#include "core/messages.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#ifdef FINLINES_IMPORT
#include "import/import.h"
#endif

namespace {

struct OpenedMesh {
    const char* path = nullptr;   // the argument, while it is open
    std::string upName, frontName;
    bool keepWinding = false;
    bool allowOutsideReferences = false;  // files the mesh names may lie outside its folder
    bool loaded = false;          // slot 2 holds it
    std::string summary;          // what the console reports at its turn
    TurnedAxes axes = UNTURNED_AXES;  // what slot 2 is turned to now (F2, F3 change it)
};

OpenedMesh opened;

[[noreturn]] void refuse(const char* path, const std::string& why) {
    std::printf(MSG_MESH_REFUSED, path, why.c_str());
    std::fflush(stdout);
    std::exit(-1);
}

// A fault of the command line: one line on standard error, status 2, named
// after the program that was given it (the viewer or a tool).
[[noreturn]] void usage(const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, MSG_PROGRAM_USAGE, program_invocation_short_name, what.c_str());
    std::exit(2);
}

// The other three models: the bundled folders after the working folder.
void findDataFolder() { searchBundledModels(); }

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
    ImportLimits limits;
    limits.allowOutsideReferences = opened.allowOutsideReferences;
    if (!(modelFile ? readModelFile(path, &mesh, &why) : readSceneGuarded(path, limits, &mesh, &notes, &why)))
        refuse(path, why);

    const int up = opened.upName.empty() ? -1 : parseAxis(opened.upName.c_str());
    const int front = opened.frontName.empty() ? -1 : parseAxis(opened.frontName.c_str());
    PrepareOptions o = meshFileOptions(path, up, front, opened.keepWinding, modelFile);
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

    if (done.up >= 0) opened.axes = {done.up, done.front};
    std::string& s = opened.summary;
    if (done.up >= 0)
        append(&s, MSG_MESH_TURNED, axisName(done.up), axisName(done.front), done.sideOn ? MSG_MESH_SIDE_ON : "");
    if (!done.rule.empty()) append(&s, "%s", done.rule.c_str());
    if (notes.merged) append(&s, MSG_MESH_MERGED, notes.merged);
    if (notes.skipped) append(&s, MSG_MESH_DROPPED, notes.skipped);
    if (notes.meshes > 1) append(&s, MSG_MESH_JOINED, notes.meshes);
    if (done.oriented && done.orient.closedParts)
        append(&s, MSG_MESH_OUTWARD, done.orient.flippedParts, done.orient.closedParts);
    if (done.oriented && done.orient.openTurned) append(&s, MSG_MESH_OPEN_TURNED, done.orient.openTurned);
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
    if (std::strcmp(arg, "--allow-outside-references") == 0) {
        opened.allowOutsideReferences = true;
        return 1;
    }
    const bool up = std::strcmp(arg, "--up") == 0, front = std::strcmp(arg, "--front") == 0;
    if (!up && !front) return 0;
    if (*i + 1 >= argc) {
        *fault = std::string(arg) + MSG_MESH_NEEDS_AXIS;
        return 1;
    }
    const char* axis = argv[++*i];
    *fault = axisFault(axis);
    if (fault->empty()) (up ? opened.upName : opened.frontName) = axis;
    return 1;
}

int modelOption(int argc, char** argv, int* i) {
    std::string fault;
    const int taken = modelOption(argc, argv, i, &fault);
    if (!fault.empty()) usage(fault);
    return taken;
}

std::string axisFault(const std::string& axis) {
#ifdef FINLINES_IMPORT
    if (parseAxis(axis.c_str()) < 0) return MSG_MESH_BAD_AXIS + axis;
#else
    (void)axis;  // taken and not used: the file is shown as it is
#endif
    return "";
}

std::string axesFault(const std::string& up, const std::string& front) {
    std::string fault = axisFault(up);
    if (fault.empty()) fault = axisFault(front);
#ifdef FINLINES_IMPORT
    if (fault.empty() && parseAxis(up.c_str()) / 2 == parseAxis(front.c_str()) / 2) fault = MSG_MESH_SAME_AXIS;
#endif
    return fault;
}

std::string modelOptionsFault() {
    if (opened.upName.empty() || opened.frontName.empty()) return "";
    return axesFault(opened.upName, opened.frontName);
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

bool meshOptionsGiven() {
    return !opened.upName.empty() || !opened.frontName.empty() || opened.keepWinding || opened.allowOutsideReferences;
}

int modelArgumentOpened() { return opened.loaded; }

const char* modelArgumentName() { return opened.loaded ? opened.path : nullptr; }

MeshOptions meshOptionsNow() {
    MeshOptions now;
#ifdef FINLINES_IMPORT
    now.up = axisName(opened.axes.up);
    now.front = axisName(opened.axes.front);
#else
    // Such a build shows every MESH as the file has it.
    now.up = UNTURNED_UP;
    now.front = UNTURNED_FRONT;
#endif
    now.keepWinding = opened.keepWinding;
    return now;
}

void useMeshOptions(const MeshOptions& options) {
    opened.upName = options.up;
    opened.frontName = options.front;
    opened.keepWinding = options.keepWinding;
}

// --- F2 and F3 ----------------------------------------------------------------
// The slot is turned as it is, not read again: the turn is exact (mesh_turns.h),
// so it is the slot `--up U --front F` fills, and a perturbation stays.
// Without the importer the viewer takes no axes at all, so it has no keys
// that turn them either.
bool meshTurnable() {
#ifdef FINLINES_IMPORT
    return opened.loaded;
#else
    return false;
#endif
}

void turnMeshArgument(bool upKey) {
    if (!meshTurnable()) return;
    const TurnedAxes to = upKey ? axesAfterF2(opened.axes) : axesAfterF3(opened.axes);
    turnSlot(&models[MESH_SLOT], opened.axes, to);
    opened.axes = to;
    const MeshOptions now = meshOptionsNow();
    std::printf(MSG_MESH_AXES, now.up.c_str(), now.front.c_str());
}

void loadModelsAroundArgument() {
    for (const ModelSlot& row : MODEL_SLOTS)
        if (row.slot != MESH_SLOT) loadModelFile(row.file, row.slot);
    const Model* m = &models[MESH_SLOT];
    std::printf(MSG_MESH_SUMMARY, opened.path, m->vertexCount, m->triangleCount, opened.summary.c_str());
    // As the menu's "Model - Bunny" leaves it: slot 2, the charcoal style off.
    menu(modelSlot(MESH_SLOT)->menuValue);
}
