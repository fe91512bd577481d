// passes.h - the per-triangle passes and the display modes built on them alone.
//
// Sections:
//   plain passes   drawMesh, drawFrontFaces, restoreFillState
//   silhouettes    enlarged back faces, charcoal shading
//   edge fins      ridge fins (curobjSimple) and valley fins
//   mode bodies    display modes 0 to 3
//
// Every pass reads models[viewer.currentModel] and the settings of
// ViewerState, sends its geometry in immediate mode and keeps nothing
// between frames. Pitfall: a pass that needs the eye (front faces,
// silhouettes, edge fins) takes it from the modelview matrix when it
// starts (render/viewpoint.h), so it must be called with the whole
// transform of the copy it draws on the modelview stack.
#pragma once

#include "render/viewpoint.h"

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
// curobjSimple right after drawObjectWithSilhouettes under the same
// transform: leaves out the object pass where it provably changes nothing.
void curobjSimpleOverObject(float angle, const float color[4], float width);
void drawValleyFins(float scale);
// The margin that pushes a fin behind the face it starts from, where the
// depths tie next to its edge (glPolygonOffset factor and units): the ridge
// and valley fins' and the rim fins' alike; render/edge_fins.cpp says why.
constexpr float FIN_TIE_SLOPE = 1.0f / 128.0f;
constexpr float FIN_TIE_UNITS = 2.0f;
// One GL_QUADS block of a triangle's three fins (one batch of them with the
// vertex-array sender).
void sendQuadBlock(const Vec3 quads[12]);

// --- mode bodies ---
void displayMode0();  // "Object (second layer)"
void displayMode1();  // "Object (first layer)"
void displayMode2();  // "Object as wireframe"
void displayMode3();  // "Object as wirefilled"
