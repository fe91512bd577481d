// projection.cpp - see projection.h.
#include "core/projection.h"

#include "core/viewer_state.h"

// Derives projection numbers from the shared viewer state on each call, so a resize or a changed
// offset shows at the next call.
int drawingWidth() { return viewer.windowWidth > 0 ? viewer.windowWidth : 1; }
int drawingHeight() { return viewer.windowHeight > 0 ? viewer.windowHeight : 1; }

double perspectiveAspect() { return (double)drawingWidth() / (double)drawingHeight(); }

float depthShift(double near) {
    // 1.0 exactly for near plane 1.
    const double scale = near * (PERSPECTIVE_FAR - 1.0) / (PERSPECTIVE_FAR - near);
    // With offsetUnits 0.1 and near 2, scale is 2 * 1999 / 1998, about 2.001, giving a shift of
    // about 0.00002.
    return (float)(viewer.offsetUnits * 0.0001 * scale);
}
