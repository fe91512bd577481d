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

// The fins sized in screen pixels (viewer.lineWidthPx), from the calling
// thread: the helpers compute only the fins in object units.
static void drawSilhouetteFinsInPixels(const Viewpoint& vp, const Vec3* light) {
    const Model* model = &models[viewer.currentModel];
    const ScreenWidth w = computeScreenWidth(vp, viewer.lineWidthPx);
    // An edge moves by at most PIXEL_OFFSET_CAP widths at its depth, and a
    // depth is at most the distance.
    // The caps go on along the edge by as much again.
    sendWithin(model, 0.0f, 2.0f * PIXEL_OFFSET_CAP * w.pixels / w.pixelsPerUnit);
    sendBegin(GL_TRIANGLES);
    SilhouetteFin fin;
    Vec3 caps[SILHOUETTE_CAP_VERTICES];
    Vec3 bands[SILHOUETTE_EDGE_ON_VERTICES];
    for (int t = 0; t < model->triangleCount; t++) {
        const ModelTriangle* tri = &model->triangles[t];
        computeSilhouetteFinPixels(model, tri, &vp.eye, light, &w, viewer.charcoalMode, &fin);
        sendSilhouetteFin(&fin);
        const int capVertices = computeSilhouetteCapsPixels(model, tri, &vp.eye, &w, &fin, caps);
        if (capVertices) sendVertices(caps, capVertices);
        const int bandVertices = computeSilhouetteEdgeOnPixels(model, tri, &vp.eye, &w, &fin, bands);
        if (bandVertices) sendVertices(bands, bandVertices);
    }
    sendEnd();
    sendFlush();
}


// The front faces' rim fins (render/fin_geometry.h) in the silhouette
// colour, colour alone: they draw the open borders a front face ends in.
static void drawRimFins() {
    const Viewpoint vp = computeViewpoint();
    const Model* model = &models[viewer.currentModel];
    const ScreenWidth w = computeScreenWidth(vp, viewer.lineWidthPx);
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_LEQUAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Pushed behind the faces they start from, as the ridge fins are.
    glPolygonOffset(FIN_TIE_SLOPE, FIN_TIE_UNITS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glColor4fv(palette.silhouette);
    // A corner goes RIM_FIN_DEPTH widths deeper, then aside by at most
    // PIXEL_OFFSET_CAP widths at that depth (less than twice its own).
    sendWithin(model, 0.0f, (RIM_FIN_DEPTH + 2.0f * PIXEL_OFFSET_CAP) * w.pixels / w.pixelsPerUnit);
    Vec3 quads[12];
    for (int t = 0; t < model->triangleCount; t++)
        if (computeRimFinsPixels(model, &model->triangles[t], &vp.eye, &w, quads)) sendQuadBlock(quads);
    sendFlush();
    glPopAttrib();
}

// The back faces as they are, in the surface's colour (the background's
// without the object), over fins tested against the front faces alone:
// where a hole shows the inside of the surface, the faces seen there cover
// every fin but the rims beyond them, which stay as a line along the hole's
// border, instead of ink over the whole inside. The faces pass only where
// nothing of the front faces is nearer, which is only in such holes (next
// to a contour the front face is in front). Then the fins once more, into
// depth (and the stencil count) alone: the buffers end as the pass leaves
// them without the painting, and only colours changed.
static void drawFinsWithBackFacesPainted() {
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_FALSE);
    drawSilhouetteFins();
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glColor4fv(viewer.showObject == 0 ? palette.background : palette.object);
    drawMeshTriangles();
    glPopAttrib();
    drawRimFins();
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawSilhouetteFins();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void drawSilhouetteFins() {
    const Viewpoint vp = computeViewpoint();
    Vec3 light;
    matTransform(&vp.objectFromEye, &viewer.lightDirection, &light, 0);
    if (viewer.lineWidthPx > 0.0f) {
        drawSilhouetteFinsInPixels(vp, &light);
        return;
    }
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
    if (viewer.lineWidthPx > 0.0f && viewer.charcoalMode == 0)
        drawFinsWithBackFacesPainted();
    else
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
