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

struct Options {
    const char* input = nullptr;
    const char* output = nullptr;
    int slot = -1;
    double size = 0;  // 0: not given
    MeshAxes axes;    // --up, --front, --keep-winding
    bool flip = false, orient = false, decimate = false;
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

// --- the options ------------------------------------------------------------------
// Each takes its value (nullptr for a flag) and returns -1, or the status
// the program ends with (0 for --help and --version, 2 for a fault).

int takeOutput(Options* o, const char*, const char* v) { return o->output = v, -1; }

int takeSlot(Options* o, const char*, const char* v) {
    o->slot = parseSlot(v);
    return o->slot < 0 ? usageError(MESH2DAT_BAD_SLOT, v) : -1;
}

int takeSize(Options* o, const char*, const char* v) {
    char* end;
    o->size = std::strtod(v, &end);
    if (*end != '\0' || end == v || !(o->size > 0) || !std::isfinite(o->size)) return usageError(MESH2DAT_BAD_SIZE, v);
    return -1;
}

int takeAxis(Options* o, const char* name, const char* v) {
    const Axis axis = parseAxis(v);
    if (!axis.given()) return usageError(MESH2DAT_BAD_AXIS, v);
    (std::strcmp(name, "--up") == 0 ? o->axes.up : o->axes.front) = axis;
    return -1;
}

int takeFlip(Options* o, const char*, const char*) { return o->flip = true, -1; }
int takeOrient(Options* o, const char*, const char*) { return o->orient = true, -1; }
int takeKeepWinding(Options* o, const char*, const char*) { return o->axes.keepWinding = true, -1; }
int takeDecimate(Options* o, const char*, const char*) { return o->decimate = true, -1; }
int takeOutside(Options* o, const char*, const char*) { return o->limits.allowOutsideReferences = true, -1; }

// A whole number from 1 to `most`, else the fault `bad`.
bool wholeNumber(const char* v, long most, long* value) {
    char* end;
    *value = std::strtol(v, &end, 10);
    return *end == '\0' && end != v && *value >= 1 && *value <= most;
}

int takeTimeLimit(Options* o, const char*, const char* v) {
    long seconds;
    if (!wholeNumber(v, 3600, &seconds)) return usageError(MESH2DAT_BAD_TIME_LIMIT, v);
    o->limits.cpuSeconds = (int)seconds;
    o->limits.wallSeconds = 2 * (int)seconds + 5;
    return -1;
}

int takeMemoryLimit(Options* o, const char*, const char* v) {
    long megabytes;
    if (!wholeNumber(v, 1 << 20, &megabytes)) return usageError(MESH2DAT_BAD_MEMORY_LIMIT, v);
    o->limits.memoryMegabytes = (int)megabytes;
    return -1;
}

int showHelp(Options*, const char*, const char*);

int showVersion(Options*, const char*, const char*) {
    printVersion("mesh2dat");
    return 0;
}

struct OptionRow {
    const char* name;
    const char* alias;  // or nullptr
    const char* value;  // its name in the help; nullptr for a flag
    // A value missing: the fault's text, after the option's name when
    // `named` (" needs an axis ...") or alone ("-o needs a file name").
    const char* needs;
    bool named;
    int (*take)(Options* o, const char* name, const char* value);
    const char* help;
};

const OptionRow OPTIONS[] = {
    {"-o", nullptr, "FILE", MESH2DAT_NEEDS_FILE, false, takeOutput, MESH2DAT_HELP_OUTPUT},
    {"--slot", nullptr, "NAME", MESH2DAT_NEEDS_SLOT, false, takeSlot, MESH2DAT_HELP_SLOT},
    {"--size", nullptr, "S", MESH2DAT_NEEDS_SIZE, false, takeSize, MESH2DAT_HELP_SIZE},
    {"--up", nullptr, "AXIS", MESH2DAT_NEEDS_AXIS, true, takeAxis, MESH2DAT_HELP_UP},
    {"--front", nullptr, "AXIS", MESH2DAT_NEEDS_AXIS, true, takeAxis, MESH2DAT_HELP_FRONT},
    {"--keep-winding", nullptr, nullptr, nullptr, false, takeKeepWinding, MESH2DAT_HELP_KEEP_WINDING},
    {"--flip", nullptr, nullptr, nullptr, false, takeFlip, MESH2DAT_HELP_FLIP},
    {"--orient", nullptr, nullptr, nullptr, false, takeOrient, MESH2DAT_HELP_ORIENT},
    {"--decimate", nullptr, nullptr, nullptr, false, takeDecimate, MESH2DAT_HELP_DECIMATE},
    {"--time-limit", nullptr, "S", MESH2DAT_NEEDS_WHOLE_NUMBER, true, takeTimeLimit, MESH2DAT_HELP_TIME_LIMIT},
    {"--memory-limit", nullptr, "MB", MESH2DAT_NEEDS_WHOLE_NUMBER, true, takeMemoryLimit, MESH2DAT_HELP_MEMORY_LIMIT},
    {"--allow-outside-references", nullptr, nullptr, nullptr, false, takeOutside, MESH2DAT_HELP_OUTSIDE},
    {"--help", "-h", nullptr, nullptr, false, showHelp, MESH2DAT_HELP_HELP},
    {"--version", nullptr, nullptr, nullptr, false, showVersion, MESH2DAT_HELP_VERSION},
};

int showHelp(Options*, const char*, const char*) {
    std::string text = MESH2DAT_HELP_HEAD;
    const std::string indent(MESH2DAT_HELP_COLUMN, ' ');
    for (const OptionRow& row : OPTIONS) {
        std::string entry = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
        entry += entry.size() < (size_t)MESH2DAT_HELP_COLUMN - 1 ? std::string(MESH2DAT_HELP_COLUMN - entry.size(), ' ')
                                                                 : "\n" + indent;
        for (const char* line = row.help; *line;) {
            const char* end = std::strchr(line, '\n');
            const size_t length = end ? (size_t)(end - line) : std::strlen(line);
            text += (line == row.help ? entry : indent) + std::string(line, length) + "\n";
            line += length + (end ? 1 : 0);
        }
    }
    std::fputs((text + MESH2DAT_HELP_FOOT).c_str(), stdout);
    return 0;
}

const OptionRow* findOption(const char* arg) {
    for (const OptionRow& row : OPTIONS)
        if (std::strcmp(arg, row.name) == 0 || (row.alias && std::strcmp(arg, row.alias) == 0)) return &row;
    return nullptr;
}

// Returns -1 when the command line is good, else the exit status. The
// options act in the order given: the first fault, --help or --version ends it.
int parseOptions(int argc, char** argv, Options* o) {
    // An unknown option first of all, before --help or any other option
    // does anything (docs/conventions.md, "Command lines"); the values of
    // the known ones are stepped over.
    for (int i = 1; i < argc; i++) {
        const OptionRow* row = findOption(argv[i]);
        if (row && row->value) {
            i++;
        } else if (!row && std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, MESH2DAT_UNKNOWN_OPTION, argv[i]);
            return EXIT_USAGE;
        }
    }
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (const OptionRow* row = findOption(arg)) {
            if (row->value && i + 1 >= argc)
                return row->named ? usageError(arg, row->needs) : usageError(row->needs, "");
            const int status = row->take(o, arg, row->value ? argv[++i] : nullptr);
            if (status >= 0) return status;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, MESH2DAT_UNKNOWN_OPTION, arg);
            return EXIT_USAGE;
        } else if (o->input) {
            return usageError(MESH2DAT_TWO_INPUTS, arg);
        } else {
            o->input = arg;
        }
    }
    if (!o->input) return usageError(MESH2DAT_NO_INPUT, "");
    if (!o->output) return usageError(MESH2DAT_NO_OUTPUT, "");
    if (o->flip && o->orient) return usageError(MESH2DAT_FLIP_AND_ORIENT, "");
    if (o->axes.keepWinding && (o->flip || o->orient)) return usageError(MESH2DAT_KEEP_AND_TURN, "");
    const std::string fault = rightAnglesFault(o->axes);
    if (!fault.empty()) return usageError(fault.c_str(), "");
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

// The read's notes, as the summary lists them first.
void noteRead(const ReadNotes& notes, std::string* changes) {
    if (notes.merged) note(changes, MESH2DAT_MERGED, notes.merged);
    if (notes.skipped) note(changes, MESH2DAT_DROPPED, notes.skipped);
    if (notes.meshes > 1) note(changes, MESH2DAT_JOINED, notes.meshes);
}

// The import steps as the command line asks for them.
MeshFileOptions openOptions(const Options& o) {
    MeshFileOptions open;
    open.axes = o.axes;
    open.winding = o.flip ? WINDING_FLIP : o.orient ? WINDING_OUTWARD : WINDING_USUAL;
    open.slot = o.slot;
    open.size = o.size;
    open.decimate = o.decimate;
    open.limits = o.limits;
    if (isatty(2)) open.progress = showProgress;
    return open;
}

void noteSteps(const PrepareReport& done, std::string* changes) {
    if (done.twins) note(changes, MESH2DAT_TWINS, done.twins);
    if (done.fromTriangles) note(changes, MESH2DAT_DECIMATED, done.fromVertices, done.fromTriangles);
    if (done.up.given())
        note(changes, MESH2DAT_TURNED, axisName(done.up), axisName(done.front), done.sideOn ? MESH2DAT_SIDE_ON : "");
    if (!done.rule.empty()) note(changes, "%s", done.rule.c_str());
    if (done.flipped) note(changes, "%s", MESH2DAT_FLIPPED);
    if (done.oriented) {
        const OrientReport& r = done.orient;
        note(changes, MESH2DAT_ORIENTED, r.closedParts, r.flippedParts);
        if (r.openTurned) {
            char open[128];
            std::snprintf(open, sizeof open, MESH2DAT_OPEN_TURNED, r.openTurned);
            *changes += open;
        }
        if (r.otherParts) {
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
    if (status >= 0) return status;
    warnOfOtherSlot(o);

    TriMesh mesh;
    std::string why, changes;
    MeshFileReport report;
    if (!openMeshFile(o.input, openOptions(o), &mesh, &report, &why)) return fail(o.input, why);
    noteRead(report.notes, &changes);
    noteSteps(report.done, &changes);
    if (!writeModelVerified(&mesh, o.output, &why)) return fail(o.output, why);
    printSummary(o, mesh, changes);
    return 0;
}
