// vecmath.h - 3-vectors and 4x4 matrices on 32-bit floats.
//
// Every operation reads float inputs, computes in double precision and
// rounds once per stored component. Inputs come by pointer, the result goes
// through the pointer given last. Component-wise operations (copy, add, sub,
// scale) may write over an input; vecCross and matTransform may not.
#pragma once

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

void vecCopy(const Vec3* src, Vec3* dst);
void vecAdd(const Vec3* a, const Vec3* b, Vec3* out);
void vecSub(const Vec3* a, const Vec3* b, Vec3* out);  // a - b
void vecScale(const Vec3* v, float s, Vec3* out);
float vecDot(const Vec3* a, const Vec3* b);
void vecCross(const Vec3* a, const Vec3* b, Vec3* out);  // out must not alias a or b
float vecLength(const Vec3* v);
// Divides by the length held in double precision; a zero or NaN length
// leaves v unchanged (degenerate triangles keep a zero normal).
void vecNormalize(Vec3* v);

void matIdentity(Mat4* m);
// out = 3x3 block of m times v, plus the translation column only when
// addTranslation is exactly 1. Rounds to float after every partial sum.
void matTransform(const Mat4* m, const Vec3* v, Vec3* out, int addTranslation);
// Inverse of a rotation followed by a translation (transpose, -R^T t).
// Not a general inverse: a scaling block gives a wrong result by design.
void matRigidInverse(const Mat4* m, Mat4* out);
