// bundled_models.cpp - the four model files in data/, as the viewer's
// reader loads them: the counts data/README.md states, indices in range,
// few degenerate triangles, sized and centred for their slots, closed parts
// facing outwards.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/convert/convert_support.h"

namespace {

struct Bundled {
    const char* file;
    int slot;
    bool closed;  // every part closed (the face is an open mesh)
};

const Bundled BUNDLED[] = {
    {"face.dat", 3, false}, {"venus.dat", 0, true}, {"lrover.dat", 1, true}, {"sparks.dat", 2, true}};

std::string dataFile(const char* name) { return std::string(FINLINES_DATA_DIR) + "/" + name; }

// The row "| `face.dat` | slot | ... | vertices | triangles | ... |" of the
// README's table; -1 counts when the row is missing.
struct Stated {
    int vertices = -1, triangles = -1;
};
Stated statedCounts(const char* file) {
    std::ifstream in(dataFile("README.md"));
    const std::string start = std::string("| `") + file + "` |";
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, start.size(), start) != 0) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|')) cells.push_back(cell);
        Stated s;
        if (cells.size() >= 7) {
            s.vertices = std::stoi(cells[5]);
            s.triangles = std::stoi(cells[6]);
        }
        return s;
    }
    return {};
}

class BundledModels : public ::testing::TestWithParam<Bundled> {};

TEST_P(BundledModels, LoadWithTheStatedCountsAndSoundIndices) {
    const Bundled& b = GetParam();
    const Loaded loaded = readIntoSlot(dataFile(b.file), b.slot);
    ASSERT_NE(loaded.model, nullptr) << loaded.why;
    const Model* m = loaded.model;
    const Stated stated = statedCounts(b.file);
    EXPECT_EQ(m->vertexCount, stated.vertices) << "data/README.md says otherwise";
    EXPECT_EQ(m->triangleCount, stated.triangles) << "data/README.md says otherwise";
    EXPECT_LE(m->vertexCount, MAX_MODEL_VERTICES);
    EXPECT_LE(m->triangleCount, MAX_MODEL_TRIANGLES);
    std::vector<char> used(m->vertexCount, 0);
    for (int t = 0; t < m->triangleCount; t++) {
        const int* v = &m->triangles[t].vertexA;
        for (int i = 0; i < 3; i++) {
            ASSERT_GE(v[i], 0) << "triangle " << t;
            ASSERT_LT(v[i], m->vertexCount) << "triangle " << t;
            used[v[i]] = 1;
        }
    }
    // Unused vertices would widen nothing the viewer draws, but tell of a
    // conversion gone wrong.
    EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
    // Degenerate triangles get no fins or silhouettes: a handful is noise,
    // a flood would blank the model in the line modes.
    EXPECT_LE(zeroNormals(m), m->triangleCount / 1000);
}

TEST_P(BundledModels, FillTheDefaultViewFromTheOrigin) {
    const Bundled& b = GetParam();
    const Loaded loaded = readIntoSlot(dataFile(b.file), b.slot);
    ASSERT_NE(loaded.model, nullptr) << loaded.why;
    const Box box = boundsOf(loaded.model);
    EXPECT_NEAR(box.largest(), 300.0f, 3.0f);
    EXPECT_NEAR(box.low.x + box.high.x, 0.0f, 3.0f);
    EXPECT_NEAR(box.low.y + box.high.y, 0.0f, 3.0f);
    EXPECT_NEAR(box.low.z + box.high.z, 0.0f, 3.0f);
}

TEST_P(BundledModels, ClosedPartsFaceOutwards) {
    const Bundled& b = GetParam();
    const Loaded loaded = readIntoSlot(dataFile(b.file), b.slot);
    ASSERT_NE(loaded.model, nullptr) << loaded.why;
    const PartReport parts = partsOf(loaded.model);
    EXPECT_EQ(parts.closedInward, 0);
    if (b.closed) {
        EXPECT_EQ(parts.open, 0);
        EXPECT_GE(parts.closedOutward, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, BundledModels, ::testing::ValuesIn(BUNDLED), [](const auto& info) {
    std::string n = info.param.file;
    return n.substr(0, n.find('.'));
});

TEST(BundledJeep, IsManyClosedPartsWithinTheStatedSize) {
    // Interpenetrating closed parts are what gives the intersection modes
    // their curves; the triangle budget keeps the frame rate usable.
    const Loaded loaded = readIntoSlot(dataFile("lrover.dat"), 1);
    ASSERT_NE(loaded.model, nullptr) << loaded.why;
    EXPECT_GE(loaded.model->triangleCount, 10000);
    EXPECT_LE(loaded.model->triangleCount, 40000);
    EXPECT_GT(partsOf(loaded.model).closedOutward, 50);
}

}  // namespace
