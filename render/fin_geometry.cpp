// fin_geometry.cpp - per-triangle arithmetic of the silhouette and edge fins.
//
// Sections: the facing sign, the scalar functions (the reference), the same
// arithmetic with a triangle's three edges in the lanes of AVX vectors,
// choosing between them.
//
// Pitfall: every float here must be the very bits of the scalar form, which
// the viewer's immediate mode draws. The lanes do the same IEEE operations
// (add, sub, mul, div, sqrt, each correctly rounded in a lane as in a
// scalar register) in the same order and round to float where the scalar
// form does. Nothing may be fused or reassociated: the file is built with
// -ffp-contract=off, and the AVX functions' target has no FMA.
#include "render/fin_geometry.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FIN_LANES 1
#else
#define FIN_LANES 0
#endif

// The sign of the fin passes' facing value, normalise(V) . N, taken from
// the raw view vector V when it is certain, which saves the square root
// and the three divisions of the normalisation for all but nearly edge-on
// triangles. Normalising changes each component by less than 2^-23 of
// itself (one rounding to float; the double steps add far less) or, for a
// component below the smallest normal float, by less than 2^-149; so a raw
// dot product larger than a millionth of the sum of its terms' magnitudes,
// and not tiny against |V|, has the sign that the normalised one has, and
// the normalised one cannot round to zero. Returns 1 for surely positive,
// -1 for surely negative, 0 when only the full computation can tell.
static int certainFacingSign(const Vec3* view, const Vec3* n) {
    const double x = (double)view->x * n->x, y = (double)view->y * n->y, z = (double)view->z * n->z;
    const double dot = x + y + z;
    const double terms = std::fabs(x) + std::fabs(y) + std::fabs(z);
    const double reach = std::fabs((double)view->x) + std::fabs((double)view->y) + std::fabs((double)view->z);
    // Written so that NaN, a zero normal and V = 0 all fall to "cannot tell".
    if (!(std::fabs(dot) > 1e-6 * terms && std::fabs(dot) > 1e-30 * reach)) return 0;
    return dot > 0.0 ? 1 : -1;
}

// --- the scalar functions ---

int isFrontFacing(const ModelTriangle* tri, const Vec3* viewpoint) {
    Vec3 view;
    vecSub(viewpoint, &tri->centroid, &view);
    return vecDot(&view, &tri->normal) > 0.0f;
}

// The part of a silhouette fin both forms share, in two steps. The first
// sets the shade and the threshold and returns 0 (no fin) for a face that
// surely faces the eye outside charcoal style; otherwise 1, with the view
// vector. The second normalises it and decides; with a fin (returns 1) it
// leaves the normalised view vector and the edges' scale s.
static inline int silhouetteCandidate(const ModelTriangle* tri, const Vec3* viewpoint, const Vec3* lightInObject,
                                      int charcoalMode, SilhouetteFin* fin, Vec3* view) {
    const Vec3* n = &tri->normal;
    if (charcoalMode == 0) {
        fin->shade = 0.0f;
        fin->threshold = 0.0f;
    } else {
        const float light = vecDot(lightInObject, n);
        fin->shade = (float)((light + 1.0) / 3.0);
        fin->threshold = 0.2f;
    }
    vecSub(viewpoint, &tri->centroid, view);
    // Outside charcoal style only back faces get fins, and a face that
    // surely faces the eye needs neither the distance nor the normalised view.
    if (charcoalMode == 0 && certainFacingSign(view, n) > 0) {
        fin->hasFin = 0;
        return 0;
    }
    return 1;
}

// Sets hasFin from the facing value f of the normalised view.
static inline int silhouetteDecides(float f, float distance, float scaleT, SilhouetteFin* fin, float* sOut) {
    // Written as "not less than" so that a NaN facing value gets no fin.
    if (!(f < fin->threshold)) {
        fin->hasFin = 0;
        return 0;
    }
    fin->hasFin = 1;
    const float a = f >= 0.0f ? f : -f;
    *sOut = (float)((distance / 10.0) / (a + 0.3) * scaleT);
    return 1;
}

static inline int silhouetteFacing(const ModelTriangle* tri, const Vec3* viewpoint, const Vec3* lightInObject,
                                   float scaleT, int charcoalMode, SilhouetteFin* fin, Vec3* view, float* sOut) {
    if (!silhouetteCandidate(tri, viewpoint, lightInObject, charcoalMode, fin, view)) return 0;
    const float distance = vecLength(view);
    vecNormalize(view);
    return silhouetteDecides(vecDot(view, &tri->normal), distance, scaleT, fin, sOut);
}

void computeSilhouetteFinScalar(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                const Vec3* lightInObject, float scaleT, int charcoalMode, SilhouetteFin* fin) {
    Vec3 view;
    float s;
    if (!silhouetteFacing(tri, viewpoint, lightInObject, scaleT, charcoalMode, fin, &view, &s)) return;
    const Vec3* n = &tri->normal;
    const Vec3* g = &tri->centroid;
    const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                        &model->vertices[tri->vertexC]};
    Vec3 dir[3], out[3];
    for (int k = 0; k < 3; k++) {
        vecSub(p[(k + 1) % 3], p[k], &dir[k]);
        vecNormalize(&dir[k]);
        vecCross(&dir[k], n, &out[k]);
        vecNormalize(&out[k]);
    }
    Vec3 a3[3], b3[3];
    for (int k = 0; k < 3; k++) {
        const float t = std::fabs(vecDot(&view, &dir[k]));
        const double square = 1.0 - (double)t * t;
        // Rounding can make this a hair below zero for an edge pointing at
        // the eye: that edge does not move, and no NaN reaches GL.
        const float sigma = square > 0.0 ? (float)std::sqrt(square) : 0.0f;
        Vec3 delta;
        vecScale(&out[k], (float)((double)s * sigma), &delta);
        vecAdd(p[k], &delta, &a3[k]);
        vecAdd(p[(k + 1) % 3], &delta, &b3[k]);
    }
    Vec3* v = fin->vertices;
    for (int k = 0; k < 3; k++) {  // the moved edges
        *v++ = a3[k];
        *v++ = b3[k];
        *v++ = *g;
    }
    for (int k = 0; k < 3; k++) {  // the corners at P1, P2, P0
        *v++ = b3[k];
        *v++ = a3[(k + 1) % 3];
        *v++ = *g;
    }
}

// 1 when the triangle faces the viewpoint strictly (the edge fins' test).
static inline int edgeFacing(const ModelTriangle* tri, const Vec3* viewpoint) {
    const Vec3* n = &tri->normal;
    Vec3 view;
    vecSub(viewpoint, &tri->centroid, &view);
    int facing = certainFacingSign(&view, n);
    if (facing == 0) {  // nearly edge-on: the normalised value decides
        vecNormalize(&view);
        facing = vecDot(&view, n) > 0.0f ? 1 : -1;
    }
    return facing > 0;
}

int computeEdgeFinsScalar(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, float a, float b,
                          Vec3 quads[12]) {
    if (!edgeFacing(tri, viewpoint)) return 0;
    const Vec3* n = &tri->normal;

    const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                        &model->vertices[tri->vertexC]};
    Vec3 along;
    vecScale(n, a, &along);
    for (int k = 0; k < 3; k++) {
        const Vec3* start = p[k];
        const Vec3* end = p[(k + 1) % 3];
        Vec3 dir, side, outward, offset;
        vecSub(end, start, &dir);
        vecNormalize(&dir);
        vecCross(&dir, n, &side);
        vecNormalize(&side);
        vecScale(&side, b, &outward);
        vecAdd(&along, &outward, &offset);
        Vec3* q = &quads[4 * k];
        q[0] = *start;
        vecAdd(start, &offset, &q[1]);
        vecAdd(end, &offset, &q[2]);
        q[3] = *end;
    }
    return 1;
}

// --- widths in screen pixels ---
//
// A point X projects at k (X . m) / ((X . forward) |m x forward|) pixels
// from the screen line of an edge, X taken from the eye, m the unit normal
// of the plane through the eye and the edge, k the projection's pixels per
// unit of x / depth. For X = P + t u, P on the edge, that is linear in t
// once solved for the distance wanted. Written in plain scalar form: the
// pictures with this width have no earlier bits to keep.

// The unit normal of the plane through the eye and the edge p0 p1, turned
// away from `inside` (the centroid): positive on the side the fins go.
static void edgePlaneNormal(const Vec3* eye, const Vec3* p0, const Vec3* p1, const Vec3* inside, Vec3* m) {
    Vec3 r0, r1, g;
    vecSub(p0, eye, &r0);
    vecSub(p1, eye, &r1);
    vecCross(&r0, &r1, m);
    vecNormalize(m);
    vecSub(inside, eye, &g);
    if (vecDot(&g, m) > 0.0f) vecScale(m, -1.0f, m);
}

// What pixelShift needs of an edge's screen line that is the same at both
// of its ends: m's part along the viewing direction, m within the image
// plane (square to the line on screen) and the length of that part.
struct EdgeLine {
    const Vec3* m;
    float across;
    Vec3 perpendicular;
    double q;
};

static EdgeLine edgeLineOf(const Vec3* m, const ScreenWidth* w) {
    EdgeLine line;
    line.m = m;
    line.across = vecDot(m, &w->forward);
    vecScale(&w->forward, line.across, &line.perpendicular);
    vecSub(m, &line.perpendicular, &line.perpendicular);  // m within the image plane: square to the line
    const double square = 1.0 - (double)line.across * line.across;
    line.q = square > 0.0 ? std::sqrt(square) : 0.0;
    return line;
}

// Where an edge point p moves so that it lands `pixels` from its edge's
// screen line (the plane of normal m), square to that line on screen: the
// move goes along u turned towards the edge direction `dir` (so it stays in
// the plane of u and the edge) until it lies in the plane through the eye,
// p and the screen's perpendicular to the line. Without that turn a face
// seen nearly edge-on would slide its corner far along the line.
static void pixelShift(const Vec3* eye, const Vec3* p, const EdgeLine* line, const Vec3* u, const Vec3* dir,
                       const ScreenWidth* w, double pixels, Vec3* moved) {
    *moved = *p;
    Vec3 r;
    vecSub(p, eye, &r);
    const double depth = vecDot(&r, &w->forward);
    if (!(depth > 0.0) || !(pixels > 0.0)) return;  // behind the eye: clipped anyway
    Vec3 sigma, along;
    vecCross(&r, &line->perpendicular, &sigma);
    const double su = vecDot(u, &sigma), sd = vecDot(dir, &sigma);
    Vec3 v = *u;
    // sd is 0 only for an edge pointing at the eye, which shows no line.
    if (std::fabs(sd) > 1e-6 * std::fabs(su)) {
        vecScale(dir, (float)(-su / sd), &along);
        vecAdd(&v, &along, &v);
        vecNormalize(&v);
    }
    const double q = line->q;
    const double k = w->pixelsPerUnit;
    // A direction towards the inner side of the line (a fin leaning over
    // its own triangle) lands as far on that side: the same length with |v . m|.
    double denominator = k * std::fabs(vecDot(&v, line->m)) - pixels * q * vecDot(&v, &w->forward);
    // Nearly along the plane: at most the cap's length, which also keeps
    // the point in front of the eye.
    const double floor = k * q / PIXEL_OFFSET_CAP;
    if (!(denominator > floor)) denominator = floor;
    if (!(denominator > 0.0)) return;
    Vec3 delta;
    vecScale(&v, (float)(pixels * q * depth / denominator), &delta);
    vecAdd(p, &delta, moved);
}

// The frame of a back face's edge from start to end: its direction, the
// face's outward direction square to it in the face's plane, and the normal
// of the plane through the eye and the edge (pointing away from the inside g).
static inline void backEdgeFrame(const Vec3* viewpoint, const Vec3* start, const Vec3* end, const Vec3* n,
                                 const Vec3* g, Vec3* dir, Vec3* out, Vec3* m) {
    vecSub(end, start, dir);
    vecNormalize(dir);
    vecCross(dir, n, out);
    vecNormalize(out);
    edgePlaneNormal(viewpoint, start, end, g, m);
}

void computeSilhouetteFinPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                const Vec3* lightInObject, const ScreenWidth* w, int charcoalMode,
                                SilhouetteFin* fin) {
    Vec3 view;
    if (!silhouetteCandidate(tri, viewpoint, lightInObject, charcoalMode, fin, &view)) return;
    vecNormalize(&view);
    const float f = vecDot(&view, &tri->normal);
    if (!(f < fin->threshold)) {
        fin->hasFin = 0;
        return;
    }
    fin->hasFin = 1;
    const Vec3* n = &tri->normal;
    const Vec3* g = &tri->centroid;
    const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                        &model->vertices[tri->vertexC]};
    Vec3 a3[3], b3[3];
    for (int k = 0; k < 3; k++) {
        const Vec3* start = p[k];
        const Vec3* end = p[(k + 1) % 3];
        Vec3 dir, out, m;
        backEdgeFrame(viewpoint, start, end, n, g, &dir, &out, &m);
        const EdgeLine line = edgeLineOf(&m, w);
        pixelShift(viewpoint, start, &line, &out, &dir, w, w->pixels, &a3[k]);
        pixelShift(viewpoint, end, &line, &out, &dir, w, w->pixels, &b3[k]);
    }
    Vec3* v = fin->vertices;
    for (int k = 0; k < 3; k++) {  // the moved edges
        *v++ = a3[k];
        *v++ = b3[k];
        *v++ = *g;
    }
    for (int k = 0; k < 3; k++) {  // the corners at P1, P2, P0
        *v++ = b3[k];
        *v++ = a3[(k + 1) % 3];
        *v++ = *g;
    }
}

// How far along `dir` (unit length) a point p moves for `pixels` on screen,
// to first order: the image of p + t dir moves by t k |dir' depth - r' (dir . f)| / depth^2,
// where r = p - eye and ' drops the part along the viewing direction f.
// Capped like the sideways moves, for an edge that points nearly at the eye.
static double alongForPixels(const Vec3* eye, const Vec3* p, const Vec3* dir, const ScreenWidth* w, double pixels) {
    Vec3 r;
    vecSub(p, eye, &r);
    const double depth = vecDot(&r, &w->forward);
    if (!(depth > 0.0) || !(pixels > 0.0)) return 0.0;
    const double dz = vecDot(dir, &w->forward);
    const double rz = depth;
    double image[3];
    const double f[3] = {w->forward.x, w->forward.y, w->forward.z};
    const double d[3] = {dir->x, dir->y, dir->z}, q[3] = {r.x, r.y, r.z};
    double length = 0.0;
    for (int i = 0; i < 3; i++) {
        const double di = d[i] - dz * f[i], ri = q[i] - rz * f[i];
        image[i] = di * depth - ri * dz;
        length += image[i] * image[i];
    }
    const double k = w->pixelsPerUnit;
    const double most = PIXEL_OFFSET_CAP * pixels * depth / k;
    const double perUnit = k * std::sqrt(length) / (depth * depth);
    if (!(perUnit * most > pixels)) return most;
    return pixels / perUnit;
}

int computeSilhouetteCapsPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                const ScreenWidth* w, const SilhouetteFin* fin, Vec3 caps[SILHOUETTE_CAP_VERTICES]) {
    if (!fin->hasFin) return 0;
    const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                        &model->vertices[tri->vertexC]};
    const double half = (double)w->pixels / 2.0;
    Vec3* v = caps;
    for (int k = 0; k < 3; k++) {
        const Vec3* start = p[k];
        const Vec3* end = p[(k + 1) % 3];
        Vec3 dir;
        vecSub(end, start, &dir);
        vecNormalize(&dir);
        for (int i = 0; i < 2; i++) {
            // Edge k's end i and its corner moved aside (fin vertex 3k + i),
            // both carried on along the edge, away from the edge's middle.
            const Vec3* corner = i == 0 ? start : end;
            const Vec3* moved = &fin->vertices[3 * k + i];
            const double t = alongForPixels(viewpoint, corner, &dir, w, half);
            Vec3 step, cornerOut, movedOut;
            vecScale(&dir, (float)(i == 0 ? -t : t), &step);
            vecAdd(corner, &step, &cornerOut);
            vecAdd(moved, &step, &movedOut);
            // Wound as the fin's own triangles, for the passes that cull.
            const Vec3 cap[2][6] = {{movedOut, *moved, *corner, movedOut, *corner, cornerOut},
                                    {*moved, movedOut, *corner, *corner, movedOut, cornerOut}};
            for (int j = 0; j < 6; j++) *v++ = cap[i][j];
        }
    }
    return SILHOUETTE_CAP_VERTICES;
}

int computeSilhouetteEdgeOnPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                                  const ScreenWidth* w, const SilhouetteFin* fin,
                                  Vec3 bands[SILHOUETTE_EDGE_ON_VERTICES]) {
    if (!fin->hasFin) return 0;
    const Vec3* n = &tri->normal;
    const Vec3* g = &tri->centroid;
    const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                        &model->vertices[tri->vertexC]};
    Vec3* v = bands;
    for (int k = 0; k < 3; k++) {
        const Vec3* start = p[k];
        const Vec3* end = p[(k + 1) % 3];
        Vec3 dir, out, m;
        backEdgeFrame(viewpoint, start, end, n, g, &dir, &out, &m);
        // Only where the normal crosses the edge's screen line, beyond it,
        // faster than the face's own plane does.
        if (!(vecDot(n, &m) > vecDot(&out, &m))) continue;
        const EdgeLine line = edgeLineOf(&m, w);
        Vec3 movedStart, movedEnd;
        pixelShift(viewpoint, start, &line, n, &dir, w, w->pixels, &movedStart);
        pixelShift(viewpoint, end, &line, n, &dir, w, w->pixels, &movedEnd);
        // Wound as the fin's own triangles (moved edge, then a point inside).
        const Vec3 quad[6] = {movedStart, movedEnd, *start, movedEnd, *end, *start};
        for (int j = 0; j < 6; j++) *v++ = quad[j];
    }
    return (int)(v - bands);
}

int computeEdgeFinsPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, const ScreenWidth* w,
                          float a, float b, Vec3 quads[12]) {
    if (!edgeFacing(tri, viewpoint)) return 0;
    const Vec3* n = &tri->normal;
    const Vec3* g = &tri->centroid;
    const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                        &model->vertices[tri->vertexC]};
    Vec3 along;
    vecScale(n, a, &along);
    const double half = (double)w->pixels / 2.0;
    for (int k = 0; k < 3; k++) {
        const Vec3* start = p[k];
        const Vec3* end = p[(k + 1) % 3];
        Vec3 dir, side, u, m;
        vecSub(end, start, &dir);
        vecNormalize(&dir);
        vecCross(&dir, n, &side);
        vecNormalize(&side);
        vecScale(&side, b, &side);
        vecAdd(&along, &side, &u);
        vecNormalize(&u);
        edgePlaneNormal(viewpoint, start, end, g, &m);
        const EdgeLine line = edgeLineOf(&m, w);
        Vec3* q = &quads[4 * k];
        q[0] = *start;
        pixelShift(viewpoint, start, &line, &u, &dir, w, half, &q[1]);
        pixelShift(viewpoint, end, &line, &u, &dir, w, half, &q[2]);
        q[3] = *end;
    }
    return 1;
}

int computeRimFinsPixels(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, const ScreenWidth* w,
                         Vec3 quads[12]) {
    if (!edgeFacing(tri, viewpoint)) return 0;
    const Vec3* g = &tri->centroid;
    const Vec3* p[3] = {&model->vertices[tri->vertexA], &model->vertices[tri->vertexB],
                        &model->vertices[tri->vertexC]};
    for (int k = 0; k < 3; k++) {
        const Vec3* start = p[k];
        const Vec3* end = p[(k + 1) % 3];
        Vec3 dir, m;
        vecSub(end, start, &dir);
        vecNormalize(&dir);
        edgePlaneNormal(viewpoint, start, end, g, &m);
        const EdgeLine line = edgeLineOf(&m, w);
        Vec3* q = &quads[4 * k];
        q[0] = *start;
        q[3] = *end;
        for (int i = 0; i < 2; i++) {
            // The corner carried along its line of sight to the fin's depth
            // (it stays on the edge's screen line), then moved square to it.
            const Vec3* corner = i == 0 ? start : end;
            Vec3 r, deep;
            vecSub(corner, viewpoint, &r);
            const double depth = vecDot(&r, &w->forward);
            if (!(depth > 0.0)) {
                q[1 + i] = *corner;
                continue;
            }
            const double reach = RIM_FIN_DEPTH * (double)w->pixels / w->pixelsPerUnit;  // per unit of depth
            vecScale(&r, (float)(1.0 + reach), &deep);
            vecAdd(viewpoint, &deep, &deep);
            pixelShift(viewpoint, &deep, &line, &m, &dir, w, w->pixels, &q[1 + i]);
        }
    }
    return 1;
}

// --- the same arithmetic in AVX lanes ---
//
// The three edges of a triangle go into lanes 0 to 2 of 256-bit vectors of
// doubles (lane 3 repeats lane 0 and is never read): one vector division
// does the work of three scalar ones. Each expression below is the scalar
// form's, with the same operands in the same order, and toFloat() stands
// where the scalar form stores into a Vec3 or a float.

#if FIN_LANES
namespace {

typedef double Lanes __attribute__((vector_size(32)));
typedef long long LanesMask __attribute__((vector_size(32)));  // all bits set or none, per lane

#define FIN_AVX __attribute__((target("avx2")))

struct Vec3Lanes {
    Lanes x, y, z;
};

FIN_AVX inline Lanes toFloat(Lanes v) { return (Lanes)_mm256_cvtps_pd(_mm256_cvtpd_ps((__m256d)v)); }

FIN_AVX inline Lanes broadcast(double v) { return Lanes{v, v, v, v}; }

// The corners P0, P1, P2 from `first` on, as edge starts (0) or ends (1).
FIN_AVX inline Vec3Lanes cornerLanes(const Vec3* const p[3], int first) {
    const Vec3* a = p[first % 3];
    const Vec3* b = p[(first + 1) % 3];
    const Vec3* c = p[(first + 2) % 3];
    return {Lanes{a->x, b->x, c->x, a->x}, Lanes{a->y, b->y, c->y, a->y}, Lanes{a->z, b->z, c->z, a->z}};
}

// vecNormalize in every lane; a lane of length 0 or NaN stays as it is.
// Pitfall: one reciprocal and three products, with a test of the bits for
// the rare doubtful product, gives the same floats but was slower here
// than the three divisions (docs/performance.md).
FIN_AVX inline void normalizeLanes(Vec3Lanes* v) {
    const Lanes len = (Lanes)_mm256_sqrt_pd((__m256d)(v->x * v->x + v->y * v->y + v->z * v->z));
    const LanesMask positive = len > broadcast(0.0);
    v->x = positive ? toFloat(v->x / len) : v->x;
    v->y = positive ? toFloat(v->y / len) : v->y;
    v->z = positive ? toFloat(v->z / len) : v->z;
}

// vecSub(end, start) in every lane.
FIN_AVX inline Vec3Lanes edgeLanes(const Vec3Lanes& start, const Vec3Lanes& end) {
    return {toFloat(end.x - start.x), toFloat(end.y - start.y), toFloat(end.z - start.z)};
}

// vecCross(a, n) in every lane.
FIN_AVX inline Vec3Lanes crossLanes(const Vec3Lanes& a, const Vec3* n) {
    const Lanes nx = broadcast(n->x), ny = broadcast(n->y), nz = broadcast(n->z);
    return {toFloat(a.y * nz - a.z * ny), toFloat(a.z * nx - a.x * nz), toFloat(a.x * ny - a.y * nx)};
}

FIN_AVX inline Vec3 laneOf(const Vec3Lanes& v, int k) {
    return {(float)v.x[k], (float)v.y[k], (float)v.z[k]};
}

// The fins of N triangles at once: their chains of square roots and
// divisions are independent, so the processor overlaps them.
template <int N>
FIN_AVX inline void silhouetteFinLanes(const Model* model, const ModelTriangle* const tri[N], const Vec3 view[N],
                                       const float s[N], SilhouetteFin* const fin[N]) {
    Vec3Lanes start[N], end[N], dir[N], out[N];
    for (int i = 0; i < N; i++) {
        const Vec3* const p[3] = {&model->vertices[tri[i]->vertexA], &model->vertices[tri[i]->vertexB],
                                  &model->vertices[tri[i]->vertexC]};
        start[i] = cornerLanes(p, 0);
        end[i] = cornerLanes(p, 1);
        dir[i] = edgeLanes(start[i], end[i]);
    }
    for (int i = 0; i < N; i++) normalizeLanes(&dir[i]);
    for (int i = 0; i < N; i++) out[i] = crossLanes(dir[i], &tri[i]->normal);
    for (int i = 0; i < N; i++) normalizeLanes(&out[i]);
    for (int i = 0; i < N; i++) {
        // t is only used squared, so its sign (the scalar form's fabs) does not matter.
        const Lanes t = toFloat(broadcast(view[i].x) * dir[i].x + broadcast(view[i].y) * dir[i].y +
                                broadcast(view[i].z) * dir[i].z);
        const Lanes square = broadcast(1.0) - t * t;
        const LanesMask positive = square > broadcast(0.0);
        const Lanes sigma = positive ? toFloat((Lanes)_mm256_sqrt_pd((__m256d)square)) : broadcast(0.0);
        const Lanes factor = toFloat(broadcast(s[i]) * sigma);
        const Vec3Lanes delta = {toFloat(factor * out[i].x), toFloat(factor * out[i].y), toFloat(factor * out[i].z)};
        const Vec3Lanes a3 = {toFloat(start[i].x + delta.x), toFloat(start[i].y + delta.y),
                              toFloat(start[i].z + delta.z)};
        const Vec3Lanes b3 = {toFloat(end[i].x + delta.x), toFloat(end[i].y + delta.y), toFloat(end[i].z + delta.z)};
        const Vec3 g = tri[i]->centroid;
        Vec3* v = fin[i]->vertices;
        for (int k = 0; k < 3; k++) {  // the moved edges
            *v++ = laneOf(a3, k);
            *v++ = laneOf(b3, k);
            *v++ = g;
        }
        for (int k = 0; k < 3; k++) {  // the corners at P1, P2, P0
            *v++ = laneOf(b3, k);
            *v++ = laneOf(a3, (k + 1) % 3);
            *v++ = g;
        }
    }
}

template <int N>
FIN_AVX inline void edgeFinsLanes(const Model* model, const ModelTriangle* const tri[N], float a, float b,
                                  Vec3 (*const quads[N])[12]) {
    Vec3Lanes start[N], end[N], dir[N], side[N];
    const Vec3* p[N][3];
    for (int i = 0; i < N; i++) {
        p[i][0] = &model->vertices[tri[i]->vertexA];
        p[i][1] = &model->vertices[tri[i]->vertexB];
        p[i][2] = &model->vertices[tri[i]->vertexC];
        start[i] = cornerLanes(p[i], 0);
        end[i] = cornerLanes(p[i], 1);
        dir[i] = edgeLanes(start[i], end[i]);
    }
    for (int i = 0; i < N; i++) normalizeLanes(&dir[i]);
    for (int i = 0; i < N; i++) side[i] = crossLanes(dir[i], &tri[i]->normal);
    for (int i = 0; i < N; i++) normalizeLanes(&side[i]);
    const Lanes bl = broadcast(b);
    for (int i = 0; i < N; i++) {
        Vec3 along;
        vecScale(&tri[i]->normal, a, &along);
        const Vec3Lanes offset = {toFloat(broadcast(along.x) + toFloat(bl * side[i].x)),
                                  toFloat(broadcast(along.y) + toFloat(bl * side[i].y)),
                                  toFloat(broadcast(along.z) + toFloat(bl * side[i].z))};
        const Vec3Lanes moved = {toFloat(start[i].x + offset.x), toFloat(start[i].y + offset.y),
                                 toFloat(start[i].z + offset.z)};
        const Vec3Lanes movedEnd = {toFloat(end[i].x + offset.x), toFloat(end[i].y + offset.y),
                                    toFloat(end[i].z + offset.z)};
        for (int k = 0; k < 3; k++) {
            Vec3* q = &(*quads[i])[4 * k];
            q[0] = *p[i][k];
            q[1] = laneOf(moved, k);
            q[2] = laneOf(movedEnd, k);
            q[3] = *p[i][(k + 1) % 3];
        }
    }
}

// The batches: the facing part of each triangle first, then the triangles
// that get fins four at a time, the rest one by one.
FIN_AVX void silhouetteFinsLanes(const Model* model, int first, int count, const Vec3* viewpoint,
                                 const Vec3* lightInObject, float scaleT, int charcoalMode, SilhouetteFin fins[]) {
    const ModelTriangle* tri[FIN_BATCH];
    SilhouetteFin* fin[FIN_BATCH];
    Vec3 view[FIN_BATCH];
    float s[FIN_BATCH];
    // The candidates, then their view vectors normalised four at a time
    // (one triangle a lane), then the fins.
    int m = 0;
    for (int i = 0; i < count; i++) {
        const ModelTriangle* t = &model->triangles[first + i];
        if (!silhouetteCandidate(t, viewpoint, lightInObject, charcoalMode, &fins[i], &view[m])) continue;
        tri[m] = t;
        fin[m++] = &fins[i];
    }
    int n = 0;
    int c = 0;
    for (; c + 4 <= m; c += 4) {
        Vec3Lanes v = {Lanes{view[c].x, view[c + 1].x, view[c + 2].x, view[c + 3].x},
                       Lanes{view[c].y, view[c + 1].y, view[c + 2].y, view[c + 3].y},
                       Lanes{view[c].z, view[c + 1].z, view[c + 2].z, view[c + 3].z}};
        // vecLength and vecNormalize take the same square root.
        const Lanes len = (Lanes)_mm256_sqrt_pd((__m256d)(v.x * v.x + v.y * v.y + v.z * v.z));
        const Lanes distance = toFloat(len);
        normalizeLanes(&v);
        const Lanes f = toFloat(v.x * Lanes{tri[c]->normal.x, tri[c + 1]->normal.x, tri[c + 2]->normal.x,
                                            tri[c + 3]->normal.x} +
                                v.y * Lanes{tri[c]->normal.y, tri[c + 1]->normal.y, tri[c + 2]->normal.y,
                                            tri[c + 3]->normal.y} +
                                v.z * Lanes{tri[c]->normal.z, tri[c + 1]->normal.z, tri[c + 2]->normal.z,
                                            tri[c + 3]->normal.z});
        for (int j = 0; j < 4; j++) {
            if (!silhouetteDecides((float)f[j], (float)distance[j], scaleT, fin[c + j], &s[n])) continue;
            view[n] = laneOf(v, j);
            tri[n] = tri[c + j];
            fin[n++] = fin[c + j];
        }
    }
    for (; c < m; c++) {
        const float distance = vecLength(&view[c]);
        vecNormalize(&view[c]);
        if (!silhouetteDecides(vecDot(&view[c], &tri[c]->normal), distance, scaleT, fin[c], &s[n])) continue;
        view[n] = view[c];
        tri[n] = tri[c];
        fin[n++] = fin[c];
    }
    int k = 0;
    for (; k + 4 <= n; k += 4) silhouetteFinLanes<4>(model, tri + k, view + k, s + k, fin + k);
    for (; k < n; k++) silhouetteFinLanes<1>(model, tri + k, view + k, s + k, fin + k);
}

FIN_AVX int edgeFinsRangeLanes(const Model* model, int first, int count, const Vec3* viewpoint, float a, float b,
                               Vec3 quads[][12]) {
    const ModelTriangle* tri[FIN_BATCH];
    Vec3 (*out[FIN_BATCH])[12];
    int n = 0;
    for (int i = 0; i < count; i++) {
        const ModelTriangle* t = &model->triangles[first + i];
        if (!edgeFacing(t, viewpoint)) continue;
        tri[n] = t;
        out[n] = &quads[n];
        n++;
    }
    int k = 0;
    for (; k + 4 <= n; k += 4) edgeFinsLanes<4>(model, tri + k, a, b, out + k);
    for (; k < n; k++) edgeFinsLanes<1>(model, tri + k, a, b, out + k);
    return n;
}

}  // namespace
#endif

// --- choosing between them ---

int finGeometryLanes() {
#if FIN_LANES
    static const int available = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") ? 1 : 0);
    return available;
#else
    return 0;
#endif
}

void computeSilhouetteFin(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                          const Vec3* lightInObject, float scaleT, int charcoalMode, SilhouetteFin* fin) {
#if FIN_LANES
    if (finGeometryLanes()) {
        Vec3 view;
        float s;
        if (silhouetteFacing(tri, viewpoint, lightInObject, scaleT, charcoalMode, fin, &view, &s))
            silhouetteFinLanes<1>(model, &tri, &view, &s, &fin);
        return;
    }
#endif
    computeSilhouetteFinScalar(model, tri, viewpoint, lightInObject, scaleT, charcoalMode, fin);
}

int computeEdgeFins(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, float a, float b,
                    Vec3 quads[12]) {
#if FIN_LANES
    if (finGeometryLanes()) {
        if (!edgeFacing(tri, viewpoint)) return 0;
        Vec3(*out)[12] = reinterpret_cast<Vec3(*)[12]>(quads);
        edgeFinsLanes<1>(model, &tri, a, b, &out);
        return 1;
    }
#endif
    return computeEdgeFinsScalar(model, tri, viewpoint, a, b, quads);
}

void computeSilhouetteFins(const Model* model, int first, int count, const Vec3* viewpoint,
                           const Vec3* lightInObject, float scaleT, int charcoalMode, SilhouetteFin fins[]) {
#if FIN_LANES
    if (finGeometryLanes()) {
        silhouetteFinsLanes(model, first, count, viewpoint, lightInObject, scaleT, charcoalMode, fins);
        return;
    }
#endif
    for (int i = 0; i < count; i++)
        computeSilhouetteFinScalar(model, &model->triangles[first + i], viewpoint, lightInObject, scaleT,
                                   charcoalMode, &fins[i]);
}

int computeEdgeFinsRange(const Model* model, int first, int count, const Vec3* viewpoint, float a, float b,
                         Vec3 quads[][12]) {
#if FIN_LANES
    if (finGeometryLanes()) return edgeFinsRangeLanes(model, first, count, viewpoint, a, b, quads);
#endif
    int n = 0;
    for (int i = 0; i < count; i++)
        if (computeEdgeFinsScalar(model, &model->triangles[first + i], viewpoint, a, b, quads[n])) n++;
    return n;
}

void ridgeFinCoefficients(float angle, float width, float* a, float* b) {
    *a = (float)(-(double)width * std::cos((double)angle));
    *b = (float)((double)width * std::sin((double)angle));
}

void valleyFinCoefficients(float angle, float scale, float lineWidth, float* a, float* b) {
    const double length = (double)scale * lineWidth;
    *a = (float)(length * std::cos((double)angle));
    *b = (float)(length * std::sin((double)angle));
}
