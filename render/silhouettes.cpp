// silhouettes.cpp - enlarged back faces, the object beneath them, mode 0.
#include <GL/gl.h>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "render/fin_threads.h"
#include "render/passes.h"
#include "render/sender.h"

// What the pass sends for one triangle's fin, in triangle order.
static void sendSilhouetteFin(const SilhouetteFin* fin) {
    // The colour is set for every triangle, fin or not: the last one's
    // stays current after the pass.
    if (viewer.charcoalMode) {
        const float shade[4] = {fin->shade * palette.charcoal[0], fin->shade * palette.charcoal[1],
                                fin->shade * palette.charcoal[2], palette.charcoal[3]};
        sendColour(shade);
    } else {
        sendColour(palette.silhouette);
    }
    viewer.backfaceThreshold = fin->threshold;
    if (!fin->hasFin) return;
    sendVertices(fin->vertices, 18);
}

void drawSilhouetteFins() {
    const Viewpoint vp = computeViewpoint();
    Vec3 light;
    matTransform(&vp.objectFromEye, &viewer.lightDirection, &light, 0);
    const Model* model = &models[viewer.currentModel];
    // An edge moves by s * sigma <= scaleT * (D / 10) / 0.3, D the
    // triangle's distance from the eye.
    sendWithin(model, 0.0f, viewer.scaleT / 3.0f);
    sendBegin(GL_TRIANGLES);
    forEachSilhouetteFin(model, &vp.eye, &light, viewer.scaleT, viewer.charcoalMode, sendSilhouetteFin);
    sendEnd();
    sendFlush();
}

void drawObjectWithSilhouettes() {
    if (viewer.showObject == 0) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glColor4fv(palette.object);
    drawMesh();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_BACK, GL_FILL);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    drawSilhouetteFins();
    restoreFillState();
}

void displayMode0() {
    glCullFace(GL_FRONT);
    glEnable(GL_CULL_FACE);
    // The fins are back faces: after mode 2 they would otherwise be drawn
    // as outlines.
    glPolygonMode(GL_BACK, GL_FILL);
    viewer.charcoalMode = 1;
    drawSilhouetteFins();
    viewer.charcoalMode = 0;
}
