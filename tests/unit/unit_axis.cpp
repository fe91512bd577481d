// The axis type (mesh/axis.h): names parsed and printed, index and sign,
// the cross product the turns use, and the one right-angle check with its
// one message.
#include <gtest/gtest.h>

#include <string>

#include "mesh/axis.h"

namespace {

// The six rows are all the axes there are. The code is twice the index, plus one when the sign is
// negative: -y has index 1, so its code is 2 * 1 + 1 = 3.
TEST(Axis, NamesCodesIndicesAndSignsAgree) {
    const struct {
        const char* name;
        Axis axis;
        int code, index, sign;
    } cases[] = {
        {"x", Axis::X, 0, 0, 1},        {"-x", Axis::MINUS_X, 1, 0, -1}, {"y", Axis::Y, 2, 1, 1},
        {"-y", Axis::MINUS_Y, 3, 1, -1}, {"z", Axis::Z, 4, 2, 1},        {"-z", Axis::MINUS_Z, 5, 2, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseAxis(c.name), c.axis);
        EXPECT_EQ((int)c.axis, c.code);  // the code the batch's requests carry
        EXPECT_STREQ(axisName(c.axis), c.name);
        EXPECT_TRUE(c.axis.given());
        EXPECT_EQ(c.axis.index(), c.index);
        EXPECT_EQ(c.axis.sign(), c.sign);
        EXPECT_EQ(c.axis.negative(), c.sign < 0);
        EXPECT_EQ(Axis::along(c.index, c.sign), c.axis);
        EXPECT_EQ(c.axis.opposite(), Axis::along(c.index, -c.sign));
        // of() picks the component at the axis's index and applies its sign: for -y, of(1, 2, 3)
        // is -2, which is -1 * (1 + 1).
        EXPECT_EQ(c.axis.of(1, 2, 3), c.sign * (c.index + 1.0));
        // A leading plus is tried on the positive names only, since on "-x" it would make "+-x".
        if (c.sign > 0) {
            EXPECT_EQ(parseAxis((std::string("+") + c.name).c_str()), c.axis);
        }
    }
}

TEST(Axis, AnythingElseIsNone) {
    for (const char* name : {"", "X", "xy", "++x", "--x", "-", "+", "w", " x", "x ", "1", "-0"}) {
        SCOPED_TRACE(std::string("'") + name + "'");
        const Axis axis = parseAxis(name);
        EXPECT_FALSE(axis.given());
        EXPECT_EQ((int)axis, -1);
        EXPECT_STREQ(axisName(axis), "");
    }
    // The valid codes are 0 to 5, so -1 and 6 are the nearest ones outside on either side.
    for (int code : {-2, -1, 6, 7, 1000})
        EXPECT_FALSE(Axis(code).given()) << code;  // a code from a request that is no axis
    // No axis has index -1, which must not be used as a subscript, so code that indexes by axis
    // has to check given() first.
    EXPECT_EQ(Axis().index(), -1);
    EXPECT_EQ(Axis().sign(), 0);
    EXPECT_FALSE(Axis().opposite().given());
    EXPECT_FALSE(Axis::along(3, 1).given());
}

TEST(Axis, CrossIsTheRightHandedThirdAxis) {
    const struct {
        Axis a, b, cross;
    } cases[] = {
        {Axis::X, Axis::Y, Axis::Z},          {Axis::Y, Axis::Z, Axis::X},
        {Axis::Z, Axis::X, Axis::Y},          {Axis::Y, Axis::X, Axis::MINUS_Z},
        {Axis::MINUS_X, Axis::Y, Axis::MINUS_Z}, {Axis::MINUS_Y, Axis::MINUS_Z, Axis::X},
        {Axis::Z, Axis::MINUS_X, Axis::MINUS_Y},
    };
    for (const auto& c : cases)
        EXPECT_EQ(axisCross(c.a, c.b), c.cross) << axisName(c.a) << " x " << axisName(c.b);
    // Against the vector product, for every pair at right angles.
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++) {
            const Axis a(i), b(j);
            // Equal or opposite axes span no plane, so their cross is no axis. That takes 12 of
            // the 36 pairs; the other 24 go on to the vector product.
            if (a.index() == b.index()) {
                EXPECT_FALSE(axisCross(a, b).given()) << i << " " << j;
                continue;
            }
            double u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
            u[a.index()] = a.sign();
            v[b.index()] = b.sign();
            const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const Axis c = axisCross(a, b);
            // The product w is a unit vector along one axis, so of() yields 1 only if c has both
            // its index and its sign; the opposite axis would yield -1, another one 0. For x and
            // -z, w is (0, 1, 0), so c must be y.
            EXPECT_EQ(c.of(w[0], w[1], w[2]), 1.0) << axisName(a) << " x " << axisName(b) << " = " << axisName(c);
        }
}

// A pair with one or both axes not given passes, as there is nothing to contradict yet. The last
// row shows that setting the third member does not excuse equal axes.
TEST(Axis, UpAndFrontMustBeAtRightAnglesWithOneMessage) {
    const struct {
        MeshAxes axes;
        bool fine;
    } cases[] = {
        {{Axis::Y, Axis::Z}, true},        {{Axis::Z, Axis::MINUS_Y}, true}, {{Axis::Y, Axis::NONE}, true},
        {{Axis::NONE, Axis::X}, true},     {{Axis::NONE, Axis::NONE}, true}, {{Axis::Y, Axis::Y}, false},
        {{Axis::Y, Axis::MINUS_Y}, false}, {{Axis::MINUS_Z, Axis::Z}, false}, {{Axis::X, Axis::X, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(axisName(c.axes.up)) + " " + axisName(c.axes.front));
        EXPECT_EQ(atRightAngles(c.axes), c.fine);
        // The message is empty exactly when atRightAngles() holds. Without names it speaks of the
        // command line's options; a caller with other wording passes its own two.
        EXPECT_EQ(rightAnglesFault(c.axes),
                  c.fine ? "" : "--up and --front must be different axes at right angles");
        EXPECT_EQ(rightAnglesFault(c.axes, "up", "front"),
                  c.fine ? "" : "up and front must be different axes at right angles");
    }
}

}  // namespace
