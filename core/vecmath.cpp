// vecmath.cpp - see vecmath.h for the precision rules.
#include "core/vecmath.h"

#include <cmath>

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
        for (int j = 0; j < 3; j++) sum = (float)((double)m->m[4 * j + i] * in[j] + (double)sum);
        o[i] = sum;
    }
    if (addTranslation == 1) {
        for (int i = 0; i < 3; i++) o[i] = (float)((double)o[i] + (double)m->m[12 + i]);
    }
}

void matRigidInverse(const Mat4* m, Mat4* out) {
    Mat4 t;
    matIdentity(&t);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t.m[4 * j + i] = m->m[4 * i + j];
    Vec3 negated = {-m->m[12], -m->m[13], -m->m[14]};
    Vec3 p;
    matTransform(&t, &negated, &p, 1);
    *out = t;
    out->m[12] = p.x;
    out->m[13] = p.y;
    out->m[14] = p.z;
}
