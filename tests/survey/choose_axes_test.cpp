// choose_axes_test.cpp - the importer's choice of axes on small made-up
// meshes: the format's rule, the base an object rests on, the mirror plane,
// the side it leans to, the front modelling tools give it, flat things.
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

TEST(ChooseAxes, UpFromTheFormatOrFromTheBaseItRestsOn) {
    struct Case {
        const char* name;
        TriMesh mesh;
        const char* up;
        const char* rule;
    } cases[] = {
        {"table.obj", table(), "z", "z is up: it rests on its base"},
        {"table.PLY", zToY(table()), "y", "y is up: it rests on its base"},
        {"table.stl", table(), "z", "STL files are taken as z-up"},
        {"table.3mf", table(), "z", "3MF files are taken as z-up"},
        // A y-up table written as STL stands on its legs, not on its end.
        {"y-up.stl", zToY(table()), "y", "y is up: it rests on its base"},
        // glTF is y-up by definition, and Collada as assimp turns it: no
        // geometry overrules them.
        {"z-up.gltf", table(), "y", "glTF files are y-up"},
        {"z-up.dae", table(), "y", "Collada files carry their own up axis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxesChoice choice = chooseAxes(c.mesh, c.name);
        EXPECT_STREQ(axisName(choice.up), c.up);
        EXPECT_EQ(choice.rule.substr(0, std::string(c.rule).size()), c.rule) << choice.rule;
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

TEST(ChooseAxes, TheSideToShowFromAMirrorPlane) {
    // z up throughout. An animal 3.4 long (x) and 0.6 wide, its body
    // rounded (a diamond across), on four legs under it: its mirror plane is y = 0,
    // and it is shown across it, from the side.
    TriMesh animal = boxes({{{-1.5, -0.15, 0}, {-1.3, -0.05, 0.75}},
                            {{1.3, -0.15, 0}, {1.5, -0.05, 0.75}},
                            {{-1.5, 0.05, 0}, {-1.3, 0.15, 0.75}},
                            {{1.3, 0.05, 0}, {1.5, 0.15, 0.75}},
                            {{1.5, -0.1, 1.1}, {1.9, 0.1, 1.4}}});
    const int body = animal.vertexCount();
    for (double x : {-1.5, 1.5})
        for (const Point& p : {Point{x, 0, 0.7}, Point{x, 0.3, 1.0}, Point{x, 0, 1.3}, Point{x, -0.3, 1.0}})
            animal.points.push_back(p);
    for (int i = 0; i < 4; i++) {
        const int a = body + i, b = body + (i + 1) % 4, c = a + 4, d = b + 4;
        animal.corners.insert(animal.corners.end(), {a, b, d, a, d, c});
    }
    // Its rump and chest come to a point, as round bodies do: nothing flat
    // to stand it on its end.
    animal.points.push_back({-1.7, 0, 1.0});
    animal.points.push_back({1.7, 0, 1.0});
    for (int i = 0; i < 4; i++) {
        const int a = body + i, b = body + (i + 1) % 4;
        animal.corners.insert(animal.corners.end(), {body + 8, b, a, body + 9, a + 4, b + 4});
    }
    // A bust: a head over a block, its face jutting out towards +x; its
    // mirror plane is y = 0 too, and it is shown along it from the front.
    const TriMesh bust = boxes({{{-0.5, -0.6, 0}, {0.5, 0.6, 0.6}}, {{-0.3, -0.4, 0.6}, {0.9, 0.4, 1.6}}});
    TriMesh backwards = bust;
    for (Point& p : backwards.points) p.x = -p.x;
    // Nothing mirrors this L across either vertical plane: the side-on rule.
    const TriMesh crooked = boxes({{{0, 0, 0}, {2, 0.5, 1}}, {{0, 0.5, 0}, {0.5, 1.7, 1}}, {{1.2, 0.9, 0}, {1.3, 1.0, 0.3}}});
    struct Case {
        const char* name;
        const TriMesh* mesh;
        const char* front;
        bool sideOn;
        const char* rule;
    } cases[] = {
        {"animal.obj", &animal, "y", true, "seen across its mirror plane"},
        {"bust.obj", &bust, "x", false, "seen along its mirror plane, from the side it leans to"},
        {"backwards.obj", &backwards, "-x", false, "seen along its mirror plane, from the side it leans to"},
        {"crooked.stl", &crooked, axisName(sideOnFront(crooked, parseAxis("z"))), true, "STL files are taken as z-up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxesChoice choice = chooseAxes(*c.mesh, c.name);
        EXPECT_STREQ(axisName(choice.up), "z");
        EXPECT_STREQ(axisName(choice.front), c.front);
        EXPECT_EQ(choice.sideOn, c.sideOn);
        const std::string rule = c.rule;
        EXPECT_EQ(choice.rule.substr(choice.rule.size() - std::min(choice.rule.size(), rule.size())), rule)
            << choice.rule;
    }
    EXPECT_LT(mirrorMismatch(animal, 1), 0.01);
    EXPECT_GT(mirrorMismatch(crooked, 0), 0.5);
    EXPECT_GT(mirrorMismatch(crooked, 1), 0.5);

    // The same animal with its tail swung out to +y: its box is no longer
    // halved by its mirror plane, the centre of its surface still nearly is.
    // A mane along its spine (from its rump to its middle) gives it as many
    // vertices as a tail is a small part of.
    TriMesh tailed = animal;
    auto add = [&tailed](const TriMesh& part) {
        for (int corner : part.corners) tailed.corners.push_back(tailed.vertexCount() + corner);
        tailed.points.insert(tailed.points.end(), part.points.begin(), part.points.end());
    };
    for (int i = 0; i < 12; i++) add(boxes({{{-1.5 + 0.12 * i, -0.05, 1.3}, {-1.45 + 0.12 * i, 0.05, 1.4}}}));
    add(boxes({{{-1.9, 0.1, 0.98}, {-1.88, 1.6, 1.0}}}));
    EXPECT_LT(mirrorMismatch(tailed, 1), 0.3);
    const AxesChoice swung = chooseAxes(tailed, "tailed.obj");
    EXPECT_STREQ(axisName(swung.front), "y") << swung.rule;
}

TEST(ChooseAxes, TheFrontModellingToolsGiveAndFlatThingsFromTheSide) {
    // A chair, z up, its back at +y (set in from the seat's edge, so that it
    // does not rest on it): mirrored in x = 0, the centre of its
    // surface leans to its back, and its front is -y, where modelling
    // tools face a z-up model; turned y-up, its front is +z.
    const TriMesh chair = boxes({{{-0.5, -0.5, 0.5}, {0.5, 0.5, 0.6}},
                                 {{-0.5, 0.3, 0.6}, {0.5, 0.4, 1.6}},
                                 {{-0.5, -0.5, 0}, {-0.4, -0.4, 0.5}},
                                 {{0.4, -0.5, 0}, {0.5, -0.4, 0.5}},
                                 {{-0.5, 0.4, 0}, {-0.4, 0.5, 0.5}},
                                 {{0.4, 0.4, 0}, {0.5, 0.5, 0.5}}});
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
        {"chair.obj", chair, "z", "-y", false, "seen along its mirror plane, from the side modelling tools face forward"},
        {"chair.off", zToY(chair), "y", "z", false, "seen along its mirror plane, from the side modelling tools face forward"},
        {"spider.obj", spider, "z", "y", true, "seen across its mirror plane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AxesChoice choice = chooseAxes(c.mesh, c.name);
        EXPECT_STREQ(axisName(choice.up), c.up);
        EXPECT_STREQ(axisName(choice.front), c.front);
        EXPECT_EQ(choice.sideOn, c.sideOn);
        const std::string rule = c.rule;
        EXPECT_EQ(choice.rule.substr(choice.rule.size() - std::min(choice.rule.size(), rule.size())), rule)
            << choice.rule;
    }
}

}  // namespace
