// hostile_mesh_wire.cpp - the answer a child hands back, taken apart by the
// one wire reader: answers broken in every way a broken child could break
// them are refused with the right verdict and leave no mesh; good ones come
// back as they were written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "import/mesh_wire.h"
#include "tests/support/scratch_folder.h"

namespace {

// Small limits, so that a fixture of a few triangles goes over them.
constexpr MeshWireLimits LIMITS = {4, 2};

// Byte offsets of the header's fields (mesh_wire.h).
constexpr size_t KIND_AT = 4, REASON_BYTES_AT = 24, POINTS_AT = 32, CORNERS_AT = 40;
constexpr size_t HEADER_BYTES = 48;

TriMesh twoTriangles() {
    TriMesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1.5, 2.25, -3}};
    m.corners = {0, 1, 2, 2, 1, 3};
    return m;
}

MeshWireInfo meshInfo() {
    MeshWireInfo info;
    info.kind = WIRE_MESH;
    info.slot = 2;
    info.notes.merged = 5;
    info.notes.skipped = 1;
    info.notes.meshes = 3;
    return info;
}

MeshWireInfo refusal(const std::string& reason, int kind = WIRE_REFUSED) {
    MeshWireInfo info;
    info.kind = kind;
    info.reason = reason;
    return info;
}

// What the writer puts on a file descriptor, read back as bytes.
std::string written(const MeshWireInfo& info, const TriMesh& mesh) {
    FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (!file) return "";
    EXPECT_TRUE(writeMeshWire(fileno(file), info, mesh));
    const std::string bytes = takeWrittenBytes(file);
    EXPECT_EQ(bytes.size(), meshWireBytes(info, mesh));
    return bytes;
}

template <class T>
void patch(std::string* bytes, size_t at, T value) {
    std::memcpy(&(*bytes)[at], &value, sizeof value);
}

struct WireCase {
    const char* name;
    MeshWireInfo info;
    TriMesh mesh;
    std::function<void(std::string*)> spoil;  // nullptr: the bytes as written
    MeshWireVerdict verdict;
};

void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

class MeshWire : public ::testing::TestWithParam<WireCase> {};

void expectEmpty(const TriMesh& mesh) {
    EXPECT_EQ(mesh.vertexCount(), 0);
    EXPECT_EQ(mesh.corners.size(), 0u);
}

// A good answer comes back field for field (the reason cut to the limit);
// a bad one gets its verdict and no mesh, whatever the caller held.
TEST_P(MeshWire, GetsItsVerdict) {
    const WireCase& c = GetParam();
    std::string bytes = written(c.info, c.mesh);
    if (c.spoil) c.spoil(&bytes);
    TriMesh mesh = twoTriangles();  // what the caller held before
    MeshWireInfo info;
    ASSERT_EQ(decodeMeshWire(bytes, LIMITS, &info, &mesh), c.verdict);
    if (c.verdict != WIRE_TAKEN) return expectEmpty(mesh);
    EXPECT_EQ(info.kind, c.info.kind);
    EXPECT_EQ(info.slot, c.info.slot);
    EXPECT_EQ(info.notes.merged, c.info.notes.merged);
    EXPECT_EQ(info.notes.skipped, c.info.notes.skipped);
    EXPECT_EQ(info.notes.meshes, c.info.notes.meshes);
    EXPECT_EQ(info.reason, c.info.reason.substr(0, MAX_WIRE_REASON));
    if (c.info.kind != WIRE_MESH) return expectEmpty(mesh);
    ASSERT_EQ(mesh.vertexCount(), c.mesh.vertexCount());
    EXPECT_EQ(std::memcmp(mesh.points.data(), c.mesh.points.data(), mesh.points.size() * sizeof(Point)), 0);
    EXPECT_EQ(mesh.corners, c.mesh.corners);
}

TriMesh withCorners(std::vector<int> corners) {
    TriMesh m = twoTriangles();
    m.corners = std::move(corners);
    return m;
}

TriMesh withPoints(size_t count) {
    TriMesh m = twoTriangles();
    m.points.resize(count, {0, 0, 0});
    return m;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MeshWire,
    ::testing::Values(
        WireCase{"a_mesh_at_the_limits", meshInfo(), twoTriangles(), nullptr, WIRE_TAKEN},
        WireCase{"a_refusal", refusal("holds no faces"), twoTriangles(), nullptr, WIRE_TAKEN},
        WireCase{"a_stop", refusal("", WIRE_STOPPED), TriMesh(), nullptr, WIRE_TAKEN},
        WireCase{"a_long_reason_cut_by_the_writer", refusal(std::string(MAX_WIRE_REASON + 100, 'r')), TriMesh(),
                 nullptr, WIRE_TAKEN},
        WireCase{"wrong_magic", meshInfo(), twoTriangles(), [](std::string* b) { (*b)[0] ^= 1; }, WIRE_NOT_OURS},
        WireCase{"unknown_kind", meshInfo(), twoTriangles(), [](std::string* b) { patch<int32_t>(b, KIND_AT, 7); },
                 WIRE_NOT_OURS},
        WireCase{"a_refusal_that_carries_a_mesh", meshInfo(), twoTriangles(),
                 [](std::string* b) { patch<int32_t>(b, KIND_AT, WIRE_REFUSED); }, WIRE_NOT_OURS},
        WireCase{"more_points_than_the_limit", meshInfo(), withPoints(5), nullptr, WIRE_TOO_BIG},
        WireCase{"more_triangles_than_the_limit", meshInfo(), withCorners({0, 1, 2, 0, 1, 2, 0, 1, 2}), nullptr,
                 WIRE_TOO_BIG},
        // Refused before anything is allocated for them.
        WireCase{"counts_of_a_terabyte", meshInfo(), twoTriangles(),
                 [](std::string* b) {
                     patch<int64_t>(b, POINTS_AT, (int64_t)1 << 40);
                     patch<int64_t>(b, CORNERS_AT, (int64_t)3 << 40);
                 },
                 WIRE_TOO_BIG},
        WireCase{"negative_points", meshInfo(), twoTriangles(), [](std::string* b) { patch<int64_t>(b, POINTS_AT, -1); },
                 WIRE_NOT_OURS},
        WireCase{"corners_not_a_multiple_of_3", meshInfo(), withCorners({0, 1, 2, 3}), nullptr, WIRE_NOT_OURS},
        WireCase{"an_index_at_the_count", meshInfo(), withCorners({0, 1, 2, 2, 1, 4}), nullptr, WIRE_BAD_INDEX},
        WireCase{"a_negative_index", meshInfo(), withCorners({0, -1, 2}), nullptr, WIRE_BAD_INDEX},
        WireCase{"a_byte_left_over", meshInfo(), twoTriangles(), [](std::string* b) { b->push_back('x'); },
                 WIRE_LEFT_OVER},
        WireCase{"a_reason_too_long", refusal("why"), TriMesh(),
                 [](std::string* b) {
                     patch<uint32_t>(b, REASON_BYTES_AT, MAX_WIRE_REASON + 1);
                     b->resize(HEADER_BYTES + MAX_WIRE_REASON + 1, 'r');
                 },
                 WIRE_REASON_TOO_LONG}),
    [](const auto& info) { return std::string(info.param.name); });

// Every prefix of a good answer is refused for where it ends: in the
// header, in the reason, in the mesh.
TEST(MeshWireCut, AtEveryLengthIsRefused) {
    MeshWireInfo info = meshInfo();
    info.reason = "a note";
    const std::string whole = written(info, twoTriangles());
    ASSERT_EQ(whole.size(), HEADER_BYTES + 6 + 4 * sizeof(Point) + 6 * sizeof(int));
    for (size_t length = 0; length < whole.size(); length++) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " bytes");
        TriMesh mesh = twoTriangles();
        MeshWireInfo got;
        const MeshWireVerdict expected = length < HEADER_BYTES         ? WIRE_NO_HEADER
                                         : length < HEADER_BYTES + 6 ? WIRE_NO_REASON
                                                                       : WIRE_CUT_SHORT;
        EXPECT_EQ(decodeMeshWire(whole.substr(0, length), LIMITS, &got, &mesh), expected);
        expectEmpty(mesh);
    }
}

// The same bytes through a pipe, as the servers read them: one answer after
// another, each taken whole.
TEST(MeshWireStream, TakesAnswersInTurn) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_TRUE(writeMeshWire(fds[1], meshInfo(), twoTriangles()));
    ASSERT_TRUE(writeMeshWire(fds[1], refusal("second"), TriMesh()));
    close(fds[1]);
    TriMesh mesh;
    MeshWireInfo info;
    EXPECT_EQ(readMeshWire(fds[0], LIMITS, &info, &mesh), WIRE_TAKEN);
    EXPECT_EQ(mesh.corners, twoTriangles().corners);
    EXPECT_EQ(info.slot, 2);
    EXPECT_EQ(readMeshWire(fds[0], LIMITS, &info, &mesh), WIRE_TAKEN);
    EXPECT_EQ(info.reason, "second");
    expectEmpty(mesh);
    EXPECT_EQ(readMeshWire(fds[0], LIMITS, &info, &mesh), WIRE_NO_HEADER);
    close(fds[0]);
}

}  // namespace
