// prepare.cpp - a mesh as read, made ready for a viewer slot.
#include <cmath>
#include <string>

#include "import/import.h"
#include "mesh/model_store.h"

namespace {

// Turns a mesh as read into what one viewer slot can hold. meshFileOptions builds the choices,
// prepareMesh applies them to the mesh in place, and fillSlot copies the result into the global
// model store. The two share the slot's scale: prepareMesh divides it out of the size and fillSlot
// multiplies it back in. A refusal from prepareMesh can come after the mesh has been simplified,
// turned or scaled, so the mesh is usable only when it returns 1.
std::string counts(int vertices, int triangles) {
    return std::to_string(vertices) + " vertices and " + std::to_string(triangles) + " triangles";
}

// The extent of the mesh along an axis (0..5: +x, -x, ...).
double extentAlong(const Bounds& b, int axis) {
    // Halving drops the sign: 4 and 5, +z and -z, both give 2 and the same extent.
    switch (axis / 2) {
        case 0: return b.high.x - b.low.x;
        case 1: return b.high.y - b.low.y;
        default: return b.high.z - b.low.z;
    }
}

// Looks for one triangle whose edge cross product is not exactly zero; triangles with repeated or
// collinear corners give zero.
bool anyArea(const TriMesh& mesh) {
    for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3) {
        const Point& a = mesh.points[mesh.corners[t]];
        const Point& b = mesh.points[mesh.corners[t + 1]];
        const Point& c = mesh.points[mesh.corners[t + 2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        if (nx != 0 || ny != 0 || nz != 0) return true;
    }
    return false;
}

}  // namespace

int sideOnFront(const TriMesh& mesh, int up) {
    // The front mesh2dat has always taken with this up, unless the other
    // horizontal axis is the thinner one: the view then looks across the
    // mesh's length, as at an animal or a vehicle from its side.
    const int usual = up / 2 == 2 ? parseAxis("-y") : parseAxis("z");
    // The halved axis numbers 0, 1 and 2 add up to 3, so subtracting two leaves the third. With z
    // up (4) and the usual front -y (3) this is 2 * (3 - 2 - 1) = 0, which is +x.
    const int other = 2 * (3 - up / 2 - usual / 2);  // the third axis, positive
    const Bounds b = meshBounds(mesh);
    // A tie keeps the usual front.
    return extentAlong(b, other) < extentAlong(b, usual) ? other : usual;
}

PrepareOptions meshFileOptions(const char* path, int up, int front, bool keepWinding, bool modelFile) {
    PrepareOptions o;
    o.slot = MESH_SLOT;
    o.decimate = true;
    o.up = up;
    o.front = front;
    // Only the pointer is kept, so path must outlive the options.
    if (up < 0 && front < 0 && !modelFile) o.chooseFor = path;
    // prepareMesh ignores a front that comes without an up, so one is filled in here. A front
    // along y (2 or 3) cannot share its axis with up, hence z.
    if (front >= 0 && up < 0) o.up = front / 2 == 1 ? parseAxis("z") : parseAxis("y");
    o.winding = keepWinding || modelFile ? WINDING_KEEP : WINDING_OUTWARD_ALL;
    return o;
}

int prepareMesh(TriMesh* mesh, const PrepareOptions& o, PrepareReport* report, std::string* why) {
    *report = PrepareReport();
    // Runs first because comparisons with NaN are false, which would make the bounds and extents
    // below meaningless.
    for (int k = 0; k < mesh->vertexCount(); k++) {
        const Point& p = mesh->points[k];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            *why = "vertex " + std::to_string(k) + " has a coordinate that is not a finite number";
            return 0;
        }
    }
    if (mesh->triangleCount() == 0) {
        *why = "holds no triangles";
        return 0;
    }

    if (mesh->vertexCount() > MAX_MODEL_VERTICES || mesh->triangleCount() > MAX_MODEL_TRIANGLES) {
        // Taken before decimate changes the mesh; the messages and the report need the original
        // counts.
        const int vertices = mesh->vertexCount(), triangles = mesh->triangleCount();
        if (!o.decimate) {
            *why = counts(vertices, triangles) + " are more than a viewer slot holds (" +
                   std::to_string(MAX_MODEL_VERTICES) + " vertices, " + std::to_string(MAX_MODEL_TRIANGLES) +
                   " triangles); --decimate simplifies it to fit";
            return 0;
        }
        // Gives a wholly flat mesh its own reason before any time is spent on simplifying it.
        if (!anyArea(*mesh)) {
            *why = "nothing can be kept: none of its " + std::to_string(triangles) +
                   " triangles has an area (its vertices lie at one point or on one line)";
            return 0;
        }
        // Twice the importer's time: the largest mesh it hands back (4M
        // triangles) takes some 30 s here.
        DecimateLimits limits;
        limits.cpuSeconds = 2.0 * o.limits.cpuSeconds;
        limits.wallSeconds = 2.0 * o.limits.wallSeconds;
        limits.memoryMegabytes = o.limits.memoryMegabytes;
        std::string stopped;
        const int fitted = decimate(mesh, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES, o.progress, o.progressContext,
                                    limits, &stopped);
        // Tested before fitted, so that a run ended by a limit gives that reason and is not
        // reported as stuck.
        if (!stopped.empty()) {
            *why = stopped;
            return 0;
        }
        if (mesh->triangleCount() == 0) {
            *why = "nothing is left to draw once it is simplified to fit a viewer slot";
            return 0;
        }
        if (!fitted) {
            *why = "cannot be simplified to fit a viewer slot: stuck at " +
                   counts(mesh->vertexCount(), mesh->triangleCount());
            return 0;
        }
        report->fromVertices = vertices;
        report->fromTriangles = triangles;
    }

    // Axes are chosen on the simplified mesh, the one that will be shown. An explicit up takes the
    // other branch, where a missing front comes from the extents.
    if (o.up < 0 && o.front < 0 && o.chooseFor) {
        const AxesChoice c = chooseAxes(*mesh, o.chooseFor);
        report->up = c.up;
        report->front = c.front;
        report->sideOn = c.sideOn;
        report->rule = c.rule;
        turnUpright(mesh, report->up, report->front);
    } else if (o.up >= 0) {
        report->up = o.up;
        report->front = o.front;
        if (report->front < 0) {
            report->front = sideOnFront(*mesh, o.up);
            report->sideOn = true;
        }
        turnUpright(mesh, report->up, report->front);
    }
    if (o.winding == WINDING_FLIP) {
        flipWinding(mesh);
        report->flipped = true;
    } else if (o.winding == WINDING_OUTWARD || o.winding == WINDING_OUTWARD_ALL) {
        report->orient = orientOutward(mesh, o.winding == WINDING_OUTWARD_ALL);
        report->oriented = true;
    }

    const double slotFactor = o.slot >= 0 ? slotScale(o.slot) : 1.0;
    if (o.slot >= 0 || o.size > 0) {
        const double extent = meshBounds(*mesh).largest();
        // Written as a negation so that a NaN extent would be refused too. Only vertices used by
        // triangles count towards it.
        if (!(extent > 0)) {
            *why = "has no extent to scale: all its vertices are at one point";
            return 0;
        }
        // With a slot scale of 2, no size given and an extent of 50, the factor is 300 / 2 / 50 =
        // 3: the mesh becomes 150 across, and fillSlot doubles that to 300.
        report->factor = (o.size > 0 ? o.size : SLOT_EXTENT) / slotFactor / extent;
        report->scaled = true;
        centreAndScale(mesh, report->factor);
    }

    // A finite double can still become infinite as a float, as 1e39 does, or once multiplied by
    // the slot's scale. Unused vertices are checked too, since they are stored and lie outside the
    // box that was sized.
    for (const Point& p : mesh->points)
        if (!std::isfinite((float)p.x) || !std::isfinite((float)p.y) || !std::isfinite((float)p.z) ||
            !std::isfinite((float)p.x * (float)slotFactor) || !std::isfinite((float)p.y * (float)slotFactor) ||
            !std::isfinite((float)p.z * (float)slotFactor)) {
            *why = "its coordinates are too large for the model format's 32-bit numbers";
            return 0;
        }
    return 1;
}

// Checks no capacity itself: the counts must already be within the slot's limits, as they are
// after prepareMesh succeeds.
void fillSlot(const TriMesh& mesh, int slot) {
    Model* model = &models[slot];
    const float scale = slotScale(slot);
    model->vertexCount = mesh.vertexCount();
    for (int k = 0; k < mesh.vertexCount(); k++) {
        // As the reader does: the file's 32-bit number, times the slot's scale.
        const Point& p = mesh.points[k];
        // Narrowed before the multiplication: scaling in double and rounding afterwards could
        // differ in the last bit from what the reader stores.
        const float x = (float)p.x, y = (float)p.y, z = (float)p.z;
        model->vertices[k] = {x * scale, y * scale, z * scale};
    }
    model->triangleCount = mesh.triangleCount();
    for (int t = 0; t < mesh.triangleCount(); t++) {
        ModelTriangle* tri = &model->triangles[t];
        tri->vertexA = mesh.corners[3 * t];
        tri->vertexB = mesh.corners[3 * t + 1];
        tri->vertexC = mesh.corners[3 * t + 2];
        // Comes last because it is given only the model and the triangle's number: the vertices
        // and this triangle's three corners must already be stored.
        updateTriangleGeometry(model, t);
    }
}
