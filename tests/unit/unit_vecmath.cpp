// Vector and matrix operations: results, operand order and where rounding
// to float happens. Values are compared exactly: every expected value here
// is a float the operation must hit bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/vecmath.h"

namespace {

void expectVec(const Vec3& got, const Vec3& want) {
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

void expectMat(const Mat4& got, const float (&want)[16]) {
    for (int i = 0; i < 16; i++) EXPECT_EQ(got.m[i], want[i]) << "element " << i;
}

Mat4 matOf(const float (&values)[16]) {
    Mat4 m;
    for (int i = 0; i < 16; i++) m.m[i] = values[i];
    return m;
}

// 1 + 2^-12: its square needs 25 significant bits, one more than a float has.
const float ONE_PLUS = 1.0f + 1.0f / 4096.0f;
const float TINY = 1.0f / 16777216.0f;  // 2^-24, half an ulp of 1.0f

}  // namespace

TEST(VecMath, CopyAddSubScale) {
    const Vec3 a = {1, 2, 3}, b = {0.5f, 0.5f, 0.5f};
    Vec3 out;
    vecCopy(&a, &out);
    expectVec(out, a);
    vecAdd(&a, &b, &out);
    expectVec(out, {1.5f, 2.5f, 3.5f});
    vecSub(&a, &b, &out);  // the first operand minus the second
    expectVec(out, {0.5f, 1.5f, 2.5f});
    vecSub(&b, &a, &out);
    expectVec(out, {-0.5f, -1.5f, -2.5f});
    vecScale(&a, -2.0f, &out);
    expectVec(out, {-2, -4, -6});
}

TEST(VecMath, ComponentWiseOperationsMayWriteOverAnInput) {
    Vec3 a = {1, 2, 3};
    const Vec3 b = {10, 20, 30};
    vecAdd(&a, &b, &a);
    expectVec(a, {11, 22, 33});
    vecSub(&a, &b, &a);
    expectVec(a, {1, 2, 3});
    vecAdd(&a, &a, &a);
    expectVec(a, {2, 4, 6});
    vecScale(&a, 0.5f, &a);
    expectVec(a, {1, 2, 3});
}

TEST(VecMath, DotAndLength) {
    const Vec3 a = {1, 2, 3}, b = {4, -5, 6};
    EXPECT_EQ(vecDot(&a, &b), 12.0f);
    const Vec3 v = {3, 0, 4};
    EXPECT_EQ(vecLength(&v), 5.0f);
    const Vec3 zero = {0, 0, 0};
    EXPECT_EQ(vecLength(&zero), 0.0f);
}

TEST(VecMath, CrossIsRightHanded) {
    struct Case {
        Vec3 a, b, want;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
        {{2, 0, 0}, {4, 0, 0}, {0, 0, 0}},  // parallel
    };
    for (const Case& c : cases) {
        Vec3 out;
        vecCross(&c.a, &c.b, &out);
        SCOPED_TRACE(::testing::Message() << "(" << c.a.x << "," << c.a.y << "," << c.a.z << ") x ("
                                          << c.b.x << "," << c.b.y << "," << c.b.z << ")");
        expectVec(out, c.want);
    }
}

// Each stored component is the double result rounded once. The inputs are
// chosen so that rounding a product or a partial sum to float first gives
// a different float.
TEST(VecMath, EachComponentIsComputedInDoubleAndRoundedOnce) {
    // (1 + 2^-12)^2 - 1 = 2^-11 + 2^-24 exactly; a float product would
    // lose the 2^-24 and give 2^-11.
    const float want = 1.0f / 2048.0f + TINY;
    {
        const Vec3 a = {ONE_PLUS, 1, 0}, b = {ONE_PLUS, -1, 0};
        EXPECT_EQ(vecDot(&a, &b), want);
    }
    {
        Vec3 out;
        const Vec3 a = {0, ONE_PLUS, 1}, b = {0, 1, ONE_PLUS};
        vecCross(&a, &b, &out);  // x = a.y*b.z - a.z*b.y
        EXPECT_EQ(out.x, want);
        const Vec3 c = {1, 0, ONE_PLUS}, d = {ONE_PLUS, 0, 1};
        vecCross(&c, &d, &out);  // y = a.z*b.x - a.x*b.z
        EXPECT_EQ(out.y, want);
        const Vec3 e = {ONE_PLUS, 1, 0}, f = {1, ONE_PLUS, 0};
        vecCross(&e, &f, &out);  // z = a.x*b.y - a.y*b.x
        EXPECT_EQ(out.z, want);
    }
    {
        // Float squares would overflow to infinity or underflow to zero.
        const Vec3 big = {1e20f, 1e20f, 0};
        EXPECT_EQ(vecLength(&big), (float)(std::sqrt(2.0) * (double)1e20f));
        const Vec3 small = {0, 3e-30f, 4e-30f};
        EXPECT_EQ(vecLength(&small), (float)std::sqrt((double)3e-30f * 3e-30f + (double)4e-30f * 4e-30f));
        EXPECT_GT(vecLength(&small), 0.0f);
    }
}

TEST(VecMath, NormalizeDividesByTheLengthHeldInDouble) {
    struct Case {
        Vec3 v, want;
    } cases[] = {
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1e20f, 0, 0}, {1, 0, 0}},   // float squares overflow
        {{0, 0, 1e-30f}, {0, 0, 1}},  // float squares vanish
        // A float length (110.973038) would give x = 0.0811007842.
        {{9, 47, 100.125f}, {0.0811007768f, 0.423526287f, 0.902246177f}},
    };
    for (const Case& c : cases) {
        Vec3 v = c.v;
        vecNormalize(&v);
        SCOPED_TRACE(::testing::Message() << "(" << c.v.x << "," << c.v.y << "," << c.v.z << ")");
        expectVec(v, c.want);
    }
}

TEST(VecMath, NormalizeLeavesZeroAndNotANumberAlone) {
    Vec3 zero = {0, 0, 0};
    vecNormalize(&zero);
    expectVec(zero, {0, 0, 0});

    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vec3 v = {nan, 3, 4};
    vecNormalize(&v);
    EXPECT_TRUE(std::isnan(v.x));
    EXPECT_EQ(v.y, 3.0f);
    EXPECT_EQ(v.z, 4.0f);
}

TEST(VecMath, IdentityOverwritesEveryElement) {
    Mat4 m;
    for (float& e : m.m) e = 7.0f;
    matIdentity(&m);
    expectMat(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(VecMath, TransformUsesColumnMajorOrderAndTranslationOnlyForOne) {
    // Rows (1 2 3 | 10), (4 5 6 | 20), (7 8 9 | 30), stored column by column;
    // the bottom row is never read.
    const Mat4 m = matOf({1, 4, 7, 99, 2, 5, 8, 99, 3, 6, 9, 99, 10, 20, 30, 99});
    const Vec3 v = {1, -1, 2};
    const Vec3 rotated = {5, 11, 17};
    struct Case {
        int addTranslation;
        Vec3 want;
    } cases[] = {{1, {15, 31, 47}}, {0, rotated}, {2, rotated}, {-1, rotated}};
    for (const Case& c : cases) {
        Vec3 out = {123, 456, 789};  // must be set, not accumulated into
        matTransform(&m, &v, &out, c.addTranslation);
        SCOPED_TRACE(::testing::Message() << "addTranslation " << c.addTranslation);
        expectVec(out, c.want);
    }
}

TEST(VecMath, TransformRoundsEveryPartialSum) {
    // Row 0 is (1 1 1) and v = (1, 2^-24, 2^-24): the exact sum 1 + 2^-23 is
    // a float, but 1 + 2^-24 rounds to 1 at each of the two partial sums.
    Mat4 m;
    matIdentity(&m);
    m.m[4] = 1.0f;
    m.m[8] = 1.0f;
    const Vec3 v = {1, TINY, TINY};
    Vec3 out;
    matTransform(&m, &v, &out, 0);
    EXPECT_EQ(out.x, 1.0f);
    // The translation is one more rounded step on top of the 3x3 result.
    m.m[12] = TINY;
    matTransform(&m, &v, &out, 1);
    EXPECT_EQ(out.x, 1.0f);
}

TEST(VecMath, RigidInverse) {
    struct Case {
        const char* name;
        float m[16];
        float want[16];
    } cases[] = {
        {"identity",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"translation by (1, 2, 3)",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1},
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
        {"90 degrees about z, then translation (1, 0, 0)",
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1},
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}},
        {"bottom row (1, 2, 3, 4) is never read",
         {0, 1, 0, 1, -1, 0, 0, 2, 0, 0, 1, 3, 1, 0, 0, 4},
         {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}},
        // Not a general inverse: a scaling block is transposed like any other.
        {"uniform scale 2 with translation (1, 0, 0)",
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 0, 1},
         {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -2, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mat4 m = matOf(c.m);
        Mat4 out;
        for (float& e : out.m) e = 7.0f;
        matRigidInverse(&m, &out);
        expectMat(out, c.want);
        // It reads all of its input first, so it may overwrite it.
        Mat4 inPlace = m;
        matRigidInverse(&inPlace, &inPlace);
        expectMat(inPlace, c.want);
    }
}

TEST(VecMath, RigidInverseUndoesARotationAndTranslation) {
    // 30 degrees about x, then 40 about y, then a translation: carrying a
    // point through m and back through the inverse returns it.
    const double ax = 30 * M_PI / 180, ay = 40 * M_PI / 180;
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
    // R = Ry * Rx, column-major.
    const Mat4 m = matOf({(float)cy, 0, (float)-sy, 0, (float)(sy * sx), (float)cx, (float)(cy * sx), 0,
                          (float)(sy * cx), (float)-sx, (float)(cy * cx), 0, 5, -7, 500, 1});
    Mat4 inverse;
    matRigidInverse(&m, &inverse);
    const Vec3 point = {12.5f, -3, 40};
    Vec3 there, back;
    matTransform(&m, &point, &there, 1);
    matTransform(&inverse, &there, &back, 1);
    EXPECT_NEAR(back.x, point.x, 1e-4);
    EXPECT_NEAR(back.y, point.y, 1e-4);
    EXPECT_NEAR(back.z, point.z, 1e-4);
    // The eye at the origin lands at -R^T t.
    const Vec3 eye = {0, 0, 0};
    Vec3 viewpoint;
    matTransform(&inverse, &eye, &viewpoint, 1);
    EXPECT_NEAR(viewpoint.x, -(cy * 5 + -sy * 500), 1e-3);
    EXPECT_NEAR(viewpoint.y, -(sy * sx * 5 + cx * -7 + cy * sx * 500), 1e-3);
    EXPECT_NEAR(viewpoint.z, -(sy * cx * 5 + -sx * -7 + cy * cx * 500), 1e-3);
}
