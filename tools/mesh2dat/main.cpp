// main.cpp - mesh2dat: a mesh file in, a model file the viewer takes out.
//
// The steps run in a fixed order: read, check, simplify (only when asked
// and needed), turn, fix the winding, size, write and verify. Sizing comes
// last so that the extent it reports is the extent of the file written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "import/import.h"
#include "mesh/model_store.h"

namespace {

constexpr int EXIT_CONVERT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const char* const HELP =
    "usage: mesh2dat [options] INPUT -o OUTPUT.dat\n"
    "Converts a mesh file to the finlines model format (vertex count, one\n"
    "vertex a line, triangle count, one index triple a line). INPUT is any\n"
    "format assimp reads (OBJ, PLY, STL, OFF, glTF, ...) or a finlines .dat\n"
    "file, which is read by the viewer's own reader. Polygons are split into\n"
    "triangles, all meshes are merged under their node transforms, and\n"
    "vertices at the same position are joined.\n"
    "\n"
    "  -o FILE            the model file to write (required): a regular file, or\n"
    "                     a symbolic link to one, whose target is replaced (the\n"
    "                     link stays); its mode (and, for root, its owner) is\n"
    "                     kept. It is replaced only by a file the viewer's\n"
    "                     reader has accepted\n"
    "  --slot NAME        size for a viewer slot: face, venus, jeep, bunny (or\n"
    "                     the slot numbers 3, 0, 1, 2): centred at the origin and\n"
    "                     scaled so that, after the slot's own load scale (x1,\n"
    "                     x36, x300, x300), the largest extent is 300 units\n"
    "  --size S           the largest extent S instead of 300 (after the slot's\n"
    "                     scale when --slot is given, else as written)\n"
    "  --up AXIS          the model's up axis: x, y, z, -x, -y or -z; it is turned\n"
    "                     to up in the viewer's default view (+z)\n"
    "  --front AXIS       the axis the model's front faces; it is turned towards\n"
    "                     the viewer in the default view (-x) (with --up alone: z,\n"
    "                     or -y when up is z; with --front alone: up is y, or z\n"
    "                     when front is y)\n"
    "                     Without --up and --front a mesh file is taken as y-up,\n"
    "                     assimp's convention for every format, and turned\n"
    "                     side-on: the view looks across its thinnest horizontal\n"
    "                     extent, so that long models show their side. A .dat\n"
    "                     file is in the viewer's own axes already and stays.\n"
    "  --keep-winding     keep the file's triangle winding; without it each closed\n"
    "                     part of a mesh file is wound so its normals point\n"
    "                     outwards (open parts always stay as they are)\n"
    "  --flip             reverse every triangle (the viewer's front faces are\n"
    "                     counter-clockwise)\n"
    "  --orient           wind each closed part outwards, for a .dat file too\n"
    "  --decimate         simplify a mesh above the viewer's capacity (70000\n"
    "                     vertices, 140000 triangles) by quadric-error edge\n"
    "                     collapse until it fits; without it such a mesh is refused\n"
    "  --time-limit S     seconds of processor time the importer may take on the\n"
    "                     file (default 30; it is stopped after twice that and\n"
    "                     5 s more in elapsed time)\n"
    "  --memory-limit MB  memory the importer may take (default 1024)\n"
    "  --help             this text\n"
    "\n"
    "A .dat file without --slot, --size, --up, --front, --flip and --orient is\n"
    "written as it is. The importer runs in a process of its own under the\n"
    "limits above: a file that crashes it, hangs it or needs too much is\n"
    "refused.\n"
    "Exit status: 0 written, 1 the input could not be converted (nothing\n"
    "written), 2 bad command line.\n";

struct Options {
    const char* input = nullptr;
    const char* output = nullptr;
    int slot = -1;
    double size = 0;  // 0: not given
    int up = -1, front = -1;
    bool flip = false, orient = false, keepWinding = false, decimate = false;
    ImportLimits limits;
};

int usageError(const char* message, const char* what) {
    std::fprintf(stderr, "mesh2dat: %s%s\n(mesh2dat --help lists the options)\n", message, what);
    return EXIT_USAGE;
}

int parseSlot(const char* name) {
    const char* const names[MODEL_SLOT_COUNT] = {"venus", "jeep", "bunny", "face"};
    for (int i = 0; i < MODEL_SLOT_COUNT; i++)
        if (std::strcmp(name, names[i]) == 0) return i;
    if (name[0] >= '0' && name[0] < '0' + MODEL_SLOT_COUNT && name[1] == '\0') return name[0] - '0';
    return -1;
}

// Returns -1 when the command line is good, else the exit status.
int parseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(HELP, stdout);
            return 0;
        } else if (std::strcmp(arg, "-o") == 0) {
            if (!hasValue) return usageError("-o needs a file name", "");
            o->output = argv[++i];
        } else if (std::strcmp(arg, "--slot") == 0) {
            if (!hasValue) return usageError("--slot needs a slot name", "");
            o->slot = parseSlot(argv[++i]);
            if (o->slot < 0) return usageError("--slot takes face, venus, jeep, bunny or 0 to 3, not ", argv[i]);
        } else if (std::strcmp(arg, "--size") == 0) {
            if (!hasValue) return usageError("--size needs a number", "");
            char* end;
            o->size = std::strtod(argv[++i], &end);
            if (*end != '\0' || end == argv[i] || !(o->size > 0) || !std::isfinite(o->size))
                return usageError("--size takes a positive number, not ", argv[i]);
        } else if (std::strcmp(arg, "--up") == 0 || std::strcmp(arg, "--front") == 0) {
            if (!hasValue) return usageError(arg, " needs an axis: x, y, z, -x, -y or -z");
            const int axis = parseAxis(argv[++i]);
            if (axis < 0) return usageError("an axis is x, y, z, -x, -y or -z, not ", argv[i]);
            (arg[2] == 'u' ? o->up : o->front) = axis;
        } else if (std::strcmp(arg, "--flip") == 0) {
            o->flip = true;
        } else if (std::strcmp(arg, "--orient") == 0) {
            o->orient = true;
        } else if (std::strcmp(arg, "--keep-winding") == 0) {
            o->keepWinding = true;
        } else if (std::strcmp(arg, "--decimate") == 0) {
            o->decimate = true;
        } else if (std::strcmp(arg, "--time-limit") == 0 || std::strcmp(arg, "--memory-limit") == 0) {
            if (!hasValue) return usageError(arg, " needs a whole number");
            char* end;
            const long v = std::strtol(argv[++i], &end, 10);
            const long most = arg[2] == 't' ? 3600 : 1 << 20;
            if (*end != '\0' || end == argv[i] || v < 1 || v > most)
                return usageError(arg[2] == 't' ? "--time-limit takes 1 to 3600 seconds, not "
                                                : "--memory-limit takes 1 to 1048576 MB, not ",
                                  argv[i]);
            if (arg[2] == 't') {
                o->limits.cpuSeconds = (int)v;
                o->limits.wallSeconds = 2 * (int)v + 5;
            } else {
                o->limits.memoryMegabytes = (int)v;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError("unknown option ", arg);
        } else if (o->input) {
            return usageError("only one input file, but also ", arg);
        } else {
            o->input = arg;
        }
    }
    if (!o->input) return usageError("no input file", "");
    if (!o->output) return usageError("no output file: name it with -o", "");
    if (o->flip && o->orient) return usageError("--flip and --orient exclude each other", "");
    if (o->keepWinding && (o->flip || o->orient))
        return usageError("--keep-winding excludes --flip and --orient", "");
    if (o->up >= 0 && o->front < 0) o->front = o->up / 2 == 2 ? parseAxis("-y") : parseAxis("z");
    if (o->front >= 0 && o->up < 0) o->up = o->front / 2 == 1 ? parseAxis("z") : parseAxis("y");
    if (o->up >= 0 && o->up / 2 == o->front / 2)
        return usageError("--up and --front must be different axes at right angles", "");
    return -1;
}

int fail(const char* path, const std::string& why) {
    std::fprintf(stderr, "mesh2dat: %s: %s\n", path, why.c_str());
    return EXIT_CONVERT_FAILED;
}

void note(std::string* changes, const std::string& what) {
    if (!changes->empty()) *changes += ", ";
    *changes += what;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// The output names one of the viewer's files, but --slot sizes it for
// another: the model would come out tiny or huge.
void warnOfOtherSlot(const Options& o) {
    if (o.slot < 0) return;
    const char* base = std::strrchr(o.output, '/');
    base = base ? base + 1 : o.output;
    const char* const files[MODEL_SLOT_COUNT] = {"venus.dat", "lrover.dat", "sparks.dat", "face.dat"};
    const char* const names[MODEL_SLOT_COUNT] = {"venus", "jeep", "bunny", "face"};
    for (int slot = 0; slot < MODEL_SLOT_COUNT; slot++)
        if (slot != o.slot && std::strcmp(base, files[slot]) == 0)
            std::fprintf(stderr,
                         "mesh2dat: warning: %s is the viewer's %s file (slot %d), but --slot %s sizes it for "
                         "slot %d\n",
                         o.output, names[slot], slot, names[o.slot], o.slot);
}

void showProgress(int percent, void*) {
    std::fprintf(stderr, "\rmesh2dat: simplifying ... %3d %%", percent);
    if (percent >= 100) std::fputc('\n', stderr);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int status = parseOptions(argc, argv, &o);
    if (status >= 0) return status;
    warnOfOtherSlot(o);

    TriMesh mesh;
    ReadNotes notes;
    std::string why, changes;
    const bool modelFile = isModelFileName(o.input);
    if (!(modelFile ? readModelFile(o.input, &mesh, &why)
                    : readSceneGuarded(o.input, o.limits, &mesh, &notes, &why)))
        return fail(o.input, why);
    if (notes.merged) note(&changes, "merged " + std::to_string(notes.merged) + " duplicate vertices");
    if (notes.skipped) note(&changes, "dropped " + std::to_string(notes.skipped) + " points and lines");
    if (notes.meshes > 1) note(&changes, "joined " + std::to_string(notes.meshes) + " meshes");

    PrepareOptions prepare;
    prepare.slot = o.slot;
    prepare.size = o.size;
    prepare.up = o.up;
    prepare.front = o.front;
    if (!modelFile && o.up < 0) prepare.up = parseAxis("y");
    prepare.winding = o.flip                               ? WINDING_FLIP
                      : o.orient || (!modelFile && !o.keepWinding) ? WINDING_OUTWARD
                                                           : WINDING_KEEP;
    prepare.decimate = o.decimate;
    if (isatty(2)) prepare.progress = showProgress;
    PrepareReport done;
    if (!prepareMesh(&mesh, prepare, &done, &why)) return fail(o.input, why);

    if (done.fromTriangles)
        note(&changes, "decimated from " + std::to_string(done.fromVertices) + " vertices and " +
                           std::to_string(done.fromTriangles) + " triangles");
    if (done.up >= 0)
        note(&changes, std::string("turned: ") + axisName(done.up) + " is up, " + axisName(done.front) +
                           " towards the viewer" + (done.sideOn ? " (side-on)" : ""));
    if (done.flipped) note(&changes, "flipped");
    if (done.oriented) {
        const OrientReport& r = done.orient;
        std::string text = "oriented " + std::to_string(r.closedParts) + " closed parts (" +
                           std::to_string(r.flippedParts) + " turned outside in)";
        if (r.otherParts) text += ", " + std::to_string(r.otherParts) + " open parts left as they were";
        note(&changes, text);
    }
    if (done.scaled) note(&changes, "centred, scaled by " + number(done.factor));

    if (!writeModelVerified(&mesh, o.output, &why)) return fail(o.output, why);

    const double slotFactor = o.slot >= 0 ? slotScale(o.slot) : 1.0;
    const Bounds b = meshBounds(mesh);
    std::string extent = number(b.high.x - b.low.x) + " x " + number(b.high.y - b.low.y) + " x " +
                         number(b.high.z - b.low.z);
    if (o.slot >= 0)
        extent += " (largest " + number(b.largest() * slotFactor) + " after the slot's load scale x" +
                  number(slotFactor) + ")";
    std::printf("%s: %d vertices, %d triangles, extent %s; %s\n", o.output, mesh.vertexCount(),
                mesh.triangleCount(), extent.c_str(), changes.empty() ? "written unchanged" : changes.c_str());
    return 0;
}
