// fin_geometry.cpp - per-triangle arithmetic of the silhouette and edge fins.
#include "render/fin_geometry.h"

#include <cmath>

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

int isFrontFacing(const ModelTriangle* tri, const Vec3* viewpoint) {
    Vec3 view;
    vecSub(viewpoint, &tri->centroid, &view);
    return vecDot(&view, &tri->normal) > 0.0f;
}

void computeSilhouetteFin(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint,
                          const Vec3* lightInObject, float scaleT, int charcoalMode,
                          SilhouetteFin* fin) {
    const Vec3* n = &tri->normal;
    const Vec3* g = &tri->centroid;
    if (charcoalMode == 0) {
        fin->shade = 0.0f;
        fin->threshold = 0.0f;
    } else {
        const float light = vecDot(lightInObject, n);
        fin->shade = (float)((light + 1.0) / 3.0);
        fin->threshold = 0.2f;
    }

    Vec3 view;
    vecSub(viewpoint, g, &view);
    // Outside charcoal style only back faces get fins, and a face that
    // surely faces the eye needs neither the distance nor the normalised view.
    if (charcoalMode == 0 && certainFacingSign(&view, n) > 0) {
        fin->hasFin = 0;
        return;
    }
    const float distance = vecLength(&view);
    vecNormalize(&view);
    const float f = vecDot(&view, n);
    // Written as "not less than" so that a NaN facing value gets no fin.
    if (!(f < fin->threshold)) {
        fin->hasFin = 0;
        return;
    }
    fin->hasFin = 1;
    const float a = f >= 0.0f ? f : -f;
    const float s = (float)((distance / 10.0) / (a + 0.3) * scaleT);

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

int computeEdgeFins(const Model* model, const ModelTriangle* tri, const Vec3* viewpoint, float a,
                    float b, Vec3 quads[12]) {
    const Vec3* n = &tri->normal;
    Vec3 view;
    vecSub(viewpoint, &tri->centroid, &view);
    int facing = certainFacingSign(&view, n);
    if (facing == 0) {  // nearly edge-on: the normalised value decides
        vecNormalize(&view);
        facing = vecDot(&view, n) > 0.0f ? 1 : -1;
    }
    if (facing < 0) return 0;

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

void ridgeFinCoefficients(float angle, float width, float* a, float* b) {
    *a = (float)(-(double)width * std::cos((double)angle));
    *b = (float)((double)width * std::sin((double)angle));
}

void valleyFinCoefficients(float angle, float scale, float lineWidth, float* a, float* b) {
    const double length = (double)scale * lineWidth;
    *a = (float)(length * std::cos((double)angle));
    *b = (float)(length * std::sin((double)angle));
}
