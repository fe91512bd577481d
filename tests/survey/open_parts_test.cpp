// open_parts_test.cpp - open parts wound inside out are turned by a mesh
// file's default winding step, and only those.
#include <gtest/gtest.h>

#include <vector>

#include "import/tri_mesh.h"

namespace {

// A unit cube without its top (z = 1), each face two triangles, wound
// outward, or inward; `odd` reverses the first face only.
TriMesh openBox(bool inward, bool odd = false) {
    TriMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int outward[5][4] = {{0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (int f = 0; f < 5; f++) {
        const int* q = outward[f];
        if (inward != (odd && f == 0))
            m.corners.insert(m.corners.end(), {q[0], q[2], q[1], q[0], q[3], q[2]});
        else
            m.corners.insert(m.corners.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return m;
}

TEST(OpenParts, TurnedWhenMostOfTheirFacesPointInwardAndOnlyThen) {
    TriMesh sheet;
    sheet.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    sheet.corners = {0, 1, 2, 0, 2, 3};
    TriMesh sheetBack = sheet;
    sheetBack.corners = {0, 2, 1, 0, 3, 2};
    struct Case {
        const char* name;
        TriMesh mesh;
        bool turned;
    } cases[] = {
        {"open box inside out", openBox(true), true},
        {"open box outward", openBox(false), false},
        // One face the other way: the winding says nothing, so it stays.
        {"open box wound both ways", openBox(true, true), false},
        {"flat sheet", sheet, false},
        {"flat sheet, other side", sheetBack, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh m = c.mesh;
        const OrientReport r = orientOutward(&m, true);
        EXPECT_EQ(r.closedParts, 0);
        EXPECT_EQ(r.openTurned, c.turned ? 1 : 0);
        EXPECT_EQ(r.otherParts, c.turned ? 0 : 1);
        TriMesh expected = c.mesh;
        if (c.turned) flipWinding(&expected);
        EXPECT_EQ(m.corners, expected.corners);
        // --orient keeps to the closed parts.
        TriMesh kept = c.mesh;
        EXPECT_EQ(orientOutward(&kept).openTurned, 0);
        EXPECT_EQ(kept.corners, c.mesh.corners);
    }
}

}  // namespace
