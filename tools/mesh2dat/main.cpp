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

#include "mesh/model_store.h"
#include "tools/mesh2dat/tri_mesh.h"

namespace {

constexpr int EXIT_CONVERT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr double SLOT_EXTENT = 300.0;  // fills the default view from 500 units away

const char* const HELP =
    "usage: mesh2dat [options] INPUT -o OUTPUT.dat\n"
    "Converts a mesh file to the finlines model format (vertex count, one\n"
    "vertex a line, triangle count, one index triple a line). INPUT is any\n"
    "format assimp reads (OBJ, PLY, STL, OFF, glTF, ...) or a finlines .dat\n"
    "file, which is read by the viewer's own reader. Polygons are split into\n"
    "triangles, all meshes are merged under their node transforms, and\n"
    "vertices at the same position are joined.\n"
    "\n"
    "  -o FILE            the model file to write (required); it is replaced\n"
    "                     only by a file the viewer's reader has accepted\n"
    "  --slot NAME        size for a viewer slot: face, venus, jeep, bunny (or\n"
    "                     the slot numbers 3, 0, 1, 2): centred at the origin and\n"
    "                     scaled so that, after the slot's own load scale (x1,\n"
    "                     x36, x300, x300), the largest extent is 300 units\n"
    "  --size S           the largest extent S instead of 300 (after the slot's\n"
    "                     scale when --slot is given, else as written)\n"
    "  --up AXIS          the model's up axis: x, y, z, -x, -y or -z; it is turned\n"
    "                     to +z, the up of the viewer's default view\n"
    "  --front AXIS       the axis the model's front faces; it is turned to -x,\n"
    "                     where the default view looks from (without --front: z,\n"
    "                     or -y when up is z; without --up: y, or z when front\n"
    "                     is y)\n"
    "  --flip             reverse every triangle (the viewer's front faces are\n"
    "                     counter-clockwise)\n"
    "  --orient           make each closed part's normals point outwards\n"
    "                     (positive signed volume); open parts stay as they are\n"
    "  --decimate         simplify a mesh above the viewer's capacity (70000\n"
    "                     vertices, 140000 triangles) by quadric-error edge\n"
    "                     collapse until it fits; without it such a mesh is refused\n"
    "  --help             this text\n"
    "\n"
    "Without --slot, --size, --up, --front, --flip and --orient the coordinates\n"
    "and the winding are written as the file has them.\n"
    "Exit status: 0 written, 1 the input could not be converted (nothing\n"
    "written), 2 bad command line.\n";

struct Options {
    const char* input = nullptr;
    const char* output = nullptr;
    int slot = -1;
    double size = 0;  // 0: not given
    int up = -1, front = -1;
    bool flip = false, orient = false, decimate = false;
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
        } else if (std::strcmp(arg, "--decimate") == 0) {
            o->decimate = true;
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

}  // namespace

int main(int argc, char** argv) {
    Options o;
    const int status = parseOptions(argc, argv, &o);
    if (status >= 0) return status;

    TriMesh mesh;
    ReadNotes notes;
    std::string why, changes;
    const bool modelFile = isModelFileName(o.input);
    if (!(modelFile ? readModelFile(o.input, &mesh, &why) : readSceneFile(o.input, &mesh, &notes, &why)))
        return fail(o.input, why);
    if (notes.merged) note(&changes, "merged " + std::to_string(notes.merged) + " duplicate vertices");
    if (notes.skipped) note(&changes, "dropped " + std::to_string(notes.skipped) + " points and lines");
    if (notes.meshes > 1) note(&changes, "joined " + std::to_string(notes.meshes) + " meshes");

    for (int k = 0; k < mesh.vertexCount(); k++) {
        const Point& p = mesh.points[k];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return fail(o.input, "vertex " + std::to_string(k) + " has a coordinate that is not a finite number");
    }
    if (mesh.triangleCount() == 0) return fail(o.input, "holds no triangles");

    if (mesh.vertexCount() > MAX_MODEL_VERTICES || mesh.triangleCount() > MAX_MODEL_TRIANGLES) {
        const std::string counts = std::to_string(mesh.vertexCount()) + " vertices and " +
                                   std::to_string(mesh.triangleCount()) + " triangles";
        if (!o.decimate)
            return fail(o.input, counts + " are more than a viewer slot holds (" +
                                     std::to_string(MAX_MODEL_VERTICES) + " vertices, " +
                                     std::to_string(MAX_MODEL_TRIANGLES) +
                                     " triangles); --decimate simplifies it to fit");
        if (!decimate(&mesh, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES))
            return fail(o.input, "cannot be simplified to fit a viewer slot: stuck at " +
                                     std::to_string(mesh.vertexCount()) + " vertices and " +
                                     std::to_string(mesh.triangleCount()) + " triangles");
        note(&changes, "decimated from " + counts);
    }

    if (o.up >= 0) {
        turnUpright(&mesh, o.up, o.front);
        note(&changes, std::string("turned up ") + axisName(o.up) + " front " + axisName(o.front));
    }
    if (o.flip) {
        flipWinding(&mesh);
        note(&changes, "flipped");
    }
    if (o.orient) {
        const OrientReport r = orientOutward(&mesh);
        std::string text = "oriented " + std::to_string(r.closedParts) + " closed parts (" +
                           std::to_string(r.flippedParts) + " turned outside in)";
        if (r.otherParts) text += ", " + std::to_string(r.otherParts) + " open parts left as they were";
        note(&changes, text);
    }

    const double slotFactor = o.slot >= 0 ? slotScale(o.slot) : 1.0;
    if (o.slot >= 0 || o.size > 0) {
        const double extent = meshBounds(mesh).largest();
        if (!(extent > 0)) return fail(o.input, "has no extent to scale: all its vertices are at one point");
        const double factor = (o.size > 0 ? o.size : SLOT_EXTENT) / slotFactor / extent;
        centreAndScale(&mesh, factor);
        note(&changes, "centred, scaled by " + number(factor));
    }

    for (const Point& p : mesh.points)
        if (!std::isfinite((float)p.x) || !std::isfinite((float)p.y) || !std::isfinite((float)p.z))
            return fail(o.input, "its coordinates are too large for the model format's 32-bit numbers");

    if (!writeModelVerified(&mesh, o.output, &why)) return fail(o.output, why);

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
