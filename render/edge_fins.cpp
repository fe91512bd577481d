// edge_fins.cpp - ridge fins behind each front face, valley fins in front.
#include <GL/gl.h>

#include "app/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "render/passes.h"

// One GL_QUADS block per front-facing triangle.
static void sendEdgeFins(float a, float b) {
    const Model* model = &models[viewer.currentModel];
    Vec3 quads[12];
    for (int t = 0; t < model->triangleCount; t++) {
        if (!computeEdgeFins(model, &model->triangles[t], &viewpoint, a, b, quads)) continue;
        glBegin(GL_QUADS);
        for (int i = 0; i < 12; i++) glVertex3fv(&quads[i].x);
        glEnd();
    }
}

void curobjSimple(float angle, const float color[3], float width) {
    glDisable(GL_BLEND);
    computeViewpoint();
    // The object: no facing test, the caller's culling decides.
    glColor4fv(palette.object);
    drawMeshTriangles();
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
    glColor4fv(color);
    float a, b;
    ridgeFinCoefficients(angle, width, &a, &b);
    sendEdgeFins(a, b);
    glEnable(GL_BLEND);
}

void drawValleyFins(float scale) {
    glDisable(GL_BLEND);
    computeViewpoint();
    glDepthFunc(GL_LEQUAL);
    glColor3f(1.0f, 0.0f, 1.0f);
    float a, b;
    valleyFinCoefficients(viewer.sharpThreshold, scale, viewer.lineWidth, &a, &b);
    sendEdgeFins(a, b);
    // Blending stays off.
}
