// basic_passes.cpp - the mesh as stored, its front faces, and modes 1 to 3.
#include <GL/gl.h>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "render/passes.h"

static void sendTriangle(const Model* model, const ModelTriangle* tri) {
    glVertex3fv(&model->vertices[tri->vertexA].x);
    glVertex3fv(&model->vertices[tri->vertexB].x);
    glVertex3fv(&model->vertices[tri->vertexC].x);
}

void drawMeshTriangles() {
    const Model* model = &models[viewer.currentModel];
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < model->triangleCount; t++) sendTriangle(model, &model->triangles[t]);
    glEnd();
}

void drawMesh() {
    glDisable(GL_BLEND);
    drawMeshTriangles();
    glEnable(GL_BLEND);
}

void drawFrontFaces() {
    const Model* model = &models[viewer.currentModel];
    glDisable(GL_BLEND);
    const Viewpoint vp = computeViewpoint();
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < model->triangleCount; t++) {
        const ModelTriangle* tri = &model->triangles[t];
        if (isFrontFacing(tri, &vp.eye)) sendTriangle(model, tri);
    }
    glEnd();
    glEnable(GL_BLEND);
}

void restoreFillState() {
    glDepthFunc(GL_LESS);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDepthMask(GL_TRUE);
}

void displayMode1() {
    glColor4fv(palette.mesh);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    drawMesh();
}

void displayMode2() {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor4fv(palette.wire);
    glLineWidth(1.0f);
    drawMesh();
    restoreFillState();  // front faces only: back faces stay GL_LINE
}

void displayMode3() {
    glEnable(GL_CULL_FACE);
    glColor4fv(palette.wirefill);
    glCullFace(GL_FRONT);
    glPolygonMode(GL_BACK, GL_FILL);
    drawMesh();  // the back faces, filled: they hide the edges behind
    glColor4fv(palette.wire);
    glCullFace(GL_BACK);
    glLineWidth(1.0f);
    glPolygonMode(GL_FRONT, GL_LINE);
    drawMesh();  // the front faces, as edges
    restoreFillState();
}
