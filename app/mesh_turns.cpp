// mesh_turns.cpp - see mesh_turns.h.
#include "app/mesh_turns.h"

namespace {

// What each slot coordinate is of the file's: the axis whose coordinate
// becomes slot x, y and z (turnUpright: -front, -(up x front), up).
void turnRows(TurnedAxes a, Axis rows[3]) {
    rows[0] = a.front.opposite();
    rows[1] = axisCross(a.up, a.front).opposite();
    rows[2] = a.up;
}

float component(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

TurnedAxes axesAfterF2(TurnedAxes a) {
    const Axis up = Axis(((int)a.up + 1) % 6);  // the next in the order of the codes
    Axis front = a.front;
    if (up.index() == a.front.index()) front = up == a.front ? a.up.opposite() : a.up;
    return {up, front};
}

TurnedAxes axesAfterF3(TurnedAxes a) { return {a.up, axisCross(a.front, a.up)}; }

void turnSlot(Model* model, TurnedAxes from, TurnedAxes to) {
    Axis before[3], after[3];
    turnRows(from, before);
    turnRows(to, after);
    // New coordinate j is the old coordinate i along the same file axis,
    // negated when the two rows point opposite ways along it.
    int source[3];
    bool negate[3];
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            if (before[i].index() == after[j].index()) {
                source[j] = i;
                negate[j] = before[i].sign() != after[j].sign();
            }
    for (int k = 0; k < model->vertexCount; k++) {
        const Vec3 p = model->vertices[k];
        float q[3];
        for (int j = 0; j < 3; j++) q[j] = negate[j] ? -component(p, source[j]) : component(p, source[j]);
        model->vertices[k] = {q[0], q[1], q[2]};
    }
    for (int t = 0; t < model->triangleCount; t++) updateTriangleGeometry(model, t);
}
