// valleys.cpp - valleys (and self-intersections) by stencil counting.
//
// Per pixel: start at s, count up the valley-fin fragments in front of the
// visible surface, count down those in front of the surface pushed back by
// delta (and, for intersections, the front faces nearer than it). A count
// of 0 marks a fin that dips just behind the surface; paint it.
#include <GL/gl.h>

#include "render/projection.h"
#include "core/viewer_state.h"
#include "compose/compositions.h"
#include "render/passes.h"

// The recipe counts with the near plane at 10, as the ridge mode draws, and
// the depth shift scaled to match, so the pushed-back surface is the same
// surface in eye space as under near plane 1. The reason is depth
// precision: at the default distance one step of a 24-bit depth buffer is
// 0.015 object units with near plane 1 and a tenth of that with near plane
// 10. A default valley fin (0.7 units, under a pixel on screen) dips only a
// few such steps behind the face next to it close to the fold, where the
// band's one-pixel-thin run depends on every fragment; the fins' tie margin
// (render/edge_fins.cpp) must exceed the rounding, and with near plane 1
// that margin takes these fragments away and leaves a row of dashes.
// Geometry nearer than 10 units to the eye is not drawn, as in mode 7.
static const double COUNT_NEAR = 10.0;

// With widths in pixels the silhouette and ridge fins reach far aside on
// nearly edge-on faces (up to PIXEL_OFFSET_CAP widths), and their depths,
// left in the buffer, would hide valley fins that the pushed-back surface
// then counts down: a painted band under every such fin, on the grazing
// walls of holes most of all. The count therefore starts from the front
// faces' depth alone, as it does without the ridges.
static void depthOfFrontFacesAlone() {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    drawFrontFaces();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

static void valleyRecipe(int intersections) {
    const float delta = recipeDepthShift(COUNT_NEAR);

    // Object
    glStencilFunc(GL_ALWAYS, 1, 1);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glColor4fv(palette.object);
    // The counting assumes back faces culled; mode 0 leaves GL_FRONT.
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    resetProjection(COUNT_NEAR);
    if (viewer.withRidges) {
        if (intersections) {
            drawRidges();
        } else {
            drawObjectWithSilhouettes();
            drawRidgesOverObject();
        }
    } else {
        drawFrontFaces();
    }
    if (viewer.lineWidthPx > 0.0f) depthOfFrontFacesAlone();

    // Count up: valley fins in front of the visible surface
    glDisable(GL_CULL_FACE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glClearStencil(intersections ? 2 : 1);  // stays the clear value of the next frames
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 255);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    drawValleyFins(1.0f);
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);

    // Surface pushed back
    glClear(GL_DEPTH_BUFFER_BIT);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    resetShiftedProjection(+delta, COUNT_NEAR);
    drawFrontFaces();
    resetProjection(COUNT_NEAR);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LESS);

    // Count down: valley fins (and near front faces) in front of it
    glStencilFunc(GL_ALWAYS, 1, 255);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    if (intersections) drawFrontFaces();
    drawValleyFins(1.0f);
    glDisable(GL_CULL_FACE);

    // Paint
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilFunc(GL_EQUAL, 0, 255);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glEnable(GL_CULL_FACE);
    if (intersections)
        glColor4fv(palette.crossing);
    else
        glColor4fv(palette.valley);
    drawFrontFaces();
    glDisable(GL_CULL_FACE);

    // Clean up
    glClear(GL_STENCIL_BUFFER_BIT);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    glDepthFunc(GL_LEQUAL);
    resetProjection(1.0);  // what the modes without a projection of their own inherit
}

void drawValleys() { valleyRecipe(0); }
void drawValleysAndIntersections() { valleyRecipe(1); }

void displayMode8() { drawValleys(); }

void displayMode10() {
    viewer.withRidges = 1;
    drawValleys();
    viewer.withRidges = 0;  // the user's key-m setting is not restored
}

void displayMode12() { drawValleysAndIntersections(); }
