// The stencil warning of start-up, at and around its boundary of 6 bits:
// the real context of the tests has 8, so only here is the boundary met.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/viewer.h"

namespace {

std::string warningFor(int stencilBits) {
    testing::internal::CaptureStdout();
    reportStencilBits(stencilBits);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

const char* const WARNING =
    "\n\n\n YOU DO NOT HAVE SUFFICIENT STENCIL BITS \n"
    "\n\n\n Valleys and Intersections will not be rendered correctly \n";

TEST(StencilWarning, BelowSixBitsBothLinesFromSixOnNone) {
    const struct {
        int bits;
        const char* printed;
    } cases[] = {{0, WARNING}, {5, WARNING}, {6, ""}, {7, ""}, {8, ""}};
    for (const auto& c : cases) EXPECT_EQ(warningFor(c.bits), c.printed) << c.bits << " bits";
}

}  // namespace
