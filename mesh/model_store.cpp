// model_store.cpp - the static store and the per-triangle geometry.
#include "mesh/model_store.h"

// Static storage for the models, lookups by slot number, and the derivation of a triangle's normal
// and centroid, which must be rerun whenever its vertices move.
Model models[MODEL_SLOT_COUNT];

const ModelSlot* modelSlot(int slot) {
    // Rows are not in slot order (the first is slot 3), so the search compares numbers instead of
    // indexing.
    for (const ModelSlot& row : MODEL_SLOTS)
        if (row.slot == slot) return &row;
    return nullptr;
}

float slotScale(int slot) {
    const ModelSlot* row = modelSlot(slot);
    return row ? row->loadScale : 1.0f;
}

void updateTriangleGeometry(Model* model, int t) {
    ModelTriangle* tri = &model->triangles[t];
    const Vec3* p0 = &model->vertices[tri->vertexA];
    const Vec3* p1 = &model->vertices[tri->vertexB];
    const Vec3* p2 = &model->vertices[tri->vertexC];
    Vec3 e1, e2, n, s, s2;
    vecSub(p1, p0, &e1);
    vecSub(p2, p1, &e2);
    vecCross(&e1, &e2, &n);
    vecNormalize(&n);
    vecCopy(&n, &tri->normal);
    vecAdd(p0, p1, &s);
    vecAdd(p2, &s, &s2);
    vecScale(&s2, 0.33333334f, &tri->centroid);
}
