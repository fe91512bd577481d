// The keys F2 and F3 on a MESH: the axes each key gives, and the slot they
// turn, which must be the slot the command line's --up and --front fill.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/mesh_turns.h"
#ifdef FINLINES_IMPORT
#include "import/import.h"
#endif

namespace {

const char* const NAMES[6] = {"x", "-x", "y", "-y", "z", "-z"};

std::string named(TurnedAxes a) { return std::string("--up ") + NAMES[a.up] + " --front " + NAMES[a.front]; }

bool same(TurnedAxes a, TurnedAxes b) { return a.up == b.up && a.front == b.front; }

std::vector<TurnedAxes> everyPairOfAxes() {
    std::vector<TurnedAxes> all;
    for (int up = 0; up < 6; up++)
        for (int front = 0; front < 6; front++)
            if (up / 2 != front / 2) all.push_back({up, front});
    return all;
}

TEST(TurnKeys, EachKeyGivesTheAxesItIsDocumentedToGive) {
    const struct {
        TurnedAxes from;
        bool f2;
        TurnedAxes to;
    } cases[] = {
        // F2: the next up; the front kept while it is at right angles.
        {{2, 0}, true, {3, 0}},  // y x   -> -y x: upside down about the front
        {{3, 0}, true, {4, 0}},  // -y x  -> z x
        {{5, 0}, true, {0, 4}},  // -z x  -> x: up is the front now, the front the old down (z)
        {{0, 4}, true, {1, 4}},  // x z   -> -x z
        {{1, 4}, true, {2, 4}},  // -x z  -> y z
        {{5, 1}, true, {0, 5}},  // -z -x -> x: up is the old back, the front the old up (-z)
        {{4, 2}, true, {5, 2}},  // z y   -> -z y
        // F3: the side on the screen's left (-(up x front)) to the front.
        {{2, 0}, false, {2, 4}},  // y x   -> y z
        {{4, 1}, false, {4, 2}},  // z -x  -> z y
        {{3, 5}, false, {3, 1}},  // -y -z -> -y -x
    };
    for (const auto& c : cases) {
        const TurnedAxes got = c.f2 ? axesAfterF2(c.from) : axesAfterF3(c.from);
        EXPECT_TRUE(same(got, c.to)) << (c.f2 ? "F2" : "F3") << " after " << named(c.from) << ": " << named(got)
                                     << ", not " << named(c.to);
    }
}

TEST(TurnKeys, FromAnyAxesF2VisitsEveryUpAndF3EveryFrontAndComesBack) {
    for (const TurnedAxes start : everyPairOfAxes()) {
        std::set<int> ups, fronts;
        TurnedAxes a = start;
        for (int k = 0; k < 6; k++) {
            a = axesAfterF2(a);
            EXPECT_NE(a.up / 2, a.front / 2) << named(start) << " F2 x" << k + 1;
            ups.insert(a.up);
        }
        EXPECT_EQ(ups.size(), 6u) << named(start);
        a = start;
        for (int k = 0; k < 4; k++) {
            const TurnedAxes before = a;
            a = axesAfterF3(a);
            EXPECT_EQ(a.up, start.up) << named(start);
            EXPECT_NE(a.front / 2, before.front / 2) << named(before) << ": F3 is a quarter turn";
            fronts.insert(a.front);
        }
        EXPECT_EQ(fronts.size(), 4u) << named(start);
        EXPECT_TRUE(same(a, start)) << named(start) << ": four F3 are a whole turn";
    }
}

#ifdef FINLINES_IMPORT
// A ship: a hull along z with a mast at one end, y up, so that no two
// turns look alike.
TriMesh ship() {
    TriMesh m;
    auto box = [&m](Point lo, Point hi) {
        const int base = m.vertexCount();
        for (int k = 0; k < 8; k++)
            m.points.push_back({k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z});
        const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : quads)
            for (int corner : {q[0], q[1], q[2], q[0], q[2], q[3]}) m.corners.push_back(base + corner);
    };
    box({-0.5, 0, -2}, {0.5, 1, 2});
    box({-0.25, 1, 1.5}, {0.25, 3, 2});
    return m;
}

// Slot `slot` filled as `finlines --up U --front F ship.obj` fills slot 2
// (slots 1 and 2 have the same load scale).
void fillFor(TurnedAxes axes, int slot) {
    TriMesh mesh = ship();
    const PrepareOptions o = meshFileOptions("ship.obj", axes.up, axes.front, false, false);
    PrepareReport report;
    std::string why;
    ASSERT_TRUE(prepareMesh(&mesh, o, &report, &why)) << why;
    fillSlot(mesh, slot);
}

TEST(TurnSlot, TheUnturnedAxesAreTheTurnThatChangesNothing) {
    EXPECT_EQ(parseAxis(UNTURNED_UP), UNTURNED_AXES.up);
    EXPECT_EQ(parseAxis(UNTURNED_FRONT), UNTURNED_AXES.front);
    TriMesh mesh = ship(), turned = ship();
    turnUpright(&turned, UNTURNED_AXES.up, UNTURNED_AXES.front);
    for (int k = 0; k < mesh.vertexCount(); k++) {
        const Point &a = mesh.points[k], &b = turned.points[k];
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << k;
    }
}

bool equal(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(TurnSlot, FromAnyAxesToAnyTheSlotIsTheOneTheirOptionsFill) {
    const Model& turned = models[2];
    const Model& filled = models[1];
    for (const TurnedAxes from : everyPairOfAxes())
        for (const TurnedAxes to : everyPairOfAxes()) {
            fillFor(from, 2);
            turnSlot(&models[2], from, to);
            fillFor(to, 1);
            const std::string label = named(from) + " turned to " + named(to);
            ASSERT_EQ(turned.vertexCount, filled.vertexCount) << label;
            ASSERT_EQ(turned.triangleCount, filled.triangleCount) << label;
            int differ = 0;
            for (int k = 0; k < turned.vertexCount; k++) differ += !equal(turned.vertices[k], filled.vertices[k]);
            for (int t = 0; t < turned.triangleCount; t++) {
                const ModelTriangle &a = turned.triangles[t], &b = filled.triangles[t];
                differ += a.vertexA != b.vertexA || a.vertexB != b.vertexB || a.vertexC != b.vertexC ||
                          !equal(a.normal, b.normal) || !equal(a.centroid, b.centroid);
            }
            ASSERT_EQ(differ, 0) << label << ": vertices and triangles that differ";
        }
}

// Every sequence of F2 and F3 up to five keys, and a long mixed one, from
// each of the 24 axes: the slot turned once, from the first axes to the
// last, is the slot turned at every key, byte for byte (what a replay's
// composed run of turns relies on).
TEST(TurnSlot, ARunOfTurnsInOnePassIsTheRunTurnedKeyByKey) {
    std::vector<std::vector<bool>> runs;  // true: F2
    for (int length = 1; length <= 5; length++)
        for (int bits = 0; bits < (1 << length); bits++) {
            std::vector<bool> run;
            for (int k = 0; k < length; k++) run.push_back((bits >> k) & 1);
            runs.push_back(run);
        }
    std::vector<bool> mixed;
    for (int k = 0; k < 997; k++) mixed.push_back((k * 7919 / 13) % 3 != 0);
    runs.push_back(mixed);
    const Model& stepped = models[2];
    const Model& once = models[1];
    for (const TurnedAxes start : everyPairOfAxes())
        for (const std::vector<bool>& run : runs) {
            fillFor(start, 2);
            fillFor(start, 1);
            TurnedAxes a = start;
            for (bool f2 : run) {
                const TurnedAxes next = f2 ? axesAfterF2(a) : axesAfterF3(a);
                turnSlot(&models[2], a, next);
                a = next;
            }
            turnSlot(&models[1], start, a);
            const std::string label = named(start) + ", " + std::to_string(run.size()) + " keys";
            int differ = 0;
            for (int k = 0; k < stepped.vertexCount; k++) differ += !equal(stepped.vertices[k], once.vertices[k]);
            for (int t = 0; t < stepped.triangleCount; t++)
                differ += !equal(stepped.triangles[t].normal, once.triangles[t].normal) ||
                          !equal(stepped.triangles[t].centroid, once.triangles[t].centroid);
            ASSERT_EQ(differ, 0) << label << ": vertices and triangles that differ";
        }
}
#endif

}  // namespace
