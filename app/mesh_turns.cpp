// mesh_turns.cpp - see mesh_turns.h.
#include "app/mesh_turns.h"

namespace {

bool negative(int axis) { return axis % 2 == 1; }
int opposite(int axis) { return axis ^ 1; }

// a x b, for two axes at right angles.
int cross(int a, int b) {
    const int third = 3 - a / 2 - b / 2;
    const bool cyclic = (a / 2 + 1) % 3 == b / 2;  // x y, y z, z x
    return 2 * third + (negative(a) != negative(b) ? cyclic : !cyclic);
}

// What each slot coordinate is of the file's: the axis whose coordinate
// becomes slot x, y and z (turnUpright: -front, -(up x front), up).
void turnRows(TurnedAxes a, int rows[3]) {
    rows[0] = opposite(a.front);
    rows[1] = opposite(cross(a.up, a.front));
    rows[2] = a.up;
}

float component(const Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

}  // namespace

TurnedAxes axesAfterF2(TurnedAxes a) {
    const int up = (a.up + 1) % 6;
    int front = a.front;
    if (up / 2 == a.front / 2) front = up == a.front ? opposite(a.up) : a.up;
    return {up, front};
}

TurnedAxes axesAfterF3(TurnedAxes a) { return {a.up, cross(a.front, a.up)}; }

void turnSlot(Model* model, TurnedAxes from, TurnedAxes to) {
    int before[3], after[3];
    turnRows(from, before);
    turnRows(to, after);
    // New coordinate j is the old coordinate i along the same file axis,
    // negated when the two rows point opposite ways along it.
    int source[3];
    bool negate[3];
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            if (before[i] / 2 == after[j] / 2) {
                source[j] = i;
                negate[j] = negative(before[i]) != negative(after[j]);
            }
    for (int k = 0; k < model->vertexCount; k++) {
        const Vec3 p = model->vertices[k];
        float q[3];
        for (int j = 0; j < 3; j++) q[j] = negate[j] ? -component(p, source[j]) : component(p, source[j]);
        model->vertices[k] = {q[0], q[1], q[2]};
    }
    for (int t = 0; t < model->triangleCount; t++) updateTriangleGeometry(model, t);
}
