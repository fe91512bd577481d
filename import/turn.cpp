// turn.cpp - turning a model so that the viewer's default view shows it
// upright and from the front.
//
// The default view looks at the object from its -x side with +z up, and the
// screen's right is the object's -y. So the model's up goes to +z, the
// direction its front faces goes to -x, and its own right-hand side (up x
// front, seen from the front) to -y. Only axis permutations with signs are
// used, so the bounding box turns exactly and nothing is resampled.
#include <cstring>

#include "import/tri_mesh.h"

namespace {

const char* const AXIS_NAMES[6] = {"x", "-x", "y", "-y", "z", "-z"};

struct Axis {
    double v[3];
};

Axis unit(int axis) {
    Axis a = {{0, 0, 0}};
    a.v[axis / 2] = axis % 2 ? -1.0 : 1.0;
    return a;
}

double dot(const Axis& a, const Point& p) { return a.v[0] * p.x + a.v[1] * p.y + a.v[2] * p.z; }

}  // namespace

int parseAxis(const char* name) {
    const char* n = name[0] == '+' ? name + 1 : name;
    for (int i = 0; i < 6; i++)
        if (std::strcmp(n, AXIS_NAMES[i]) == 0) return i;
    return -1;
}

const char* axisName(int axis) { return AXIS_NAMES[axis]; }

void turnUpright(TriMesh* mesh, int up, int front) {
    const Axis u = unit(up), f = unit(front);
    const Axis r = {{u.v[1] * f.v[2] - u.v[2] * f.v[1], u.v[2] * f.v[0] - u.v[0] * f.v[2],
                     u.v[0] * f.v[1] - u.v[1] * f.v[0]}};
    for (Point& p : mesh->points) {
        const double x = -dot(f, p), y = -dot(r, p), z = dot(u, p);
        // + 0.0 keeps -0 out of the file, where it would look like a change.
        p = {x + 0.0, y + 0.0, z + 0.0};
    }
}
