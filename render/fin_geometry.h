// fin_geometry.h - the extra geometry of one triangle, without any GL call.
//
// Each function is a pure function of the triangle, the viewpoint and the
// settings it is given, so the passes, the tests and the benchmark share
// exactly the same arithmetic. The passes only send what these compute.
#pragma once

#include "mesh/model_store.h"
#include "render/viewpoint.h"

// Facing test of the plain passes: (viewpoint - centroid) . normal > 0.
// Exactly 0 (edge-on, or a zero normal) is not front-facing.
int isFrontFacing(const ModelTriangle* tri, const Vec3* viewpoint);

// One silhouette fin: the triangle enlarged in its own plane, as six
// triangles that share the centroid.
struct SilhouetteFin {
    float shade;      // grey set as the colour (0 = black outside charcoal style)
    float threshold;  // the backfaceThreshold in force for this triangle
    int hasFin;       // 1 when the 18 vertices below are to be sent
    Vec3 vertices[18];
};

// lightInObject: lightDirection carried into object space (not normalised).
void computeSilhouetteFin(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                          const Vec3* lightInObject, float scaleT, int charcoalMode,
                          SilhouetteFin* fin);

// The three edge fins (ridge or valley) of a front-facing triangle, as the
// twelve vertices of three quads; each side is F_k = a*N + b*S_k.
// Returns 0, and writes nothing, when the triangle does not face the
// viewpoint strictly.
int computeEdgeFins(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, float a,
                    float b, Vec3 quads[12]);

// The same for triangles first to first + count - 1 (count at most
// FIN_BATCH), as the passes call them: faster than one call per triangle,
// as they overlap the arithmetic of several. computeSilhouetteFins fills
// fins[i] for every triangle; computeEdgeFinsRange returns how many of them
// get edge fins and fills quads[0..] with theirs, in triangle order.
constexpr int FIN_BATCH = 16;
void computeSilhouetteFins(const Model* model, int first, int count, const Vec3* viewpoint,
                           const Vec3* lightInObject, float scaleT, int charcoalMode, SilhouetteFin fins[]);
int computeEdgeFinsRange(const Model* model, int first, int count, const Vec3* viewpoint, float a, float b,
                         Vec3 quads[][12]);

// Where the CPU has AVX2, the two functions above compute a triangle's three
// edges in the lanes of vector registers (finGeometryLanes() says 1); they
// give the very bits of the scalar form below, which every other CPU runs
// and the tests compare them with.
int finGeometryLanes();
void computeSilhouetteFinScalar(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                const Vec3* lightInObject, float scaleT, int charcoalMode, SilhouetteFin* fin);
int computeEdgeFinsScalar(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, float a, float b,
                          Vec3 quads[12]);

// --- widths in screen pixels (viewer.lineWidthPx above 0) ---
// The same fins, sized on screen from the triangle, the viewpoint and `w`
// alone. A silhouette fin's edges land w->pixels beyond the triangle's
// edges, measured square to each edge on screen (its distance from the
// plane through the eye and the edge, as the projection shows it), at both
// ends of the edge; an edge fin leans along a*N + b*S_k (only the direction
// counts) and reaches w->pixels / 2 on screen, so that the two fins of a
// crease make one band of w->pixels. An edge seen nearly along its own
// plane would need an offset without bound: every offset is capped at
// PIXEL_OFFSET_CAP times the width's length at its depth.
constexpr float PIXEL_OFFSET_CAP = 16.0f;
// How deep a rim fin reaches, in widths at its depth: a front face beyond
// its edge hides it unless seen within atan(1 / RIM_FIN_DEPTH) of edge-on
// (under a degree). The grazing walls of holes have runs of faces within
// two degrees of it, where a shallower fin drew bands along the wall.
constexpr float RIM_FIN_DEPTH = 64.0f;
void computeSilhouetteFinPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                const Vec3* lightInObject, const ScreenWidth* w, int charcoalMode,
                                SilhouetteFin* fin);
// The caps of a pixel-width silhouette fin: each moved edge of `fin` (as
// computeSilhouetteFinPixels left it) carried on along its own direction by
// w->pixels / 2 on screen at both ends, as two triangles from the edge's
// line to the moved one. Where a contour ends in a cusp or runs into
// another curve, the band of one face alone stops short of the curve's end
// by up to half its width; the caps close that. Returns how many vertices
// it wrote (0 for no fin).
constexpr int SILHOUETTE_CAP_VERTICES = 36;
int computeSilhouetteCapsPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                const ScreenWidth* w, const SilhouetteFin* fin, Vec3 caps[SILHOUETTE_CAP_VERTICES]);
// A back face seen nearly edge-on moves its edges in its own plane almost
// along the line of sight, and the cap holds the move to a fraction of the
// width: a pale run along the contour. Its normal (away from the eye) is
// what the screen then shows square to the contour; each edge that the
// normal crosses beyond, faster than the face's plane does, also gets a
// band from the edge to the edge moved along the normal w->pixels beyond
// its screen line (two triangles). Returns how many vertices it wrote.
constexpr int SILHOUETTE_EDGE_ON_VERTICES = 18;
int computeSilhouetteEdgeOnPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                  const ScreenWidth* w, const SilhouetteFin* fin,
                                  Vec3 bands[SILHOUETTE_EDGE_ON_VERTICES]);
int computeEdgeFinsPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, const ScreenWidth* w,
                          float a, float b, Vec3 quads[12]);

// The rim fins of a front-facing triangle (0 and nothing written for one
// that is not): a quad on each edge that leaves it nearly along the line
// of sight, away from the eye, RIM_FIN_DEPTH widths deep, and reaches
// w->pixels beyond the edge on screen. Any front face beyond the edge that
// is not within a degree of edge-on lies in front of it and hides it;
// so it shows where nothing continues the surface there: along an open
// border, however the surface recedes, and at a contour.
int computeRimFinsPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, const ScreenWidth* w,
                         Vec3 quads[12]);

// Fin coefficients, evaluated once per pass in double precision.
void ridgeFinCoefficients(float angle, float width, float* a, float* b);
void valleyFinCoefficients(float angle, float scale, float lineWidth, float* a, float* b);
