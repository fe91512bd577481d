// prepare.cpp - a mesh as read, made ready for a viewer slot, in named
// steps: check, simplify, turn, wind, size, check the numbers once more.
#include <cmath>
#include <cstdio>
#include <string>

#include "import/import.h"
#include "import/import_messages.h"
#include "mesh/model_store.h"

namespace {

template <class... Values>
std::string formatted(const char* format, Values... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The extent of the mesh along an axis, either way.
double extentAlong(const Bounds& b, Axis axis) {
    switch (axis.index()) {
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

// Finite coordinates that a file's 32-bit numbers hold (the importer's
// own are, arrays given in double may not be), and at least one triangle.
int checkRead(const TriMesh& mesh, std::string* why) {
    for (int k = 0; k < mesh.vertexCount(); k++) {
        const Point& p = mesh.points[k];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            *why = formatted(IMPORT_NOT_FINITE, k);
            return 0;
        }
        for (const double c : {p.x, p.y, p.z})
            if (!std::isfinite((float)c)) {
                *why = formatted(IMPORT_BEYOND_32_BITS, k, c);
                return 0;
            }
    }
    if (mesh.triangleCount() == 0) {
        *why = IMPORT_NO_TRIANGLES;
        return 0;
    }
    return 1;
}

// A mesh above a slot's capacity simplified to fit, or refused.
int fitSlotCapacity(TriMesh* mesh, const PrepareOptions& o, PrepareReport* report, std::string* why) {
    if (mesh->vertexCount() <= MAX_MODEL_VERTICES && mesh->triangleCount() <= MAX_MODEL_TRIANGLES) return 1;
    const int vertices = mesh->vertexCount(), triangles = mesh->triangleCount();
    if (!o.decimate) {
        *why = formatted(IMPORT_MORE_THAN_SLOT, vertices, triangles, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES);
        return 0;
    }
    if (!anyArea(*mesh)) {
        *why = formatted(IMPORT_NOTHING_KEPT, triangles);
        return 0;
    }
    // Twice the importer's time: the largest mesh it hands back (4M
    // triangles) takes some 30 s here.
    DecimateLimits limits;
    limits.cpuSeconds = 2.0 * o.limits.cpuSeconds;
    limits.wallSeconds = 2.0 * o.limits.wallSeconds;
    limits.memoryMegabytes = o.limits.memoryMegabytes;
    std::string stopped;
    const int fitted =
        decimate(mesh, MAX_MODEL_VERTICES, MAX_MODEL_TRIANGLES, o.progress, o.progressContext, limits, &stopped);
    if (!stopped.empty()) {
        *why = stopped;
        return 0;
    }
    if (mesh->triangleCount() == 0) {
        *why = IMPORT_NOTHING_LEFT;
        return 0;
    }
    if (!fitted) {
        *why = formatted(IMPORT_STUCK, mesh->vertexCount(), mesh->triangleCount());
        return 0;
    }
    report->fromVertices = vertices;
    report->fromTriangles = triangles;
    return 1;
}

// Upright and from the front: the axes given, else the ones chosen.
void turnToAxes(TriMesh* mesh, const PrepareOptions& o, PrepareReport* report) {
    if (!o.up.given() && !o.front.given() && o.chooseFor) {
        const AxesChoice c = chooseAxes(*mesh, o.chooseFor);
        report->up = c.up;
        report->front = c.front;
        report->sideOn = c.sideOn;
        report->rule = c.rule;
    } else if (o.up.given()) {
        report->up = o.up;
        report->front = o.front;
        if (!report->front.given()) {
            report->front = sideOnFront(*mesh, o.up);
            report->sideOn = true;
        }
    } else {
        return;
    }
    turnUpright(mesh, report->up, report->front);
}

void wind(TriMesh* mesh, WindingChoice winding, PrepareReport* report) {
    if (winding == WINDING_FLIP) {
        flipWinding(mesh);
        report->flipped = true;
    } else if (winding == WINDING_OUTWARD || winding == WINDING_OUTWARD_ALL) {
        report->orient = orientOutward(mesh, winding == WINDING_OUTWARD_ALL);
        report->oriented = true;
    }
}

// Centred, with the largest extent asked for after the slot's scale.
int size(TriMesh* mesh, const PrepareOptions& o, PrepareReport* report, std::string* why) {
    if (o.slot < 0 && !(o.size > 0)) return 1;
    const double slotFactor = o.slot >= 0 ? slotScale(o.slot) : 1.0;
    const double extent = meshBounds(*mesh).largest();
    if (!(extent > 0)) {
        *why = IMPORT_NO_EXTENT;
        return 0;
    }
    report->factor = (o.size > 0 ? o.size : SLOT_EXTENT) / slotFactor / extent;
    report->scaled = true;
    centreAndScale(mesh, report->factor);
    return 1;
}

// Every coordinate a finite 32-bit number, also after the slot's scale.
int checkFloats(const TriMesh& mesh, int slot, std::string* why) {
    const float slotFactor = slot >= 0 ? slotScale(slot) : 1.0f;
    for (const Point& p : mesh.points)
        if (!std::isfinite((float)p.x) || !std::isfinite((float)p.y) || !std::isfinite((float)p.z) ||
            !std::isfinite((float)p.x * slotFactor) || !std::isfinite((float)p.y * slotFactor) ||
            !std::isfinite((float)p.z * slotFactor)) {
            *why = IMPORT_TOO_LARGE;
            return 0;
        }
    return 1;
}

}  // namespace

Axis sideOnFront(const TriMesh& mesh, Axis up) {
    // The front mesh2dat has always taken with this up, unless the other
    // horizontal axis is the thinner one: the view then looks across the
    // mesh's length, as at an animal or a vehicle from its side.
    const Axis usual = up.index() == 2 ? Axis::MINUS_Y : Axis::Z;
    const Axis other = Axis::along(3 - up.index() - usual.index(), 1);  // the third axis, positive
    const Bounds b = meshBounds(mesh);
    return extentAlong(b, other) < extentAlong(b, usual) ? other : usual;
}

int prepareMesh(TriMesh* mesh, const PrepareOptions& o, PrepareReport* report, std::string* why) {
    *report = PrepareReport();
    if (!checkRead(*mesh, why)) return 0;
    // Kept as they are where the file's winding is kept (a model file, --keep-winding).
    if (o.winding != WINDING_KEEP) report->twins = dropBackToBackTwins(mesh);
    if (!fitSlotCapacity(mesh, o, report, why)) return 0;
    turnToAxes(mesh, o, report);
    wind(mesh, o.winding, report);
    return size(mesh, o, report, why) && checkFloats(*mesh, o.slot, why);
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
