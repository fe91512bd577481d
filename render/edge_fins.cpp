// edge_fins.cpp - ridge fins behind each front face, valley fins in front.
#include <GL/gl.h>

#include <cmath>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "render/fin_threads.h"
#include "render/passes.h"
#include "render/sender.h"

// A fin shares its base edge with the surface, so next to the base the two
// depths agree only up to rounding: the rasteriser's vertex snapping (1/256
// pixel on Mesa) times the fin's own depth slope, plus a step of the depth
// buffer. Left alone, rounding decides which side of the depth test such a
// fragment lands on and flat or smooth parts fill with specks. Each pass
// therefore moves its fins by a little more than that margin, to the side
// the geometry puts them on: ridge fins, which lean behind the surface, lose
// the tie; valley fins, which stand in front of it, win it in both counts of
// the valley recipes, so they cancel on flat parts and a valley band keeps
// its depth width. Real bands move by a fraction of a pixel at most.
// Pitfall: the margin is counted in depth-buffer steps, so what it takes
// from a band depends on the near plane. A default valley fin dips only a
// few steps behind the face next to it when the near plane is at 1, and
// the margin would cut its band into dashes; the valley recipes therefore
// count with the near plane at 10 (compose/valleys.cpp).
// (FIN_TIE_SLOPE and FIN_TIE_UNITS, render/passes.h.)

void sendQuadBlock(const Vec3 quads[12]) {
    sendBegin(GL_QUADS);
    sendVertices(quads, 12);
    sendEnd();
}

// The fins sized in screen pixels (viewer.lineWidthPx): a and b give only
// their direction. From the calling thread, as the silhouettes.
static void sendEdgeFinsInPixels(const Viewpoint& vp, float a, float b) {
    const Model* model = &models[viewer.currentModel];
    const ScreenWidth w = computeScreenWidth(vp, viewer.lineWidthPx);
    sendWithin(model, 0.0f, PIXEL_OFFSET_CAP * w.pixels / 2.0f / w.pixelsPerUnit);
    Vec3 quads[12];
    for (int t = 0; t < model->triangleCount; t++)
        if (computeEdgeFinsPixels(model, &model->triangles[t], &vp.eye, &w, a, b, quads)) sendQuadBlock(quads);
    sendFlush();
}

static void sendEdgeFins(const Viewpoint& vp, float a, float b) {
    if (viewer.lineWidthPx > 0.0f) {
        sendEdgeFinsInPixels(vp, a, b);
        return;
    }
    const Model* model = &models[viewer.currentModel];
    // Every side is a*N + b*S_k with N and S_k of unit length.
    sendWithin(model, std::fabs(a) + std::fabs(b));
    forEachEdgeFin(model, &vp.eye, a, b, sendQuadBlock);
    sendFlush();
}

// The ridge pass; `objectPass` 0 leaves out its drawing of the object.
static void ridgePass(float angle, const float color[4], float width, int objectPass) {
    glDisable(GL_BLEND);
    const Viewpoint vp = computeViewpoint();
    // The object: no facing test, the caller's culling decides.
    glColor4fv(palette.object);
    if (objectPass) drawMeshTriangles();
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glColor4fv(color);
    float a, b;
    // In screen pixels only the direction counts, whatever lineWidth is.
    ridgeFinCoefficients(angle, viewer.lineWidthPx > 0.0f ? 1.0f : width, &a, &b);
    // Behind the surface. FILL covers the filled fins, LINE their outlines
    // where mode 2 left back faces (or mode 3 front faces) drawn as lines.
    // Pitfall: Mesa's llvmpipe also offsets filled triangles with LINE alone
    // while both faces are filled, so dropping FILL shows only after mode 2.
    glPolygonOffset(FIN_TIE_SLOPE, FIN_TIE_UNITS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    sendEdgeFins(vp, a, b);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    glEnable(GL_BLEND);
}

void curobjSimple(float angle, const float color[4], float width) { ridgePass(angle, color, width, 1); }

// Why the object pass can go: drawObjectWithSilhouettes has just drawn the
// same triangles under the same transform, culling and front-face fill,
// with depth writes on, and then only lowered the depth buffer (its fins,
// GL_LEQUAL). Each pixel's depth is therefore at most that of every
// fragment of the object, and the object pass, tested GL_LESS (left by
// restoreFillState) with the stencil test off, fails everywhere: no colour,
// depth or stencil changes. That holds only if both drawings give the very
// same fragments, which the vertex arrays do (the same batches of the same
// vertices); immediate mode, where something is clipped, can move a vertex
// by a unit in the last place from one drawing to the next (render/sender.h),
// and there the pass stays.
void curobjSimpleOverObject(float angle, const float color[4], float width) {
    ridgePass(angle, color, width, !sendsFromArrays(&models[viewer.currentModel], 0.0f));
}

void drawValleyFins(float scale) {
    glDisable(GL_BLEND);
    const Viewpoint vp = computeViewpoint();
    glDepthFunc(GL_LEQUAL);
    glColor3f(1.0f, 0.0f, 1.0f);
    float a, b;
    valleyFinCoefficients(viewer.sharpThreshold, scale, viewer.lineWidthPx > 0.0f ? 1.0f : viewer.lineWidth, &a, &b);
    // In front of the surface.
    glPolygonOffset(-FIN_TIE_SLOPE, -FIN_TIE_UNITS);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    sendEdgeFins(vp, a, b);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
    // Blending stays off.
}
