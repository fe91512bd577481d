// axes_frame.cpp - the frame a mesh's front is chosen in (choose_axes.h):
// one turn per up axis, chosen so that the y-up and z-up conventions give
// the same frame for the same shape.
#include "import/choose_axes.h"

namespace {

// For each up (in code order x, -x, y, -y, z, -z) the mesh's axes that
// become the frame's x, y and z. z-up is the frame itself; y, -z and -y are
// the turn from y-up to z-up ((x, y, z) to (x, -z, y)) once, twice and three
// times, so that any two of them differ by that turn as the conventions do.
// That turn leaves x where it is, so x and -x cannot agree with it both
// ways: they take the axes in turn (y, z, x), which keeps the side mesh2dat
// has always shown an x-up mesh from when y is its thinner extent.
const Axis FRAMES[6][3] = {
    {Axis::Y, Axis::Z, Axis::X}, {Axis::Y, Axis::MINUS_Z, Axis::MINUS_X}, {Axis::X, Axis::MINUS_Z, Axis::Y},
    {Axis::X, Axis::Z, Axis::MINUS_Y}, {Axis::X, Axis::Y, Axis::Z},       {Axis::X, Axis::MINUS_Y, Axis::MINUS_Z},
};

}  // namespace

Axis frameAxis(Axis up, int k) { return FRAMES[up.given() ? (int)up : 4][k]; }

Axis fromFrame(Axis up, Axis inFrame) {
    if (!inFrame.given()) return Axis();
    const Axis a = frameAxis(up, inFrame.index());
    return inFrame.negative() ? a.opposite() : a;
}

Axis toFrame(Axis up, Axis inMesh) {
    for (int k = 0; k < 3; k++) {
        const Axis a = frameAxis(up, k);
        if (a == inMesh) return Axis::along(k, 1);
        if (a.opposite() == inMesh) return Axis::along(k, -1);
    }
    return Axis();
}

TriMesh inFrame(const TriMesh& mesh, Axis up) {
    TriMesh out;
    out.corners = mesh.corners;
    out.points.reserve(mesh.points.size());
    const Axis x = frameAxis(up, 0), y = frameAxis(up, 1), z = frameAxis(up, 2);
    for (const Point& p : mesh.points)
        out.points.push_back({x.of(p.x, p.y, p.z) + 0.0, y.of(p.x, p.y, p.z) + 0.0, z.of(p.x, p.y, p.z) + 0.0});
    return out;
}
