// projection.cpp - see projection.h.
#include "render/projection.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "core/viewer_state.h"

namespace {

constexpr double DEGREES = 3.14159265358979323846 / 180.0;

// The default view's turn (rotY 90, then rotX -90): the model's +z up on
// the screen, its -x side towards the viewer. The camera turns from it.
constexpr float UPRIGHT_Y = 90.0f, UPRIGHT_X = -90.0f;

// --- the matrices in double, as GL builds them (column-major) ---

void identity(double m[16]) {
    for (int k = 0; k < 16; k++) m[k] = k % 5 == 0 ? 1.0 : 0.0;
}

// m = m * b
void multiply(double m[16], const double b[16]) {
    double r[16];
    for (int c = 0; c < 4; c++)
        for (int row = 0; row < 4; row++) {
            double sum = 0;
            for (int k = 0; k < 4; k++) sum += m[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    for (int k = 0; k < 16; k++) m[k] = r[k];
}

void translate(double m[16], double x, double y, double z) {
    double t[16];
    identity(t);
    t[12] = x;
    t[13] = y;
    t[14] = z;
    multiply(m, t);
}

// glRotate's matrix about a unit axis.
void rotate(double m[16], double degrees, double x, double y, double z) {
    const double c = std::cos(degrees * DEGREES), s = std::sin(degrees * DEGREES), d = 1 - c;
    const double r[16] = {x * x * d + c,     y * x * d + z * s, x * z * d - y * s, 0,
                          x * y * d - z * s, y * y * d + c,     y * z * d + x * s, 0,
                          x * z * d + y * s, y * z * d - x * s, z * z * d + c,     0,
                          0,                 0,                 0,                 1};
    multiply(m, r);
}

}  // namespace

void applyPerspective(double near) {
    gluPerspective(PERSPECTIVE_FOVY, perspectiveAspect(), near, PERSPECTIVE_FAR);
    glMatrixMode(GL_MODELVIEW);
}

void resetProjection(double near) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    applyPerspective(near);
}

void resetShiftedProjection(float dz, double near) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, dz);
    applyPerspective(near);
}

double cameraDistance() {
    if (!viewer.cameraFit) return VIEW_DISTANCE;
    const double vertical = PERSPECTIVE_FOVY / 2 * DEGREES;
    const double horizontal = std::atan(std::tan(vertical) * perspectiveAspect());
    return FIT_RADIUS / std::sin(std::fmin(vertical, horizontal));
}

float recipeDepthShift(double near) {
    const float shift = depthShift(near);
    if (!(viewer.lineWidthPx > 0.0f)) return shift;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[3] <= 0) return shift;
    const double widthInHeights = (double)viewer.lineWidthPx / viewport[3];
    return (float)(shift * (widthInHeights / PIXEL_SHIFT_REFERENCE));
}

void applyViewTransform() {
    glTranslatef(viewer.panX, viewer.panY, viewer.panZ);
    if (!viewer.camera) {
        glRotatef(viewer.rotY, 0.0f, 1.0f, 0.0f);
        glRotatef(viewer.rotX, 1.0f, 0.0f, 0.0f);
        return;
    }
    // Farther than the base view by the fit (nothing without it); then the
    // elevation about the screen's horizontal, which keeps the up axis in
    // the vertical plane of the screen, after the azimuth about that axis.
    if (viewer.cameraFit) glTranslatef(0.0f, 0.0f, (float)(VIEW_DISTANCE - cameraDistance()));
    glRotatef(viewer.elevation, 1.0f, 0.0f, 0.0f);
    glRotatef(UPRIGHT_Y, 0.0f, 1.0f, 0.0f);
    glRotatef(UPRIGHT_X, 1.0f, 0.0f, 0.0f);
    glRotatef(-viewer.azimuth, 0.0f, 0.0f, 1.0f);
}

void viewMatrix(double out[16]) {
    identity(out);
    translate(out, 0, 0, -VIEW_DISTANCE);
    translate(out, viewer.panX, viewer.panY, viewer.panZ);
    if (!viewer.camera) {
        rotate(out, viewer.rotY, 0, 1, 0);
        rotate(out, viewer.rotX, 1, 0, 0);
        return;
    }
    if (viewer.cameraFit) translate(out, 0, 0, (float)(VIEW_DISTANCE - cameraDistance()));
    rotate(out, viewer.elevation, 1, 0, 0);
    rotate(out, UPRIGHT_Y, 0, 1, 0);
    rotate(out, UPRIGHT_X, 1, 0, 0);
    rotate(out, -viewer.azimuth, 0, 0, 1);
}

void projectionMatrix(double near, double out[16]) {
    // gluPerspective's matrix.
    const double f = 1.0 / std::tan(PERSPECTIVE_FOVY / 2 * DEGREES), far = PERSPECTIVE_FAR;
    for (int k = 0; k < 16; k++) out[k] = 0;
    out[0] = f / perspectiveAspect();
    out[5] = f;
    out[10] = (far + near) / (near - far);
    out[11] = -1;
    out[14] = 2 * far * near / (near - far);
}
