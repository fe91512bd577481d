// arithmetic_frame.cpp - see arithmetic_frame.h.
#include "tools/bench/arithmetic_frame.h"

#include <GL/gl.h>

#include <cstdint>

#include "compose/compositions.h"
#include "render/projection.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "render/viewpoint.h"

namespace {

// Folded into a global so that no pass can be optimised away.
volatile double keep;

// The slot is read from viewer.currentModel on every call, so the caller has to select the model
// before it runs a pass.
const Model* currentModel() { return &models[viewer.currentModel]; }

// drawMesh: no arithmetic, only the lookups of the three positions.
long meshPass() {
    // Only addresses are summed: the index lookups are done, but no vertex is loaded. The sum has
    // no meaning beyond giving keep something that depends on every triangle.
    const Model* model = currentModel();
    uintptr_t sum = 0;
    for (int t = 0; t < model->triangleCount; t++) {
        const ModelTriangle* tri = &model->triangles[t];
        sum += (uintptr_t)&model->vertices[tri->vertexA] + (uintptr_t)&model->vertices[tri->vertexB] +
               (uintptr_t)&model->vertices[tri->vertexC];
    }
    keep = keep + (double)sum;
    // 3L makes the product a long. The count is in vertices, so 1000 triangles return 3000.
    return 3L * model->triangleCount;
}

// Does the facing test on every triangle but counts three vertices only for those that pass: 1000
// triangles of which 450 face the eye return 1350.
long frontFacesPass(const Mat4* modelview) {
    const Model* model = currentModel();
    const Viewpoint vp = viewpointFrom(*modelview);
    long sent = 0;
    uintptr_t sum = 0;
    for (int t = 0; t < model->triangleCount; t++) {
        const ModelTriangle* tri = &model->triangles[t];
        if (!isFrontFacing(tri, &vp.eye)) continue;
        sum += (uintptr_t)&model->vertices[tri->vertexA];
        sent += 3;
    }
    keep = keep + (double)sum;
    return sent;
}

// charcoalMode is a parameter and not read from viewer because display mode 0 passes 1 whatever
// the setting, while objectWithSilhouettes passes the viewer's own value.
long silhouettePass(const Mat4* modelview, int charcoalMode) {
    const Model* model = currentModel();
    const Viewpoint vp = viewpointFrom(*modelview);
    Vec3 light;
    matTransform(&vp.objectFromEye, &viewer.lightDirection, &light, 0);
    // In batches, as the pass computes them (render/fin_threads.cpp).
    SilhouetteFin fins[FIN_BATCH];
    long sent = 0;
    double sum = 0;
    for (int t = 0; t < model->triangleCount; t += FIN_BATCH) {
        // The last batch may be shorter. If FIN_BATCH were 64, 150 triangles would go in batches
        // of 64, 64 and 22.
        const int count = model->triangleCount - t < FIN_BATCH ? model->triangleCount - t : FIN_BATCH;
        computeSilhouetteFins(model, t, count, &vp.eye, &light, viewer.scaleT, charcoalMode, fins);
        for (int i = 0; i < count; i++) {
            // The shade is added before the fin test, so the result for a triangle without a fin
            // also reaches keep.
            sum += fins[i].shade;
            if (!fins[i].hasFin) continue;
            // Vertex 17 is the last of a fin's 18, the number added to sent on the next line.
            sum += fins[i].vertices[17].x;
            sent += 18;
        }
    }
    keep = keep + sum;
    return sent;
}

// Ridges and valleys share this loop and differ only in a and b, which the callers get from their
// own coefficient functions.
long edgeFinsPass(const Viewpoint* vp, float a, float b) {
    const Model* model = currentModel();
    Vec3 quads[FIN_BATCH][12];
    long sent = 0;
    double sum = 0;
    for (int t = 0; t < model->triangleCount; t += FIN_BATCH) {
        const int count = model->triangleCount - t < FIN_BATCH ? model->triangleCount - t : FIN_BATCH;
        // The result is the number of entries filled from the front of quads, not the number of
        // triangles looked at. The loop below must stop there, as later entries are unset or left
        // from an earlier batch.
        const int fins = computeEdgeFinsRange(model, t, count, &vp->eye, a, b, quads);
        for (int i = 0; i < fins; i++) sum += quads[i][11].x;
        sent += 12L * fins;
    }
    keep = keep + sum;
    return sent;
}

// curobjSimple via drawRidges: the object, then the ridge fins.
long ridgePass(const Mat4* modelview) {
    // The object is part of this pass. A mode that adds objectWithSilhouettes to it therefore
    // counts the mesh twice, as mode 9 does.
    const Viewpoint vp = viewpointFrom(*modelview);
    long sent = meshPass();
    float a, b;
    ridgeFinCoefficients(viewer.sharpThreshold, viewer.lineWidth, &a, &b);
    return sent + edgeFinsPass(&vp, a, b);
}

// Unlike ridgePass, this leaves the object out, since valleyRecipe adds the surface passes itself.
long valleyPass(const Mat4* modelview) {
    const Viewpoint vp = viewpointFrom(*modelview);
    float a, b;
    valleyFinCoefficients(viewer.sharpThreshold, 1.0f, viewer.lineWidth, &a, &b);
    return edgeFinsPass(&vp, a, b);
}

long objectWithSilhouettes(const Mat4* modelview) {
    return meshPass() + silhouettePass(modelview, viewer.charcoalMode);
}

// The valley recipe: modes 8 and 10 (intersections 0) and 12 (1).
long valleyRecipe(const Mat4* view, int intersections) {
    // The valley fins are computed twice, for counting up and for counting down, and not reused,
    // because the frame being mirrored pays for both.
    long sent = 0;
    if (viewer.withRidges) {
        if (!intersections) sent += objectWithSilhouettes(view);
        sent += ridgePass(view);
    } else {
        sent += frontFacesPass(view);
    }
    sent += valleyPass(view);                    // count up
    sent += frontFacesPass(view);                // pushed back
    if (intersections) sent += frontFacesPass(view);
    sent += valleyPass(view);                    // count down
    sent += frontFacesPass(view);                // paint
    return sent;
}

}  // namespace

void captureFrameMatrices(FrameMatrices* matrices) {
    // The transform display() applies, then that of drawIntersections'
    // second copy.
    glPushMatrix();
    // Needs a current GL context. The second matrix is read after both transforms have been
    // applied, so the order of these calls matters.
    applyViewTransform();
    glGetFloatv(GL_MODELVIEW_MATRIX, matrices->view.m);
    applySecondCopyTransform(viewer.intersectOffset);
    glGetFloatv(GL_MODELVIEW_MATRIX, matrices->secondCopy.m);
    glPopMatrix();
}

long arithmeticFrame(const FrameMatrices* matrices) {
    const Mat4* view = &matrices->view;
    switch (viewer.displayMode) {
        case 0: return silhouettePass(view, 1);
        case 1:
        case 2: return meshPass();
        case 3: return meshPass() + meshPass();
        case 6: return objectWithSilhouettes(view) + (viewer.withRidges ? ridgePass(view) : 0);
        case 7: return ridgePass(view);
        case 8: return valleyRecipe(view, 0);
        case 9: return objectWithSilhouettes(view) + ridgePass(view);
        case 10: {
            // Mode 10 is the valley recipe with ridges forced on. The setting is put back so that
            // later frames see the user's value.
            const int saved = viewer.withRidges;
            viewer.withRidges = 1;
            const long sent = valleyRecipe(view, 0);
            viewer.withRidges = saved;
            return sent;
        }
        case 11: {
            const Mat4* copy = &matrices->secondCopy;
            return frontFacesPass(view) + frontFacesPass(copy) + objectWithSilhouettes(view) +
                   objectWithSilhouettes(copy) + frontFacesPass(view);
        }
        case 12: return valleyRecipe(view, 1);
        // A mode without a case counts as zero vertices.
        default: return 0;
    }
}
