// passes.h - the per-triangle passes and the display modes built on them alone.
//
// Sections:
//   viewpoint      the eye in the current model's coordinates
//   plain passes   drawMesh, drawFrontFaces, restoreFillState
//   silhouettes    enlarged back faces, charcoal shading
//   edge fins      ridge fins (curobjSimple) and valley fins
//   mode bodies    display modes 0 to 3
//
// Every pass reads models[viewer.currentModel] and the settings of
// ViewerState, sends its geometry in immediate mode and keeps nothing
// between frames. Pitfall: a pass that computes a viewpoint must be called
// with the whole transform of the copy it draws on the modelview stack.
#pragma once

#include "core/vecmath.h"

// --- viewpoint ---
extern Mat4 objectFromEye;  // rigid inverse of the modelview matrix
extern Vec3 viewpoint;      // eyeOrigin in object space
void computeViewpoint();

// --- plain passes ---
void drawMesh();        // every triangle, as stored; sets no colour or state
void drawMeshTriangles();  // drawMesh without its blend toggles
void drawFrontFaces();  // triangles facing the viewpoint, culling or not
void restoreFillState();  // depth LESS, cull BACK, front FILL, depth writes on

// --- silhouettes ---
void drawSilhouetteFins();
void drawObjectWithSilhouettes();

// --- edge fins ---
void curobjSimple(float angle, const float color[4], float width);  // colour and kind tag
void drawValleyFins(float scale);

// --- mode bodies ---
void displayMode0();  // "Object (second layer)"
void displayMode1();  // "Object (first layer)"
void displayMode2();  // "Object as wireframe"
void displayMode3();  // "Object as wirefilled"
