// projection.h - the three projection set-ups (45 degrees, far plane 2000).
//
// They sit beside ViewerState at the bottom of the build so that the
// compositions can call them; they read only the window size.
#pragma once

// Multiplies the current matrix by the perspective, then selects
// GL_MODELVIEW. Loads no identity, so a translation can come first.
void applyPerspective(double near);
void resetProjection(double near);
// Pushes every vertex's normalised device depth by dz (farther for dz > 0)
// while its screen position stays.
void resetShiftedProjection(float dz);

// The drawing area's width and height for divisions: a minimised window
// reports 0, which would make the aspect ratio and the drag scale infinite.
int drawingWidth();
int drawingHeight();
