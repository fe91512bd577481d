// choose_axes_test.cpp - the importer's choice of axes on small made-up
// meshes: the format's up and when it gives way, the base an object rests
// on, the two conventions agreeing, the mirror plane, the side that shows
// more, flat things.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "import/import.h"

namespace {

struct Box {
    Point low, high;
};

// Boxes as one mesh, each corner a vertex of its own box.
TriMesh boxes(std::initializer_list<Box> list) {
    TriMesh m;
    for (const Box& b : list) {
        const int base = m.vertexCount();
        for (int k = 0; k < 8; k++)
            m.points.push_back({k & 1 ? b.high.x : b.low.x, k & 2 ? b.high.y : b.low.y, k & 4 ? b.high.z : b.low.z});
        const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : q)
            for (int t : {0, 1, 2, 0, 2, 3}) m.corners.push_back(base + f[t]);
    }
    return m;
}

// A table 2 long (x), 1 deep (y) and 1 high (z): a top on four legs.
TriMesh table() {
    return boxes({{{-1, -0.5, 0.9}, {1, 0.5, 1}},
                  {{-1, -0.5, 0}, {-0.9, -0.4, 0.9}},
                  {{0.9, -0.5, 0}, {1, -0.4, 0.9}},
                  {{-1, 0.4, 0}, {-0.9, 0.5, 0.9}},
                  {{0.9, 0.4, 0}, {1, 0.5, 0.9}}});
}

// (x, y, z) to (x, z, -y): what was up along z is up along y.
TriMesh zToY(TriMesh m) {
    for (Point& p : m.points) p = {p.x, p.z, -p.y};
    return m;
}

// An animal 3.4 long (x) and 0.6 wide, z up: its body rounded (a diamond
// across) on four legs set in under it, a head at +x. On its side it rests
// on the edge of its body: it would topple.
TriMesh animal() {
    TriMesh m = boxes({{{-1.5, -0.25, 0}, {-1.3, -0.15, 0.75}},
                       {{1.3, -0.25, 0}, {1.5, -0.15, 0.75}},
                       {{-1.5, 0.15, 0}, {-1.3, 0.25, 0.75}},
                       {{1.3, 0.15, 0}, {1.5, 0.25, 0.75}},
                       {{1.5, -0.1, 1.1}, {1.9, 0.1, 1.4}}});
    const int body = m.vertexCount();
    for (double x : {-1.5, 1.5})
        for (const Point& p : {Point{x, 0, 0.7}, Point{x, 0.3, 1.0}, Point{x, 0, 1.3}, Point{x, -0.3, 1.0}})
            m.points.push_back(p);
    for (int i = 0; i < 4; i++) {
        const int a = body + i, b = body + (i + 1) % 4, c = a + 4, d = b + 4;
        m.corners.insert(m.corners.end(), {a, b, d, a, d, c});
    }
    // Its rump and chest come to a point, as round bodies do: nothing flat
    // to stand it on its end.
    m.points.push_back({-1.7, 0, 1.0});
    m.points.push_back({1.7, 0, 1.0});
    for (int i = 0; i < 4; i++) {
        const int a = body + i, b = body + (i + 1) % 4;
        m.corners.insert(m.corners.end(), {body + 8, b, a, body + 9, a + 4, b + 4});
    }
    return m;
}

// (x, y, z) of a z-up file to (x, -z, y) of a y-up one and back: the turn
// between the two conventions.
TriMesh zUpToYUp(TriMesh m) {
    for (Point& p : m.points) p = {p.x, p.z, -p.y};
    return m;
}
TriMesh yUpToZUp(TriMesh m) {
    for (Point& p : m.points) p = {p.x, -p.z, p.y};
    return m;
}

// A chair, z up, 1 wide, its back at +y set in from the seat's edge:
// mirrored in x = 0.
TriMesh chair() {
    return boxes({{{-0.5, -0.5, 0.5}, {0.5, 0.5, 0.6}},
                  {{-0.5, 0.3, 0.6}, {0.5, 0.4, 1.6}},
                  {{-0.5, -0.5, 0}, {-0.4, -0.4, 0.5}},
                  {{0.4, -0.5, 0}, {0.5, -0.4, 0.5}},
                  {{-0.5, 0.4, 0}, {-0.4, 0.5, 0.5}},
                  {{0.4, 0.4, 0}, {0.5, 0.5, 0.5}}});
}

// Turned a quarter about z: (x, y, z) to (y, -x, z); the chair's mirror
// plane is then y = 0.
TriMesh sideways(TriMesh m) {
    for (Point& p : m.points) p = {p.y, -p.x, p.z};
    return m;
}

// Turned half round about x: what was up is down.
TriMesh upsideDown(TriMesh m) {
    for (Point& p : m.points) p = {p.x, -p.y, -p.z};
    return m;
}

TEST(ChooseAxes, UpFromTheFormatUnlessItWouldTopple) {
    struct Case {
        const char* name;
        TriMesh mesh;
        const char* up;
        const char* rule;
    } cases[] = {
        // Formats without an up: the base it rests on.
        {"table.off", table(), "z", "z is up: it rests on its base (resting "},
        {"table.PLY", zToY(table()), "y", "y is up: it rests on its base (resting "},
        // A format's up stands while the object stands on it: a table on its
        // end or on its side stays so.
        {"table.stl", table(), "z", "STL files are z-up and it stands so (resting "},
        {"table.3mf", table(), "z", "3MF files are z-up and it stands so (resting "},
        {"y-up.stl", zToY(table()), "z", "STL files are z-up and it stands so (resting "},
        {"z-up.obj", table(), "y", "OBJ files are y-up and it stands so (resting "},
        {"table.3ds", zToY(table()), "y", "3DS files are y-up and it stands so (resting "},
        // ... and gives way where it would topple: a y-up animal written as
        // STL lies on the edge of its body.
        {"animal.stl", zUpToYUp(animal()), "y", "y is up, as the other convention has it (resting "},
        {"animal.obj", animal(), "z", "z is up, as the other convention has it (resting "},
        // ... to the base it rests on best where it does not stand the
        // other convention's way up either (on its back).
        {"upside-down.obj", upsideDown(animal()), "-z", "-z is up: it rests on its base (resting "},
        // ... or where it would lay it on its side, its mirror plane level: a
        // z-up chair written as OBJ.
        {"chair.obj", sideways(chair()), "z", "z is up, as the other convention has it (resting "},
        // glTF is y-up by definition, and Collada as assimp turns it: no
        // geometry overrules them.
        {"z-up.gltf", animal(), "y", "glTF files are y-up and it rests well on no other axis (resting 0.00"},
        {"z-up.dae", animal(), "y", "Collada files are y-up and it rests well on no other axis (resting 0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxesChoice choice = chooseAxes(c.mesh, c.name);
        EXPECT_STREQ(axisName(choice.up), c.up);
        EXPECT_EQ(choice.rule.substr(0, std::string(c.rule).size()), c.rule) << choice.rule;
    }
    EXPECT_NE(chooseAxes(zUpToYUp(animal()), "animal.stl").rule.find(", where STL files' z-up would topple (0.00)"),
              std::string::npos);
    EXPECT_NE(chooseAxes(sideways(chair()), "chair.obj").rule.find(", where OBJ files' y-up would lay it on its side"),
              std::string::npos);
}

// Boxes 1 x 1 x 3 long along each axis: as written in a y-up OBJ they keep
// its up (standing when long in y, lying 3 long across the view else), and
// the same boxes turned to a z-up STL by the turn between the conventions
// come out as the same picture: the same mesh once turned upright.
TEST(ChooseAxes, BoxesKeepTheirFilesUpAndBothConventionsAgree) {
    const struct {
        Point high;
        const char* front;  // in the OBJ
        double tall;        // its height once turned
    } cases[] = {{{3, 1, 1}, "z", 1}, {{1, 3, 1}, "z", 3}, {{1, 1, 3}, "x", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.high.x * 100 + c.high.y * 10 + c.high.z);
        const TriMesh obj = boxes({{{0, 0, 0}, c.high}});
        const AxesChoice y = chooseAxes(obj, "box.obj");
        EXPECT_STREQ(axisName(y.up), "y") << y.rule;
        EXPECT_STREQ(axisName(y.front), c.front) << y.rule;
        const TriMesh stl = yUpToZUp(obj);
        const AxesChoice z = chooseAxes(stl, "box.stl");
        EXPECT_STREQ(axisName(z.up), "z") << z.rule;
        TriMesh a = obj, b = stl;
        turnUpright(&a, y.up, y.front);
        turnUpright(&b, z.up, z.front);
        ASSERT_EQ(a.points.size(), b.points.size());
        for (size_t i = 0; i < a.points.size(); i++) {
            EXPECT_EQ(a.points[i].x, b.points[i].x) << i;
            EXPECT_EQ(a.points[i].y, b.points[i].y) << i;
            EXPECT_EQ(a.points[i].z, b.points[i].z) << i;
        }
        const Bounds box = meshBounds(a);
        EXPECT_EQ(box.high.z - box.low.z, c.tall);
    }
}

TEST(ChooseAxes, WhatRestsOnNoBaseStaysYUp) {
    // An octahedron stands on a point whichever way it is turned.
    TriMesh m;
    m.points = {{1, 0, 0}, {-1, 0, 0}, {0, 1.5, 0}, {0, -1.5, 0}, {0, 0, 2}, {0, 0, -2}};
    m.corners = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    const AxesChoice choice = chooseAxes(m, "octahedron.off");
    EXPECT_STREQ(axisName(choice.up), "y");
    EXPECT_EQ(choice.rule.find("rests"), std::string::npos) << choice.rule;
    for (int axis = 0; axis < 6; axis++) EXPECT_EQ(restingScore(m, axis), 0) << axisName(axis);
}

// `m` with `part` added.
void add(TriMesh* m, const TriMesh& part) {
    for (int corner : part.corners) m->corners.push_back(m->vertexCount() + corner);
    m->points.insert(m->points.end(), part.points.begin(), part.points.end());
}

// A grid of `n` x `n` small studs on the face y = `y` (sticking out towards
// `out`, +1 or -1) over x0..x1 and z0..z1: the fine detail of a face, a
// cushion's buttons, a door's panels.
TriMesh studs(double y, int out, double x0, double x1, double z0, double z1, int n) {
    TriMesh m;
    const double dx = (x1 - x0) / n, dz = (z1 - z0) / n;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const double a = x0 + (i + 0.25) * dx, c = z0 + (j + 0.25) * dz;
            const double y0 = out > 0 ? y : y - 0.02, y1 = out > 0 ? y + 0.02 : y;
            add(&m, boxes({{{a, y0, c}, {a + dx / 2, y1, c + dz / 2}}}));
        }
    return m;
}

TriMesh mirroredInY(TriMesh m) {
    for (Point& p : m.points) p.y = -p.y;
    for (size_t t = 0; t + 2 < m.corners.size(); t += 3) std::swap(m.corners[t + 1], m.corners[t + 2]);
    return m;
}

TEST(ChooseAxes, TheSideToShowFromAMirrorPlane) {
    // z up throughout (STL files, whose z-up they stand on). The animal:
    // its mirror plane is y = 0, and it is shown across it, from the side.
    const TriMesh animal = ::animal();
    // A bust: a head over a block, mirrored in y = 0, its face towards -x
    // with a nose and eyes (fine detail) on it: shown along the plane from
    // the side that shows more, whichever way it faces.
    TriMesh bust = boxes({{{-0.5, -0.6, 0}, {0.5, 0.6, 0.6}}, {{-0.4, -0.4, 0.6}, {0.4, 0.4, 1.6}},
                          {{-0.55, -0.05, 0.9}, {-0.4, 0.05, 1.1}}});
    for (const double y : {-0.2, 0.2}) add(&bust, boxes({{{-0.42, y - 0.05, 1.2}, {-0.4, y + 0.05, 1.25}}}));
    TriMesh backwards = bust;
    for (Point& p : backwards.points) p.x = -p.x;
    for (size_t t = 0; t + 2 < backwards.corners.size(); t += 3) std::swap(backwards.corners[t + 1], backwards.corners[t + 2]);
    // A cupboard 1 wide, 0.6 deep and 2 high on a plinth, its door at +y
    // with a handle off its middle and panels on its upper half: no mirror
    // plane, and the door is the side that shows the most.
    TriMesh cupboard = boxes({{{0, 0, 0.15}, {1, 0.6, 2}}, {{0.8, 0.6, 0.9}, {0.85, 0.68, 1.3}},
                              {{0.05, 0.05, 0}, {0.95, 0.5, 0.15}}});
    add(&cupboard, studs(0.6, 1, 0.05, 0.75, 0.8, 1.9, 3));
    struct Case {
        const char* name;
        const TriMesh* mesh;
        const char* front;
        bool sideOn;
        const char* rule;
    } cases[] = {
        {"animal.stl", &animal, "-y", true, "seen across its mirror plane"},
        {"bust.stl", &bust, "-x", false, "seen along its mirror plane, from the side that shows more ("},
        {"backwards.stl", &backwards, "x", false, "seen along its mirror plane, from the side that shows more ("},
        {"cupboard.stl", &cupboard, "y", false, "seen from the side that shows the most ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxesChoice choice = chooseAxes(*c.mesh, c.name);
        EXPECT_STREQ(axisName(choice.up), "z");
        EXPECT_STREQ(axisName(choice.front), c.front);
        EXPECT_EQ(choice.sideOn, c.sideOn);
        EXPECT_NE(choice.rule.find(c.rule), std::string::npos) << choice.rule;
    }
    // A long block with a chimney at one corner: no mirror plane, nothing
    // open, long: the side-on rule.
    const TriMesh crooked = boxes({{{0, 0, 0}, {2, 0.5, 1}}, {{1.6, 0.3, 1}, {1.9, 0.5, 1.4}}});
    const AxesChoice side = chooseAxes(crooked, "crooked.stl");
    EXPECT_STREQ(axisName(side.front), "-y") << side.rule;
    EXPECT_TRUE(side.sideOn);
    EXPECT_LT(mirrorMismatch(animal, 1), 0.01);
    EXPECT_GE(mirrorMismatch(crooked, 0), 0.49);
    EXPECT_GE(mirrorMismatch(crooked, 1), 0.49);
    EXPECT_GT(mirrorMismatch(cupboard, 0), 0.5);

    // The same animal with its tail swung out to +y: its box is no longer
    // halved by its mirror plane, the centre of its surface still nearly is.
    // A mane along its spine (from its rump to its middle) gives it as many
    // vertices as a tail is a small part of.
    TriMesh tailed = animal;
    for (int i = 0; i < 12; i++) add(&tailed, boxes({{{-1.5 + 0.12 * i, -0.05, 1.3}, {-1.45 + 0.12 * i, 0.05, 1.4}}}));
    add(&tailed, boxes({{{-1.9, 0.1, 0.98}, {-1.88, 1.6, 1.0}}}));
    EXPECT_LT(mirrorMismatch(tailed, 1), 0.3);
    const AxesChoice swung = chooseAxes(tailed, "tailed.stl");
    EXPECT_STREQ(axisName(swung.front), "-y") << swung.rule;
}

TEST(ChooseAxes, TheFrontFromWhatFacesWhichWayAndFlatThingsFromTheSide) {
    // A chair, z up, its back at +y (set in from the seat's edge, so that it
    // does not rest on it), buttons on the cushion of its back: mirrored in
    // x = 0, it is seen from its open side, over its seat, -y, where
    // modelling tools face a z-up model, and turned y-up from +z. The same
    // chair faced the other way (as a package that models its furniture
    // facing -z does) is seen from its front all the same.
    TriMesh chair = ::chair();
    add(&chair, studs(0.3, -1, -0.4, 0.4, 0.7, 1.5, 3));
    // Its back alone on a stand: nothing open, the buttons on one side.
    TriMesh back = boxes({{{-0.5, 0.3, 0.6}, {0.5, 0.4, 1.6}}, {{-0.2, 0.1, 0}, {0.2, 0.6, 0.6}}});
    add(&back, studs(0.3, -1, -0.4, 0.4, 0.7, 1.5, 3));
    // A spider, z up: a low body and head on legs spread across it, wider than long;
    // mirrored in y = 0, it is seen across that plane.
    const TriMesh spider = boxes({{{-0.5, -0.3, 0.1}, {0.5, 0.3, 0.4}},
                                  {{0.5, -0.15, 0.15}, {0.7, 0.15, 0.35}},
                                  {{-0.4, -1, 0}, {-0.3, 1, 0.1}},
                                  {{0.3, -1, 0}, {0.4, 1, 0.1}}});
    struct Case {
        const char* name;
        TriMesh mesh;
        const char* up;
        const char* front;
        bool sideOn;
        const char* rule;
    } cases[] = {
        {"chair.stl", chair, "z", "-y", false, "seen from its open side ("},
        {"chair.obj", zToY(chair), "y", "z", false, "seen from its open side ("},
        {"facing-away.stl", mirroredInY(chair), "z", "y", false, "seen from its open side ("},
        {"facing-away.obj", zToY(mirroredInY(chair)), "y", "-z", false, "seen from its open side ("},
        // Without its seat, the cushion's buttons tell the front.
        {"back.stl", back, "z", "-y", false, "seen along its mirror plane, from the side that shows more ("},
        {"back-away.stl", mirroredInY(back), "z", "y", false, "seen along its mirror plane, from the side that shows more ("},
        {"spider.stl", spider, "z", "-y", true, "seen across its mirror plane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxesChoice choice = chooseAxes(c.mesh, c.name);
        EXPECT_STREQ(axisName(choice.up), c.up);
        EXPECT_STREQ(axisName(choice.front), c.front);
        EXPECT_EQ(choice.sideOn, c.sideOn);
        EXPECT_NE(choice.rule.find(c.rule), std::string::npos) << choice.rule;
    }
}

}  // namespace
