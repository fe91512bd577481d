// vecmath.h - 3-vectors and 4x4 matrices on 32-bit floats.
//
// Every operation reads float inputs, computes in double precision and
// rounds once per stored component. Inputs come by pointer, the result goes
// through the pointer given last. Component-wise operations (copy, add, sub,
// scale) may write over an input; vecCross and matTransform may not.
#pragma once

#include <cmath>

// Layout matters: a Vec3 (and every model vertex) is handed straight to
// glVertex3fv, so it must stay three contiguous floats.
struct Vec3 {
    float x, y, z;
};

// Column-major like glGetFloatv(GL_MODELVIEW_MATRIX): element (row i,
// column j) at m[4*j + i]; 12..14 hold the translation.
struct Mat4 {
    float m[16];
};

static_assert(sizeof(Vec3) == 3 * sizeof(float), "Vec3 must match float[3]");

// The vector operations run several times per triangle in every pass, so
// they are inline: the compiler can then overlap their square roots and
// divisions. Pitfall: GCC 12's basic-block vectoriser drops some of the
// float roundings below once they are inlined; the build turns it off
// (-fno-tree-slp-vectorize), and must keep it off.
inline void vecCopy(const Vec3* src, Vec3* dst) {
    dst->x = src->x;
    dst->y = src->y;
    dst->z = src->z;
}

inline void vecAdd(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = (float)((double)a->x + (double)b->x);
    out->y = (float)((double)a->y + (double)b->y);
    out->z = (float)((double)a->z + (double)b->z);
}

inline void vecSub(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = (float)((double)a->x - (double)b->x);
    out->y = (float)((double)a->y - (double)b->y);
    out->z = (float)((double)a->z - (double)b->z);
}

inline void vecScale(const Vec3* v, float s, Vec3* out) {
    out->x = (float)((double)s * (double)v->x);
    out->y = (float)((double)s * (double)v->y);
    out->z = (float)((double)s * (double)v->z);
}

inline float vecDot(const Vec3* a, const Vec3* b) {
    double sum = (double)a->x * b->x;
    sum += (double)a->y * b->y;
    sum += (double)a->z * b->z;
    return (float)sum;
}

inline void vecCross(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = (float)((double)a->y * b->z - (double)a->z * b->y);
    out->y = (float)((double)a->z * b->x - (double)a->x * b->z);
    out->z = (float)((double)a->x * b->y - (double)a->y * b->x);
}

inline float vecLength(const Vec3* v) {
    double x = v->x, y = v->y, z = v->z;
    return (float)std::sqrt(x * x + y * y + z * z);
}

inline void vecNormalize(Vec3* v) {
    double x = v->x, y = v->y, z = v->z;
    double len = std::sqrt(x * x + y * y + z * z);
    if (len > 0.0) {  // false for 0 and for NaN: leave the vector as it is
        v->x = (float)(v->x / len);
        v->y = (float)(v->y / len);
        v->z = (float)(v->z / len);
    }
}

void matIdentity(Mat4* m);
// out = 3x3 block of m times v, plus the translation column only when
// addTranslation is exactly 1. Rounds to float after every partial sum.
void matTransform(const Mat4* m, const Vec3* v, Vec3* out, int addTranslation);
// Inverse of a rotation followed by a translation (transpose, -R^T t).
// Not a general inverse: a scaling block gives a wrong result by design.
void matRigidInverse(const Mat4* m, Mat4* out);
