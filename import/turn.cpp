// turn.cpp - turning a model so that the viewer's default view shows it
// upright and from the front.
//
// The default view looks at the object from its -x side with +z up, and the
// screen's right is the object's -y. So the model's up goes to +z, the
// direction its front faces goes to -x, and its own right-hand side (up x
// front, seen from the front) to -y. Only axis permutations with signs are
// used, so the bounding box turns exactly and nothing is resampled.
#include "import/tri_mesh.h"

void turnUpright(TriMesh* mesh, Axis up, Axis front) {
    const Axis right = axisCross(up, front);
    for (Point& p : mesh->points) {
        const double x = -front.of(p.x, p.y, p.z), y = -right.of(p.x, p.y, p.z), z = up.of(p.x, p.y, p.z);
        // + 0.0 keeps -0 out of the file, where it would look like a change.
        p = {x + 0.0, y + 0.0, z + 0.0};
    }
}
