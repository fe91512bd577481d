// basic_passes.cpp - the mesh as stored, its front faces, and modes 1 to 3.
#include <GL/gl.h>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "render/fin_geometry.h"
#include "render/passes.h"
#include "render/sender.h"

// Sends the current model's triangles to OpenGL and sets the state for filled, wire and
// hidden-line pictures. drawMeshTriangles leaves the state to its caller, while drawMesh and
// drawFrontFaces turn blending off and then on again, whatever it was before. The modes that draw
// lines end by calling restoreFillState.
static void sendTriangle(const Model* model, const ModelTriangle* tri) {
    sendVertex(&model->vertices[tri->vertexA]);
    sendVertex(&model->vertices[tri->vertexB]);
    sendVertex(&model->vertices[tri->vertexC]);
}

void drawMeshTriangles() {
    const Model* model = &models[viewer.currentModel];
    // The margin is zero because only the model's own vertices are sent; fins need a larger one.
    sendWithin(model, 0.0f);
    sendBegin(GL_TRIANGLES);
    for (int t = 0; t < model->triangleCount; t++) sendTriangle(model, &model->triangles[t]);
    sendEnd();
    sendFlush();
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
    sendWithin(model, 0.0f);
    sendBegin(GL_TRIANGLES);
    for (int t = 0; t < model->triangleCount; t++) {
        const ModelTriangle* tri = &model->triangles[t];
        // Tested against the eye here, so the choice does not depend on OpenGL's culling.
        if (isFrontFacing(tri, &vp.eye)) sendTriangle(model, tri);
    }
    sendEnd();
    sendFlush();
    glEnable(GL_BLEND);
}

// Sets fixed values, not saved ones. curobjSimpleOverObject relies on the GL_LESS left here.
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
    // Set explicitly, since mode 2 leaves back faces as lines.
    glPolygonMode(GL_BACK, GL_FILL);
    drawMesh();  // the back faces, filled: they hide the edges behind
    glColor4fv(palette.wire);
    glCullFace(GL_BACK);
    glLineWidth(1.0f);
    glPolygonMode(GL_FRONT, GL_LINE);
    drawMesh();  // the front faces, as edges
    restoreFillState();
}
