// perturb.cpp - displacement field evaluated at each vertex's old position.
#include "mesh/perturb.h"

#include <cmath>

#include "core/viewer_state.h"
#include "mesh/model_store.h"

int drawRandom() {
    viewer.randomState = viewer.randomState * 214013u + 2531011u;
    return (int)((viewer.randomState >> 16) & 32767u);
}

void perturbModel() {
    Model* model = &models[viewer.currentModel];
    const int r = drawRandom();  // drawn even for an empty model
    const double a = r * 0.0001 / 32767 + 0.001;

    for (int k = 0; k < model->vertexCount; k++) {
        Vec3* p = &model->vertices[k];
        // The field does not depend on the slot's load scale: always /300.
        const double u = p->x / 300.0 - 0.5;
        const double v = p->y / 300.0 - 0.5;
        const double w = p->z / 300.0 - 0.5;
        const double dx = std::sin(w) * (std::cos(11 * u) * std::sin(10 * v)) * a;
        const double dy = (std::sin(19 * u) * std::cos(11 * w)) * a;
        const double dz = std::sin(2 * u) * a;
        p->x = (float)(p->x + 300 * dx);
        p->y = (float)(p->y + 300 * dy);
        p->z = (float)(p->z + 300 * dz);
    }
    for (int t = 0; t < model->triangleCount; t++) updateTriangleGeometry(model, t);
}
