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

#include "app/event_log.h"
#include "app/mesh_turns.h"
#include "app/model_folders.h"
#include "core/messages.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#ifdef FINLINES_IMPORT
#include "import/import.h"
#else
#include "mesh/axis.h"
#endif

namespace {

struct OpenedMesh {
    const char* path = nullptr;   // the argument, while it is open
    MeshAxes given;               // --up, --front (none: not given, or not an axis), --keep-winding
    bool axisTaken = false;       // --up or --front taken (a build without the importer keeps no names)
    std::string optionFault;      // a bad axis taken by modelOption(argc, argv, i)
    bool allowOutsideReferences = false;  // files the mesh names may lie outside its folder
    bool loaded = false;          // slot 2 holds it
    std::string summary;          // what the console reports at its turn
    TurnedAxes axes = UNTURNED_AXES;  // what slot 2 is turned to now (F2, F3 change it)
    // What slot 2's coordinates are turned to: `axes`, but for the turns
    // composeMeshTurn took and the next turnMeshArgument applies.
    TurnedAxes slotAxes = UNTURNED_AXES;
};

OpenedMesh opened;

bool refused(MeshRefusal* refusal, bool usage, const std::string& why) {
    if (refusal) *refusal = {usage, why};
    return false;
}

// The other three models: the bundled folders after the working folder.
void findDataFolder() { searchBundledModels(); }

#ifdef FINLINES_IMPORT
struct Progress {
    const char* path = nullptr;
    int vertices = 0, triangles = 0;
    bool terminal = false;
    bool started = false;  // the simplifying line is out
};

// Every name printed goes through printableName: a MESH may come from a
// recording, whose names are outside input (a control character in one
// would reach the terminal as an escape, or forge a line).
void showTooLarge(int vertices, int triangles, void* context) {
    Progress* p = (Progress*)context;
    p->vertices = vertices;
    p->triangles = triangles;
    p->started = true;
    std::printf(MSG_MESH_SIMPLIFYING, printableName(p->path).c_str(), vertices, triangles, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES);
    std::printf("%s", p->terminal ? "" : MSG_LINE_END);
    std::fflush(stdout);
}

void showProgress(int percent, void* context) {
    const Progress* p = (const Progress*)context;
    if (!p->terminal) return;
    std::printf(MSG_MESH_PROGRESS, printableName(p->path).c_str(), p->vertices, p->triangles, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES,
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

// The console's account of what opening did.
std::string summaryOf(const MeshFileReport& report) {
    const PrepareReport& done = report.done;
    const ReadNotes& notes = report.notes;
    std::string s;
    if (done.up.given())
        append(&s, MSG_MESH_TURNED, axisName(done.up), axisName(done.front), done.sideOn ? MSG_MESH_SIDE_ON : "");
    if (!done.rule.empty()) append(&s, "%s", done.rule.c_str());
    if (notes.merged) append(&s, MSG_MESH_MERGED, notes.merged);
    if (done.twins) append(&s, MSG_MESH_TWINS, done.twins);
    if (notes.skipped) append(&s, MSG_MESH_DROPPED, notes.skipped);
    if (notes.meshes > 1) append(&s, MSG_MESH_JOINED, notes.meshes);
    if (done.oriented && done.orient.closedParts)
        append(&s, MSG_MESH_OUTWARD, done.orient.flippedParts, done.orient.closedParts);
    if (done.oriented && done.orient.openTurned) append(&s, MSG_MESH_OPEN_TURNED, done.orient.openTurned);
    if (done.oriented && done.orient.otherParts) append(&s, MSG_MESH_OPEN, done.orient.otherParts);
    append(&s, MSG_MESH_SIZED, done.factor);
    return s;
}

bool readAndPrepare(const char* path, MeshRefusal* refusal) {
    MeshFileOptions o;
    o.axes = opened.given;
    o.limits.allowOutsideReferences = opened.allowOutsideReferences;
    Progress progress;
    progress.path = path;
    progress.terminal = isatty(1) == 1;
    o.tooLarge = showTooLarge;
    o.progress = showProgress;
    o.progressContext = &progress;
    TriMesh mesh;
    MeshFileReport report;
    std::string why;
    const int ok = openMeshFile(path, o, &mesh, &report, &why);
    if (progress.started && progress.terminal) std::printf("%s", MSG_LINE_END);
    if (!ok) return refused(refusal, false, why);
    const PrepareReport& done = report.done;
    if (done.fromTriangles)
        std::printf(MSG_MESH_SIMPLIFIED, printableName(path).c_str(), done.fromVertices, done.fromTriangles, mesh.vertexCount(),
                    mesh.triangleCount());
    if (done.up.given()) opened.axes = {done.up, done.front};
    opened.slotAxes = opened.axes;
    opened.summary = summaryOf(report);
    fillSlot(mesh, MESH_SLOT);
    return true;
}
#endif

}  // namespace

int modelOption(int argc, char** argv, int* i, std::string* fault) {
    const char* arg = argv[*i];
    if (std::strcmp(arg, "--keep-winding") == 0) {
        opened.given.keepWinding = true;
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
    if (!fault->empty()) return 1;
    opened.axisTaken = true;
    (up ? opened.given.up : opened.given.front) = parseAxis(axis);
    return 1;
}

int modelOption(int argc, char** argv, int* i) {
    std::string fault;
    const int taken = modelOption(argc, argv, i, &fault);
    if (!fault.empty() && opened.optionFault.empty()) opened.optionFault = fault;
    return taken;
}

std::string axisFault(const std::string& axis) {
#ifdef FINLINES_IMPORT
    if (!parseAxis(axis.c_str()).given()) return MSG_MESH_BAD_AXIS + axis;
#else
    (void)axis;  // taken and not used: the file is shown as it is
#endif
    return "";
}

std::string axesFault(const std::string& up, const std::string& front) {
    std::string fault = axisFault(up);
    if (fault.empty()) fault = axisFault(front);
#ifdef FINLINES_IMPORT
    if (fault.empty()) fault = rightAnglesFault({parseAxis(up.c_str()), parseAxis(front.c_str())});
#endif
    return fault;
}

std::string modelOptionsFault() {
    if (!opened.optionFault.empty()) return opened.optionFault;
#ifdef FINLINES_IMPORT
    return rightAnglesFault(opened.given);
#else
    return "";
#endif
}

bool openModelArgument(const char* path, MeshRefusal* refusal) {
    findDataFolder();
    opened.path = path;
#ifdef FINLINES_IMPORT
    const std::string fault = modelOptionsFault();
    if (!fault.empty()) return refused(refusal, true, fault);
    if (!readAndPrepare(path, refusal)) return false;
#else
    if (std::strlen(path) < 4 || std::strcmp(path + std::strlen(path) - 4, ".dat") != 0)
        return refused(refusal, false, MSG_MESH_NO_IMPORT);
    char why[256];
    if (!readModel(path, MESH_SLOT, 0, why, sizeof why)) return refused(refusal, false, why);
    opened.summary = MSG_MESH_AS_IT_IS;
#endif
    opened.loaded = true;
    return true;
}

int reportMeshRefusal(const char* path, const MeshRefusal& refusal) {
    std::fflush(stdout);
    if (refusal.usage) {
        // A fault of the command line: one line on standard error, status
        // 2, named after the program that was given it (the viewer or a tool).
        std::fprintf(stderr, MSG_PROGRAM_USAGE, program_invocation_short_name, refusal.why.c_str());
        return 2;
    }
    std::printf(MSG_MESH_REFUSED, printableName(path).c_str(), printableName(refusal.why).c_str());
    std::fflush(stdout);
    return -1;
}

bool meshOptionsGiven() { return opened.axisTaken || opened.given.keepWinding || opened.allowOutsideReferences; }

int modelArgumentOpened() { return opened.loaded; }

const char* modelArgumentName() { return opened.loaded ? opened.path : nullptr; }

MeshOptions meshOptionsNow() {
    // A build without the importer shows every MESH as the file has it:
    // its axes stay the unturned ones.
    MeshOptions now;
    now.up = axisName(opened.axes.up);
    now.front = axisName(opened.axes.front);
    now.keepWinding = opened.given.keepWinding;
    return now;
}

void useMeshOptions(const MeshOptions& options) {
    opened.given = {parseAxis(options.up.c_str()), parseAxis(options.front.c_str()), options.keepWinding};
    opened.axisTaken = !options.up.empty() || !options.front.empty();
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

void composeMeshTurn(bool upKey) {
    if (!meshTurnable()) return;
    opened.axes = upKey ? axesAfterF2(opened.axes) : axesAfterF3(opened.axes);
    const MeshOptions now = meshOptionsNow();
    std::printf(MSG_MESH_AXES, now.up.c_str(), now.front.c_str());
}

// Every turn since the slot was last turned, in one pass: the slot of a
// composed turn is the slot of its steps byte for byte (each step only
// moves and negates coordinates, and the triangles' normals and centroids
// are computed from the coordinates alone).
void turnMeshArgument(bool upKey) {
    if (!meshTurnable()) return;
    composeMeshTurn(upKey);
    turnSlot(&models[MESH_SLOT], opened.slotAxes, opened.axes);
    opened.slotAxes = opened.axes;
}

void loadModelsAroundArgument() {
    for (const ModelSlot& row : MODEL_SLOTS)
        if (row.slot != MESH_SLOT) loadModelFile(row.file, row.slot);
    const Model* m = &models[MESH_SLOT];
    std::printf(MSG_MESH_SUMMARY, printableName(opened.path).c_str(), m->vertexCount, m->triangleCount, opened.summary.c_str());
    // As the menu's "Model - Bunny" leaves it: slot 2, the charcoal style off.
    menu(modelSlot(MESH_SLOT)->menuValue);
}
