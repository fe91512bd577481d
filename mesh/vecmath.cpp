// vecmath.cpp - see vecmath.h for the precision rules.
#include "mesh/vecmath.h"

#include <cmath>

// Stateless arithmetic on float vectors and column-major matrices, widened to double and narrowed
// when stored. The componentwise routines finish one component before reading the next, which is
// what lets input and output be the same vector. matRigidInverse builds on matIdentity and
// matTransform, so changing their layout or rounding changes its result too.
void vecCopy(const Vec3* src, Vec3* dst) {
    dst->x = src->x;
    dst->y = src->y;
    dst->z = src->z;
}

void vecAdd(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = (float)((double)a->x + (double)b->x);
    out->y = (float)((double)a->y + (double)b->y);
    out->z = (float)((double)a->z + (double)b->z);
}

void vecSub(const Vec3* a, const Vec3* b, Vec3* out) {
    out->x = (float)((double)a->x - (double)b->x);
    out->y = (float)((double)a->y - (double)b->y);
    out->z = (float)((double)a->z - (double)b->z);
}

void vecScale(const Vec3* v, float s, Vec3* out) {
    out->x = (float)((double)s * (double)v->x);
    out->y = (float)((double)s * (double)v->y);
    out->z = (float)((double)s * (double)v->z);
}

float vecDot(const Vec3* a, const Vec3* b) {
    double sum = (double)a->x * b->x;
    sum += (double)a->y * b->y;
    sum += (double)a->z * b->z;
    return (float)sum;
}

void vecCross(const Vec3* a, const Vec3* b, Vec3* out) {
    // x is stored before y and z are computed from the inputs' x, so writing over an input would
    // corrupt them.
    out->x = (float)((double)a->y * b->z - (double)a->z * b->y);
    out->y = (float)((double)a->z * b->x - (double)a->x * b->z);
    out->z = (float)((double)a->x * b->y - (double)a->y * b->x);
}

float vecLength(const Vec3* v) {
    double x = v->x, y = v->y, z = v->z;
    return (float)std::sqrt(x * x + y * y + z * z);
}

void vecNormalize(Vec3* v) {
    double x = v->x, y = v->y, z = v->z;
    // Squaring in double keeps large floats finite: 1e30 gives 1e60, which a float could not hold.
    double len = std::sqrt(x * x + y * y + z * z);
    if (len > 0.0) {  // false for 0 and for NaN: leave the vector as it is
        v->x = (float)(v->x / len);
        v->y = (float)(v->y / len);
        v->z = (float)(v->z / len);
    }
}

void matIdentity(Mat4* m) {
    for (int i = 0; i < 16; i++) m->m[i] = 0.0f;
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void matTransform(const Mat4* m, const Vec3* v, Vec3* out, int addTranslation) {
    const float* in = &v->x;
    float* o = &out->x;
    for (int i = 0; i < 3; i++) {
        // Every partial sum is rounded to float. Inlined into matRigidInverse,
        // GCC 12 at -O3 vectorises this loop and keeps the sums in double;
        // the volatile keeps each rounding.
        volatile float sum = 0.0f;
        // For i = 1 the terms come from m[1], m[5] and m[9], one from each column.
        for (int j = 0; j < 3; j++) sum = (float)((double)m->m[4 * j + i] * in[j] + (double)sum);
        o[i] = sum;
    }
    if (addTranslation == 1) {
        for (int i = 0; i < 3; i++) o[i] = (float)((double)o[i] + (double)m->m[12 + i]);
    }
}

void matRigidInverse(const Mat4* m, Mat4* out) {
    // Built in a local, with the translation read before *out is assigned, so out may be the same
    // matrix as m.
    Mat4 t;
    matIdentity(&t);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t.m[4 * j + i] = m->m[4 * i + j];
    Vec3 negated = {-m->m[12], -m->m[13], -m->m[14]};
    Vec3 p;
    // t still has matIdentity's zero translation here, so the flag adds only zeros.
    matTransform(&t, &negated, &p, 1);
    *out = t;
    out->m[12] = p.x;
    out->m[13] = p.y;
    out->m[14] = p.z;
}
