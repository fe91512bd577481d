// main.cpp - mesh2dat: a mesh file in, a model file the viewer takes out.
//
// The steps run in a fixed order: read, check, simplify (only when asked
// and needed), turn, fix the winding, size, write and verify. Sizing comes
// last so that the extent it reports is the extent of the file written.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/version.h"
#include "import/import.h"
#include "mesh/model_store.h"
#include "tools/mesh2dat/mesh2dat_messages.h"

namespace {

// The command line becomes an Options, and one TriMesh then passes from readInput through
// prepareMesh to writeModelVerified, each changing or checking it in place. A step that fails
// stops the run: main hands its reason to fail, which gives the exit status. What was done to the
// mesh is collected as text in one string, which printSummary prints after the write. The one
// piece of shared state is progressOpen, set by showProgress and read by fail so that an error
// starts on a line of its own.
constexpr int EXIT_CONVERT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The strings point into argv and are not copied. An axis or slot of -1 means not given. Once
// parseOptions returns -1, input and output are set, and up and front are either both -1 or both
// given at right angles.
struct Options {
    const char* input = nullptr;
    const char* output = nullptr;
    int slot = -1;
    double size = 0;  // 0: not given
    int up = -1, front = -1;
    bool flip = false, orient = false, keepWinding = false, decimate = false;
    ImportLimits limits;
};

// The two parts are printed with nothing between them, so the spacing must be in the texts. For a
// missing axis the option name comes first: "--up" and " needs an axis: ...".
int usageError(const char* message, const char* what) {
    std::fprintf(stderr, MESH2DAT_USAGE_ERROR, message, what);
    return EXIT_USAGE;
}

int parseSlot(const char* name) {
    for (const ModelSlot& row : MODEL_SLOTS)
        if (std::strcmp(name, row.name) == 0) return row.slot;
    // Just one digit counts as a slot number: "2" gives 2, while "12" fails the end check and an
    // empty name fails the first comparison.
    if (name[0] >= '0' && name[0] < '0' + MODEL_SLOT_COUNT && name[1] == '\0') return name[0] - '0';
    return -1;
}

// Returns -1 when the command line is good, else the exit status.
int parseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A value is whatever argument comes next, even one with a leading dash, since "--up -z"
        // must work.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(MESH2DAT_HELP, stdout);
            // Help and version end the run where they are met, before the checks for a missing
            // input or output; an error further left is reported first.
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            printVersion("mesh2dat");
            return 0;
        } else if (std::strcmp(arg, "-o") == 0) {
            if (!hasValue) return usageError(MESH2DAT_NEEDS_FILE, "");
            o->output = argv[++i];
        } else if (std::strcmp(arg, "--slot") == 0) {
            if (!hasValue) return usageError(MESH2DAT_NEEDS_SLOT, "");
            o->slot = parseSlot(argv[++i]);
            if (o->slot < 0) return usageError(MESH2DAT_BAD_SLOT, argv[i]);
        } else if (std::strcmp(arg, "--size") == 0) {
            if (!hasValue) return usageError(MESH2DAT_NEEDS_SIZE, "");
            char* end;
            o->size = std::strtod(argv[++i], &end);
            // Each test catches something else: text after the number ("3x"), an empty argument
            // where nothing was converted, zero, negatives and NaN (the negated comparison is true
            // for NaN), and infinity, which "1e999" also becomes.
            if (*end != '\0' || end == argv[i] || !(o->size > 0) || !std::isfinite(o->size))
                return usageError(MESH2DAT_BAD_SIZE, argv[i]);
        } else if (std::strcmp(arg, "--up") == 0 || std::strcmp(arg, "--front") == 0) {
            if (!hasValue) return usageError(arg, MESH2DAT_NEEDS_AXIS);
            // Stepping i leaves arg on the option name, so its third character, 'u' or 'f', still
            // tells which axis to set.
            const int axis = parseAxis(argv[++i]);
            if (axis < 0) return usageError(MESH2DAT_BAD_AXIS, argv[i]);
            (arg[2] == 'u' ? o->up : o->front) = axis;
        } else if (std::strcmp(arg, "--flip") == 0) {
            o->flip = true;
        } else if (std::strcmp(arg, "--orient") == 0) {
            o->orient = true;
        } else if (std::strcmp(arg, "--keep-winding") == 0) {
            o->keepWinding = true;
        } else if (std::strcmp(arg, "--decimate") == 0) {
            o->decimate = true;
        } else if (std::strcmp(arg, "--allow-outside-references") == 0) {
            o->limits.allowOutsideReferences = true;
        } else if (std::strcmp(arg, "--time-limit") == 0 || std::strcmp(arg, "--memory-limit") == 0) {
            if (!hasValue) return usageError(arg, MESH2DAT_NEEDS_WHOLE_NUMBER);
            char* end;
            const long v = std::strtol(argv[++i], &end, 10);
            // The third character tells --time-limit from --memory-limit; 1 << 20 is 1048576 MB.
            const long most = arg[2] == 't' ? 3600 : 1 << 20;
            // A number too large for long comes back as LONG_MAX, which is above both limits, so
            // the casts to int below cannot overflow.
            if (*end != '\0' || end == argv[i] || v < 1 || v > most)
                return usageError(arg[2] == 't' ? MESH2DAT_BAD_TIME_LIMIT : MESH2DAT_BAD_MEMORY_LIMIT, argv[i]);
            if (arg[2] == 't') {
                o->limits.cpuSeconds = (int)v;
                // The elapsed time allowed follows from the processor time: 30 gives 65 seconds,
                // 3600 gives 7205.
                o->limits.wallSeconds = 2 * (int)v + 5;
            } else {
                o->limits.memoryMegabytes = (int)v;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, MESH2DAT_UNKNOWN_OPTION, arg);
            return EXIT_USAGE;
        } else if (o->input) {
            return usageError(MESH2DAT_TWO_INPUTS, arg);
        } else {
            // A lone "-" also ends up here and is taken as a file name.
            o->input = arg;
        }
    }
    if (!o->input) return usageError(MESH2DAT_NO_INPUT, "");
    if (!o->output) return usageError(MESH2DAT_NO_OUTPUT, "");
    if (o->flip && o->orient) return usageError(MESH2DAT_FLIP_AND_ORIENT, "");
    if (o->keepWinding && (o->flip || o->orient))
        return usageError(MESH2DAT_KEEP_AND_TURN, "");
    // Halving an axis code drops its sign: x and -x give 0, y and -y 1, z and -z 2. The front
    // defaults to z, but to -y when up lies along z, so the two stay at right angles.
    if (o->up >= 0 && o->front < 0) o->front = o->up / 2 == 2 ? parseAxis("-y") : parseAxis("z");
    // After the line above, this applies just when --front came alone: up is y, or z when the
    // front lies along y.
    if (o->front >= 0 && o->up < 0) o->up = o->front / 2 == 1 ? parseAxis("z") : parseAxis("y");
    // Opposite directions are refused as well: z and -z both halve to 2.
    if (o->up >= 0 && o->up / 2 == o->front / 2)
        return usageError(MESH2DAT_SAME_AXIS, "");
    return -1;
}

bool progressOpen = false;  // a progress line without its line end is on standard error

int fail(const char* path, const std::string& why) {
    if (progressOpen) std::fputc('\n', stderr);
    std::fprintf(stderr, MESH2DAT_FAILED, path, why.c_str());
    return EXIT_CONVERT_FAILED;
}

// Adds one change, a printf text, to the summary's list.
void note(std::string* changes, const char* format, ...) {
    // A longer text is cut at 255 characters.
    char what[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    if (!changes->empty()) *changes += ", ";
    *changes += what;
}

// Four significant digits: 8.33333 becomes "8.333" and 123456 becomes "1.235e+05". Returning a
// string gives several calls in one printf each their own storage.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// The output names one of the viewer's files, but --slot sizes it for
// another: the model would come out tiny or huge.
void warnOfOtherSlot(const Options& o) {
    if (o.slot < 0) return;
    // The folder is dropped, so "out/a.dat" is compared as "a.dat".
    const char* base = std::strrchr(o.output, '/');
    base = base ? base + 1 : o.output;
    for (const ModelSlot& row : MODEL_SLOTS)
        if (row.slot != o.slot && std::strcmp(base, row.file) == 0)
            std::fprintf(stderr, MESH2DAT_OTHER_SLOT, o.output, row.name, row.slot, modelSlot(o.slot)->name, o.slot);
}

void showProgress(int percent, void*) {
    std::fprintf(stderr, MESH2DAT_PROGRESS, percent);
    // At 100 the line is ended here; until then fail has to end it.
    progressOpen = percent < 100;
    if (!progressOpen) std::fputc('\n', stderr);
}

// The input as a mesh: a .dat file through the viewer's reader, anything
// else through the guarded importer.
bool readInput(const Options& o, TriMesh* mesh, std::string* changes, std::string* why) {
    // The importer alone is handed these notes; the viewer's reader reports no merging or dropping
    // through them.
    ReadNotes notes;
    const bool ok = isModelFileName(o.input) ? readModelFile(o.input, mesh, why)
                                             : readSceneGuarded(o.input, o.limits, mesh, &notes, why);
    if (!ok) return false;
    if (notes.merged) note(changes, MESH2DAT_MERGED, notes.merged);
    if (notes.skipped) note(changes, MESH2DAT_DROPPED, notes.skipped);
    if (notes.meshes > 1) note(changes, MESH2DAT_JOINED, notes.meshes);
    return true;
}

// The import steps as the command line asks for them.
PrepareOptions prepareOptions(const Options& o) {
    const bool modelFile = isModelFileName(o.input);
    PrepareOptions prepare;
    prepare.slot = o.slot;
    prepare.size = o.size;
    prepare.up = o.up;
    prepare.front = o.front;
    // A mesh file gets an up axis but front stays -1, since parseOptions leaves up unset just when
    // front is unset too. That missing front is what leaves the side-on choice to prepareMesh.
    if (!modelFile && o.up < 0) prepare.up = parseAxis("y");
    // With no winding option a mesh file is wound outwards and a .dat file keeps its winding. The
    // order of the tests settles no conflicts, because parseOptions has already refused
    // contradicting options.
    prepare.winding = o.flip                               ? WINDING_FLIP
                      : o.orient || (!modelFile && !o.keepWinding) ? WINDING_OUTWARD
                                                           : WINDING_KEEP;
    prepare.decimate = o.decimate;
    prepare.limits = o.limits;
    // Progress is shown when standard error is a terminal, so a log file does not fill with
    // carriage returns.
    if (isatty(2)) prepare.progress = showProgress;
    return prepare;
}

// The list is built from the report of what was done, not from the options.
void noteSteps(const PrepareReport& done, std::string* changes) {
    if (done.fromTriangles) note(changes, MESH2DAT_DECIMATED, done.fromVertices, done.fromTriangles);
    if (done.up >= 0)
        note(changes, MESH2DAT_TURNED, axisName(done.up), axisName(done.front), done.sideOn ? MESH2DAT_SIDE_ON : "");
    if (done.flipped) note(changes, "%s", MESH2DAT_FLIPPED);
    if (done.oriented) {
        const OrientReport& r = done.orient;
        note(changes, MESH2DAT_ORIENTED, r.closedParts, r.flippedParts);
        if (r.otherParts) {
            // This goes straight onto the list, because its text brings its own comma; note would
            // add a second one.
            char open[128];
            std::snprintf(open, sizeof open, MESH2DAT_OPEN_PARTS, r.otherParts);
            *changes += open;
        }
    }
    if (done.scaled) note(changes, MESH2DAT_SCALED, number(done.factor).c_str());
}

// Must run after writeModelVerified, which rounds the points to float, so the extent is measured
// on the values in the file. For a slot that loads at x300, a largest extent of 1 is shown as 300
// after scaling.
void printSummary(const Options& o, const TriMesh& mesh, const std::string& changes) {
    const double slotFactor = o.slot >= 0 ? slotScale(o.slot) : 1.0;
    const Bounds b = meshBounds(mesh);
    char extent[256];
    // The returned length is where the slot's part is appended; three short numbers leave ample
    // room in the buffer.
    int used = std::snprintf(extent, sizeof extent, MESH2DAT_EXTENT, number(b.high.x - b.low.x).c_str(),
                             number(b.high.y - b.low.y).c_str(), number(b.high.z - b.low.z).c_str());
    if (o.slot >= 0)
        std::snprintf(extent + used, sizeof extent - used, MESH2DAT_EXTENT_SCALED,
                      number(b.largest() * slotFactor).c_str(), number(slotFactor).c_str());
    std::printf(MESH2DAT_SUMMARY, o.output, mesh.vertexCount(), mesh.triangleCount(), extent,
                changes.empty() ? MESH2DAT_UNCHANGED : changes.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int status = parseOptions(argc, argv, &o);
    // Help and version give 0, which must end the program too, hence the test for zero or more.
    if (status >= 0) return status;
    warnOfOtherSlot(o);

    TriMesh mesh;
    std::string why, changes;
    if (!readInput(o, &mesh, &changes, &why)) return fail(o.input, why);
    PrepareReport done;
    if (!prepareMesh(&mesh, prepareOptions(o), &done, &why)) return fail(o.input, why);
    noteSteps(done, &changes);
    // Failures up to here name the input; from here on they name the output.
    if (!writeModelVerified(&mesh, o.output, &why)) return fail(o.output, why);
    printSummary(o, mesh, changes);
    return 0;
}
