// convert_tool.cpp - mesh2dat run as a user runs it, on small files made
// here in the formats it reads; what it writes is read back with the
// viewer's own reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/convert/convert_support.h"
#include "tests/support/fixture_meshes.h"

namespace {

// --- fixtures ----------------------------------------------------------------

// A cube of half-size 1 at the origin, quads counter-clockwise from outside.
const float CUBE_POINTS[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Each row holds indices into CUBE_POINTS. Row {0, 3, 2, 1} goes from (-1,-1,-1) by (-1,1,-1) to
// (1,1,-1), whose cross product points to -z, out of the cube. Row 1 is the face z = +1, the one
// whose indices are all 4 or more; the open box test finds it by that.
const int CUBE_QUADS[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};

// Reversing a face's corners turns its normal round and keeps its edges: {0, 3, 2, 1} becomes {1,
// 2, 3, 0}. As all six are reversed together, neighbours still run along their shared edge in
// opposite directions, so the inside-out cube is closed too, only with its faces pointing in.
std::vector<std::vector<int>> cubeFaces(bool insideOut) {
    std::vector<std::vector<int>> faces;
    for (const auto& q : CUBE_QUADS) {
        std::vector<int> f(q, q + 4);
        if (insideOut) std::reverse(f.begin(), f.end());
        faces.push_back(f);
    }
    return faces;
}

// One line for each corner in the order of CUBE_POINTS, which is what keeps the indices of
// cubeFaces valid in the file. OBJ wants "v " before the numbers, OFF and PLY want nothing.
std::string pointsText(const char* prefix) {
    std::string s;
    char line[80];
    for (const auto& p : CUBE_POINTS) {
        std::snprintf(line, sizeof line, "%s%g %g %g\n", prefix, p[0], p[1], p[2]);
        s += line;
    }
    return s;
}

// The header gives vertices, faces and edges: 8, 6 and 12. OFF counts vertices from 0, so the
// indices are written as they are, behind the number of corners.
std::string cubeOff(bool insideOut = false) {
    std::string s = "OFF\n8 6 12\n" + pointsText("");
    for (const auto& f : cubeFaces(insideOut)) s += "4 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
                                                    std::to_string(f[2]) + " " + std::to_string(f[3]) + "\n";
    return s;
}

// OBJ counts vertices from 1, hence the + 1 on each index: {0, 3, 2, 1} is written "f 1 4 3 2".
std::string cubeObj(bool insideOut = false) {
    std::string s = pointsText("v ");
    for (const auto& f : cubeFaces(insideOut)) s += "f " + std::to_string(f[0] + 1) + " " + std::to_string(f[1] + 1) + " " +
                                                    std::to_string(f[2] + 1) + " " + std::to_string(f[3] + 1) + "\n";
    return s;
}

// The counts 8 and 6 in the header must match the lines that follow it, as the header is all that
// tells a PLY reader where the vertices end and the faces begin. Indices count from 0, each list
// led by its length.
std::string cubePly() {
    std::string s =
        "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 6\nproperty list uchar int vertex_indices\nend_header\n" +
        pointsText("");
    for (const auto& f : cubeFaces(false)) s += "4 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
                                                std::to_string(f[2]) + " " + std::to_string(f[3]) + "\n";
    return s;
}

// STL gives every triangle corners of its own: 36 of them for 8 places.
std::string cubeStl() {
    std::string s = "solid cube\n";
    char line[80];
    for (const auto& f : cubeFaces(false)) {
        // Both halves start at the quad's first corner and keep its direction: 0 3 2 1 gives 0 3 2
        // and 0 2 1. Splitting it in any other order of corners could turn one half inwards.
        const int tris[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
        for (const auto& t : tris) {
            // The facet normal is left zero, so the order of the three corners is all that tells
            // which side is out.
            s += "facet normal 0 0 0\n outer loop\n";
            for (int c : t) {
                // A corner is printed from the same numbers in each triangle that uses it, so its
                // repeats agree exactly and can be merged back into 8 vertices.
                std::snprintf(line, sizeof line, "  vertex %g %g %g\n", CUBE_POINTS[c][0], CUBE_POINTS[c][1],
                              CUBE_POINTS[c][2]);
                s += line;
            }
            s += " endloop\nendfacet\n";
        }
    }
    return s + "endsolid cube\n";
}

// A regular hexagon in z = 0, counter-clockwise seen from +z: one polygon.
std::string hexagonOff() {
    // The last header number, the edges, is left at 0; the face line below carries all the
    // connections. A polygon of 6 corners splits into 6 - 2 = 4 triangles, the count the Formats
    // case expects.
    std::string s = "OFF\n6 1 0\n";
    char line[80];
    for (int i = 0; i < 6; i++) {
        // Corners lie 60 degrees apart on a circle of radius 2; i = 1 gives "1.000000 1.732051 0".
        // Rising angles make the polygon counter-clockwise from +z.
        std::snprintf(line, sizeof line, "%.6f %.6f 0\n", 2 * std::cos(M_PI / 3 * i), 2 * std::sin(M_PI / 3 * i));
        s += line;
    }
    return s + "6 0 1 2 3 4 5\n";
}

// The unit square in z = 0, counter-clockwise seen from +z, so its two triangles have the normal
// (0, 0, 1) as long as nothing turns or flips them.
const char* const QUAD_OBJ = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

// A tetrahedron marking the three axes with lengths 1, 2 and 3, faces
// outward: after turning, each axis point shows where its axis went.
const char* const AXES_OFF =
    "OFF\n4 4 0\n0 0 0\n1 0 0\n0 2 0\n0 0 3\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

// The options that keep a mesh file's axes and winding (by default it is
// turned upright and side-on, and its closed parts are wound outwards).
const std::vector<std::string> AS_THE_FILE_HAS_IT = {"--up", "z", "--front", "-x", "--keep-winding"};

// `args` is a copy, so the caller's list stays as it was; the options go behind the input and
// output already in it.
std::vector<std::string> withOptions(std::vector<std::string> args, const std::vector<std::string>& options) {
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// --- checks ------------------------------------------------------------------

// A conversion that wrote `output`: status 0, nothing on standard error, one
// summary line naming the counts, and those counts are what the viewer's
// reader finds in the file when it loads it into `slot`.
const Model* expectConverted(const ProcessResult& run, const std::string& output, int slot = 3) {
    // These checks don't stop the function, so a failed run still reports its output and its
    // summary line as well.
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.err, "");
    std::smatch m;
    // regex_match must cover the whole output and "." does not match a newline, so a second line
    // of output fails here. The groups are the output's path, the vertices and the triangles.
    const std::regex summary("(.*): (\\d+) vertices, (\\d+) triangles, extent .*; .*\n");
    if (!std::regex_match(run.out, m, summary)) {
        // GoogleTest's ASSERT macros need a function returning void. This one records a failure
        // and returns null instead, and a caller has to check for null before it uses the model.
        ADD_FAILURE() << "no summary line in: " << run.out;
        return nullptr;
    }
    EXPECT_EQ(m[1].str(), output);
    // The slot matters for sizes: the model is seen as the viewer shows it there, after that
    // slot's scale.
    const Loaded loaded = readIntoSlot(output, slot);
    if (!loaded.model) {
        ADD_FAILURE() << "the viewer's reader refuses the output: " << loaded.why;
        return nullptr;
    }
    // The counts in the summary are held against what was read back, so a summary that counts
    // vertices before merging or decimating would fail.
    EXPECT_EQ(loaded.model->vertexCount, std::stoi(m[2].str()));
    EXPECT_EQ(loaded.model->triangleCount, std::stoi(m[3].str()));
    return loaded.model;
}

// A refusal: status 1, one line "mesh2dat: <input>: <reason>" on standard
// error, nothing on standard output, and no output file.
void expectRefused(const ProcessResult& run, const std::string& input, const std::string& output, const std::string& reason) {
    // Status 1 stands for an input that was refused; a command line that makes no sense ends with
    // 2 instead.
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_EQ(run.out, "");
    const std::string prefix = "mesh2dat: " + input + ": ";
    // Compares only the start of the message; an output shorter than the prefix simply counts as
    // different.
    EXPECT_EQ(run.err.compare(0, prefix.size(), prefix), 0) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // `reason` may be any piece of the line, so a case needs to name only the words that matter to
    // it.
    EXPECT_NE(run.err.find(reason), std::string::npos) << "expected \"" << reason << "\" in: " << run.err;
    // Holds only if no output was there before the run. A test that converted to the same path
    // earlier has to remove that file first.
    EXPECT_FALSE(fileExists(output));
}

Vec3 centroidOf(const Model* m, int t) { return m->triangles[t].centroid; }

// Every face of a model of parts centred at the origin points away from it.
void expectAllOutward(const Model* m) {
    for (int t = 0; t < m->triangleCount; t++) {
        // The dot product of centroid and normal is positive when the face looks away from the
        // origin. On the cube's face z = 1 it is 1 * 1 = 1, on the same face wound inwards -1. A
        // zero normal gives 0 and fails as well.
        const Vec3 c = centroidOf(m, t), n = m->triangles[t].normal;
        EXPECT_GT(c.x * n.x + c.y * n.y + c.z * n.z, 0.0f) << "triangle " << t << " faces inwards";
    }
}

// `n` is given with length 1, so this checks the length of the stored normals along with their
// direction, to within 1e-6 on each axis.
void expectAllNormals(const Model* m, Vec3 n) {
    for (int t = 0; t < m->triangleCount; t++) {
        const Vec3& got = m->triangles[t].normal;
        EXPECT_NEAR(got.x, n.x, 1e-6) << "triangle " << t;
        EXPECT_NEAR(got.y, n.y, 1e-6) << "triangle " << t;
        EXPECT_NEAR(got.z, n.z, 1e-6) << "triangle " << t;
    }
}

// --- formats -------------------------------------------------------------------

struct FormatCase {
    // Used twice: as the input's file name in the scratch folder and, with the dot replaced, as
    // the name of the test case.
    const char* name;
    std::string text;
    // What the output must hold after splitting and merging, not what the file lists: cube.stl
    // writes 36 corners and is expected to come out with 8 vertices.
    int vertices, triangles;
    bool closed;  // a closed cube, else flat in z = 0 facing +z
};

// Holds no state of its own; it only ties the TEST_P below to its parameter type. Each case makes
// its own scratch folder.
class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, TriangulatedMergedAndWoundAsTheFileHasIt) {
    const FormatCase& c = GetParam();
    ScratchFolder s;
    const std::string input = s.file(c.name), output = s.file("out.dat");
    writeBytes(input, c.text);
    // Without these options a mesh file is turned by default, and the flat shapes would no longer
    // face +z. Keeping the winding also makes sure that an outward result comes from the file and
    // not from a later correction.
    const Model* m = expectConverted(runConverter(withOptions({input, "-o", output}, AS_THE_FILE_HAS_IT)), output);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertexCount, c.vertices);
    EXPECT_EQ(m->triangleCount, c.triangles);
    EXPECT_EQ(zeroNormals(m), 0);
    if (c.closed) {
        expectAllOutward(m);
        const PartReport parts = partsOf(m);
        EXPECT_EQ(parts.closedOutward, 1);
        // Neither count can be negative, so a sum of 0 means that both are 0.
        EXPECT_EQ(parts.open + parts.closedInward, 0);
    } else {
        expectAllNormals(m, {0, 0, 1});
    }
}

// Each quad becomes two triangles, so the cubes have 6 * 2 = 12. The three cube formats expect the
// same result because they describe the same solid, whether the file shares its vertices or
// repeats them.
INSTANTIATE_TEST_SUITE_P(Mesh2dat, Formats,
                         ::testing::Values(FormatCase{"quad.obj", QUAD_OBJ, 4, 2, false},
                                           FormatCase{"cube.ply", cubePly(), 8, 12, true},
                                           FormatCase{"cube.stl", cubeStl(), 8, 12, true},
                                           FormatCase{"cube.obj", cubeObj(), 8, 12, true},
                                           FormatCase{"hexagon.off", hexagonOff(), 6, 4, false}),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "cube.ply" is listed as cube_ply.
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

TEST(Mesh2dat, MergesTheMeshesOfAllNodesUnderTheirTransforms) {
    // One triangle mesh (0,0,0) (1,0,0) (0,1,0), used by two nodes: one
    // moved by (10,0,0), one scaled by 2 and moved by (0,20,0).
    const std::string gltf = R"({
      "asset": {"version": "2.0"},
      "scene": 0, "scenes": [{"nodes": [0, 1]}],
      "nodes": [{"mesh": 0, "translation": [10, 0, 0]},
                {"mesh": 0, "translation": [0, 20, 0], "scale": [2, 2, 2]}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
      "buffers": [{"byteLength": 44,
        "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA="}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                      {"buffer": 0, "byteOffset": 36, "byteLength": 6}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                     "min": [0, 0, 0], "max": [1, 1, 0]},
                    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"}]
    })";
    ScratchFolder s;
    const std::string input = s.file("two.gltf"), output = s.file("out.dat");
    writeBytes(input, gltf);
    const Model* m = expectConverted(runConverter(withOptions({input, "-o", output}, AS_THE_FILE_HAS_IT)), output);
    ASSERT_NE(m, nullptr);
    // The two copies have no place in common, so merging leaves all 2 * 3 vertices.
    ASSERT_EQ(m->vertexCount, 6);
    ASSERT_EQ(m->triangleCount, 2);
    // A glTF node scales before it moves: (0, 1, 0) becomes (0, 2, 0) and then (0, 22, 0). Moving
    // first would give (0, 42, 0).
    const Vec3 expected[2][3] = {{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}, {{0, 20, 0}, {2, 20, 0}, {0, 22, 0}}};
    for (int t = 0; t < 2; t++) {
        // Which triangle comes first is the importer's business.
        const ModelTriangle& tri = m->triangles[t];
        // The first triangle has y from 0 to 1 and the second from 20 to 22, so any corner
        // compared with 10 tells which one this is.
        const int which = m->vertices[tri.vertexA].y < 10 ? 0 : 1;
        const int* v = &tri.vertexA;
        // Corner i is held against corner i of the mesh, so the winding and the first corner must
        // both have been kept.
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(m->vertices[v[i]].x, expected[which][i].x);
            EXPECT_FLOAT_EQ(m->vertices[v[i]].y, expected[which][i].y);
            EXPECT_FLOAT_EQ(m->vertices[v[i]].z, expected[which][i].z);
        }
    }
}

TEST(Mesh2dat, AModelFileGoesThroughUnchanged) {
    ScratchFolder s;
    const FixtureMesh sphere = makeSphere(1.2345678f, 12, 7);
    const std::string input = s.file("sphere.dat"), output = s.file("out.dat");
    writeModelFile(sphere, input.c_str());
    // No options are given on purpose: a mesh file would be turned upright here, while a model
    // file must keep its axes, and the summary has to say so.
    const ProcessResult run = runConverter({input, "-o", output});
    EXPECT_NE(run.out.find("written unchanged"), std::string::npos) << run.out;
    const Model* m = expectConverted(run, output);
    ASSERT_NE(m, nullptr);
    // The sphere repeats its poles once for each slice, so an equal count also shows that
    // coinciding vertices of a model file are not merged.
    ASSERT_EQ(m->vertexCount, (int)sphere.vertices.size());
    ASSERT_EQ(m->triangleCount, (int)sphere.indices.size() / 3);
    for (int k = 0; k < m->vertexCount; k++) {
        // Exact equality, not a tolerance: the radius 1.2345678 gives coordinates with long
        // fractions, and any rounding on the way through the text would show.
        EXPECT_EQ(m->vertices[k].x, sphere.vertices[k].x);
        EXPECT_EQ(m->vertices[k].y, sphere.vertices[k].y);
        EXPECT_EQ(m->vertices[k].z, sphere.vertices[k].z);
    }
    for (int t = 0; t < m->triangleCount; t++) {
        // Indices are compared one by one, so triangles must keep their order, their winding and
        // their first corner.
        EXPECT_EQ(m->triangles[t].vertexA, sphere.indices[3 * t]);
        EXPECT_EQ(m->triangles[t].vertexB, sphere.indices[3 * t + 1]);
        EXPECT_EQ(m->triangles[t].vertexC, sphere.indices[3 * t + 2]);
    }
}

TEST(Mesh2dat, CoordinatesThatNeedNineDigitsComeBackBitForBit) {
    // Between 10 and 16 floats lie closer together than numbers of eight
    // significant digits: each of these needs a ninth to come back as it was.
    FixtureMesh tetra;
    // Each coordinate has a size between 10 and 16, the range where eight digits fall short.
    tetra.vertices = {{10.0000105f, 12.0000305f, -15.0000105f},
                      {14.0000305f, 12.0000105f, -15.0000305f},
                      {10.0000305f, 14.0000105f, -15.0000105f},
                      {11.0000105f, 13.0000305f, -10.0000105f}};
    tetra.indices = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    for (const Vec3& v : tetra.vertices)
        for (float c : {v.x, v.y, v.z}) {
            char eight[32];
            std::snprintf(eight, sizeof eight, "%.8g", c);
            // Makes sure that the fixture tests what it claims. Floats here are 2^-20, about
            // 9.5e-7, apart, but eight digits step by 1e-6. 10.0000105f lies 11 such steps above
            // 10 and prints as 10.00001, which reads back as 10 steps. A value that survived eight
            // digits would let a converter that writes too few of them pass.
            ASSERT_NE(std::strtof(eight, nullptr), c) << eight << " already reads back as it was";
        }
    ScratchFolder s;
    const std::string input = s.file("tetra.dat"), output = s.file("out.dat");
    writeModelFile(tetra, input.c_str());
    const Model* m = expectConverted(runConverter({input, "-o", output}), output);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->vertexCount, 4);
    for (int k = 0; k < 4; k++) {
        // Floats are compared exactly, as a difference in the last bit is what this test looks
        // for.
        EXPECT_EQ(m->vertices[k].x, tetra.vertices[k].x) << "vertex " << k;
        EXPECT_EQ(m->vertices[k].y, tetra.vertices[k].y) << "vertex " << k;
        EXPECT_EQ(m->vertices[k].z, tetra.vertices[k].z) << "vertex " << k;
    }
}

// --- winding -------------------------------------------------------------------

TEST(Mesh2dat, FlipReversesEveryTriangle) {
    ScratchFolder s;
    const std::string input = s.file("quad.obj"), output = s.file("out.dat");
    writeBytes(input, QUAD_OBJ);
    // The axes are kept so that the normal can only change its sign. Winding closed parts outwards
    // does not touch the quad, which is open, so --flip alone turns (0, 0, 1) into (0, 0, -1).
    const Model* m =
        expectConverted(runConverter({input, "--flip", "--up", "z", "--front", "-x", "-o", output}), output);
    ASSERT_NE(m, nullptr);
    expectAllNormals(m, {0, 0, -1});
}

TEST(Mesh2dat, OrientTurnsAnInsideOutCubeAndNothingElse) {
    ScratchFolder s;
    const std::string input = s.file("inside_out.off"), output = s.file("out.dat");
    writeBytes(input, cubeOff(true));

    // With --keep-winding the file's winding stays, inside out as it is.
    const Model* kept = expectConverted(runConverter({input, "--keep-winding", "-o", output}), output);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(partsOf(kept).closedInward, 1);

    // Writes to the path of the first run, so the output that already exists has to be replaced.
    const ProcessResult run = runConverter({input, "--orient", "-o", output});
    EXPECT_NE(run.out.find("1 turned outside in"), std::string::npos) << run.out;
    const Model* m = expectConverted(run, output);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->triangleCount, 12);
    // Possible because the cube is centred at the origin and turning keeps it there.
    expectAllOutward(m);
}

TEST(Mesh2dat, OrientWorksPartByPartAndLeavesOpenOnesAlone) {
    // An outward cube, an inside-out cube and an open quad in one file: only
    // the inside-out cube is turned.
    FixtureMesh mesh;
    // Adds a whole cube with 8 vertices of its own. `base` shifts the indices past the vertices
    // already there: for the second cube it is 8, and the face {1, 2, 3, 0} gives the triangles 9
    // 10 11 and 9 11 8. No edge is shared between cubes, so each stays a part by itself.
    auto addQuads = [&](bool insideOut, Vec3 at) {
        const int base = (int)mesh.vertices.size();
        for (const auto& p : CUBE_POINTS) mesh.vertices.push_back({p[0] + at.x, p[1] + at.y, p[2] + at.z});
        for (const auto& f : cubeFaces(insideOut))
            mesh.indices.insert(mesh.indices.end(), {base + f[0], base + f[1], base + f[2], base + f[0], base + f[2], base + f[3]});
    };
    addQuads(false, {0, 0, 0});
    // The cubes reach from -1 to 1 and from 4 to 6 along x, so they do not touch.
    addQuads(true, {5, 0, 0});
    // The open part is a single triangle at y = 5 to 6, counter-clockwise seen from +z.
    mesh.add({0, 5, 0}, {1, 5, 0}, {0, 6, 0});
    ScratchFolder s;
    const std::string input = s.file("parts.dat"), output = s.file("out.dat");
    writeModelFile(mesh, input.c_str());
    const ProcessResult run = runConverter({input, "--orient", "-o", output});
    EXPECT_NE(run.out.find("oriented 2 closed parts (1 turned outside in), 1 open parts left as they were"),
              std::string::npos)
        << run.out;
    const Model* m = expectConverted(run, output);
    ASSERT_NE(m, nullptr);
    const PartReport parts = partsOf(m);
    EXPECT_EQ(parts.closedOutward, 2);
    EXPECT_EQ(parts.closedInward, 0);
    EXPECT_EQ(parts.open, 1);
    // The two cubes take triangles 0 to 23 at 12 each, so 24 is the one added last. This relies on
    // the order of triangles being kept.
    EXPECT_FLOAT_EQ(m->triangles[24].normal.z, 1.0f);  // the open triangle, as it was
}

TEST(Mesh2dat, OrientLeavesAnOpenBoxAsItIsEvenInsideOut) {
    // A cube without its top, wound inside out: about any of its points it
    // encloses a negative volume, but with an open side it has no inside,
    // so no triangle may be turned.
    FixtureMesh box;
    for (const auto& p : CUBE_POINTS) box.vertices.push_back({p[0], p[1], p[2]});
    for (const auto& f : cubeFaces(true))
        if (!(f[0] >= 4 && f[1] >= 4 && f[2] >= 4 && f[3] >= 4))  // the face z = +1
            box.indices.insert(box.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
    // Five faces of two triangles with three indices each make 30; any other number means that the
    // wrong faces were left out above.
    ASSERT_EQ(box.indices.size(), 30u);
    ScratchFolder s;
    const std::string input = s.file("open_box.dat"), output = s.file("out.dat");
    writeModelFile(box, input.c_str());
    const ProcessResult run = runConverter({input, "--orient", "-o", output});
    EXPECT_NE(run.out.find("oriented 0 closed parts (0 turned outside in), 1 open parts left as they were"),
              std::string::npos)
        << run.out;
    const Model* m = expectConverted(run, output);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->triangleCount, 10);
    for (int t = 0; t < m->triangleCount; t++) {
        // The indices are compared rather than the normals, so even a triangle that only starts at
        // another corner would be noticed.
        EXPECT_EQ(m->triangles[t].vertexA, box.indices[3 * t]) << "triangle " << t;
        EXPECT_EQ(m->triangles[t].vertexB, box.indices[3 * t + 1]) << "triangle " << t;
        EXPECT_EQ(m->triangles[t].vertexC, box.indices[3 * t + 2]) << "triangle " << t;
    }
}

// --- sizing --------------------------------------------------------------------

struct SizeCase {
    // Added behind the options that keep the axes, which the test gives in every case.
    std::vector<std::string> options;
    int slot;       // the slot the output is loaded into
    float extent;   // expected largest extent after that slot's scale
    // True for the cases with --slot or --size, which also move the model's middle to the origin;
    // without either the model stays where the file has it.
    bool centred;
};

class Sizing : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Sizing, LargestExtentAfterTheSlotScale) {
    // A box 4 x 2 x 1 away from the origin.
    const SizeCase& c = GetParam();
    ScratchFolder s;
    const std::string input = s.file("box.off"), output = s.file("out.dat");
    writeBytes(input,
              "OFF\n8 6 0\n10 20 30\n14 20 30\n14 22 30\n10 22 30\n10 20 31\n14 20 31\n14 22 31\n10 22 31\n"
              "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n");
    // With these axes nothing is turned, so the box's 4, 2 and 1 stay along x, y and z and can be
    // checked one by one. The winding plays no part in its extent.
    std::vector<std::string> args = {input, "-o", output, "--up", "z", "--front", "-x"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Model* m = expectConverted(runConverter(args), output, c.slot);
    ASSERT_NE(m, nullptr);
    const Box b = boundsOf(m);
    // One factor must apply to all three axes. For an extent of 300 the box measures 300 x 150 x
    // 75, with a tolerance of 300 * 1e-5 = 0.003.
    EXPECT_NEAR(b.high.x - b.low.x, c.extent, c.extent * 1e-5);
    EXPECT_NEAR(b.high.y - b.low.y, c.extent / 2, c.extent * 1e-5);
    EXPECT_NEAR(b.high.z - b.low.z, c.extent / 4, c.extent * 1e-5);
    if (c.centred) {
        // The lowest and highest value add up to 0 exactly when the middle lies at 0.
        EXPECT_NEAR(b.low.x + b.high.x, 0.0f, c.extent * 1e-5);
        EXPECT_NEAR(b.low.y + b.high.y, 0.0f, c.extent * 1e-5);
        EXPECT_NEAR(b.low.z + b.high.z, 0.0f, c.extent * 1e-5);
    } else {
        // Not moved: the box still begins at the file's own corner.
        EXPECT_FLOAT_EQ(b.low.x, 10.0f);
        EXPECT_FLOAT_EQ(b.low.z, 30.0f);
    }
}

// A slot can be given by name or by number. Alone it asks for an extent of 300, and --size
// replaces that figure, as in the case with 120. The last case gives neither and expects the
// file's extent of 4, which also shows that slot 3 loads coordinates at their own size.
INSTANTIATE_TEST_SUITE_P(Mesh2dat, Sizing,
                         ::testing::Values(SizeCase{{"--slot", "face"}, 3, 300, true},
                                           SizeCase{{"--slot", "venus"}, 0, 300, true},
                                           SizeCase{{"--slot", "jeep"}, 1, 300, true},
                                           SizeCase{{"--slot", "bunny"}, 2, 300, true},
                                           SizeCase{{"--slot", "0"}, 0, 300, true},
                                           SizeCase{{"--slot", "2"}, 2, 300, true},
                                           SizeCase{{"--slot", "venus", "--size", "120"}, 0, 120, true},
                                           SizeCase{{"--size", "8"}, 3, 8, true},
                                           SizeCase{{}, 3, 4, false}));

// --- turning -------------------------------------------------------------------

struct TurnCase {
    std::vector<std::string> options;
    Vec3 x, y, z;  // where the points at +x (length 1), +y (2) and +z (3) go
};

class Turning : public ::testing::TestWithParam<TurnCase> {};

// The vertices are recognised by their distance from the origin and not by their position in the
// file, so the test does not depend on the order in which the converter writes them.
TEST_P(Turning, UpGoesToPlusZAndFrontToMinusX) {
    const TurnCase& c = GetParam();
    ScratchFolder s;
    const std::string input = s.file("axes.off"), output = s.file("out.dat");
    writeBytes(input, AXES_OFF);
    std::vector<std::string> args = {input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Model* m = expectConverted(runConverter(args), output);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->vertexCount, 4);
    for (int k = 0; k < 4; k++) {
        const Vec3& p = m->vertices[k];
        // Quarter turns only swap and negate coordinates, so each point still lies on an axis and
        // this sum is exactly 1, 2 or 3. That is why the comparisons with == below work.
        const float length = std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
        if (length == 0) continue;  // the origin stays
        const Vec3 want = length == 1 ? c.x : length == 2 ? c.y : c.z;
        // EXPECT_EQ takes 0 and -0 as equal, so a zero negated by the turn does no harm.
        EXPECT_EQ(p.x, want.x) << "point of length " << length;
        EXPECT_EQ(p.y, want.y) << "point of length " << length;
        EXPECT_EQ(p.z, want.z) << "point of length " << length;
    }
    // A turn, never a mirror: the faces still point outwards.
    EXPECT_EQ(partsOf(m).closedOutward, 1);
}

// The two options fix two axes and the third follows, since a mirror is ruled out. In the first
// case y goes to +z and z to -x, which leaves -y for x: (0,-1,0) x (0,0,1) = (-1,0,0), the
// direction z went to. When only --front is given, z is up.
INSTANTIATE_TEST_SUITE_P(
    Mesh2dat, Turning,
    ::testing::Values(
        // y-up, facing +z (most mesh files): the model's right (+x) goes to the
        // screen's right, which is -y in the default view.
        TurnCase{{"--up", "y", "--front", "z"}, {0, -1, 0}, {0, 0, 2}, {-3, 0, 0}},
        // --up alone: side-on, the front across the thinnest horizontal
        // extent (x here, 1 against 3 along z and 2 along y).
        TurnCase{{"--up", "y"}, {-1, 0, 0}, {0, 0, 2}, {0, 3, 0}},
        TurnCase{{"--up", "z", "--front", "-y"}, {0, -1, 0}, {2, 0, 0}, {0, 0, 3}},
        TurnCase{{"--up", "z"}, {-1, 0, 0}, {0, -2, 0}, {0, 0, 3}},
        TurnCase{{"--front", "y"}, {0, 1, 0}, {-2, 0, 0}, {0, 0, 3}},
        TurnCase{{"--up", "-z", "--front", "x"}, {-1, 0, 0}, {0, 2, 0}, {0, 0, -3}},
        TurnCase{{"--up", "x", "--front", "+y"}, {0, 0, 1}, {-2, 0, 0}, {0, -3, 0}}));

// --- capacity --------------------------------------------------------------------

TEST(Mesh2dat, RefusesMoreThanASlotHoldsUnlessAskedToDecimate) {
    // A flat 270 x 270 grid of quads: 73441 vertices, 145800 triangles.
    const int n = 270;
    std::string obj;
    obj.reserve(4000000);
    // Row by row with 271 points to a row, 271 * 271 = 73441 in all, so that the corner above a
    // point is 271 further on.
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            // The number of the quad's lower left corner, counted from 1 as OBJ does. The first
            // quad is "f 1 2 273 272", counter-clockwise from +z.
            const int a = j * (n + 1) + i + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 2) + " " +
                   std::to_string(a + n + 1) + "\n";
        }
    ScratchFolder s;
    const std::string input = s.file("grid.obj"), output = s.file("out.dat");
    writeBytes(input, obj);

    // Both counts are over their limits here, and the message has to name the option that helps.
    expectRefused(runConverter({input, "-o", output}), input, output,
                  "73441 vertices and 145800 triangles are more than a viewer slot holds (70000 vertices, "
                  "140000 triangles); --decimate");

    // The refused run left no output behind, so the file read next can only come from this one.
    // The axes are kept because the checks below need the square in z = 0.
    const ProcessResult run = runConverter(withOptions({input, "--decimate", "-o", output}, AS_THE_FILE_HAS_IT));
    EXPECT_NE(run.out.find("decimated from 73441 vertices and 145800 triangles"), std::string::npos) << run.out;
    const Model* m = expectConverted(run, output);
    ASSERT_NE(m, nullptr);
    EXPECT_LE(m->vertexCount, MAX_MODEL_VERTICES);
    EXPECT_LE(m->triangleCount, MAX_MODEL_TRIANGLES);
    // Still the same flat square: borders kept, nothing folded over.
    const Box b = boundsOf(m);
    EXPECT_FLOAT_EQ(b.low.x, 0.0f);
    EXPECT_FLOAT_EQ(b.high.x, (float)n);
    EXPECT_FLOAT_EQ(b.low.y, 0.0f);
    EXPECT_FLOAT_EQ(b.high.y, (float)n);
    // Counts normals that point to +z almost exactly. A triangle folded over would point to -z and
    // one without area would have a zero normal; either makes the count fall short.
    int facingUp = 0;
    for (int t = 0; t < m->triangleCount; t++) facingUp += m->triangles[t].normal.z > 0.999f;
    EXPECT_EQ(facingUp, m->triangleCount);
}

TEST(Mesh2dat, AMeshOfExactlyASlotsCapacityIsTakenAsItIs) {
    // A torus of 280 x 250 quads: 70000 vertices and 140000 triangles, both
    // limits exactly.
    const int a = 280, b = 250;
    std::string obj;
    obj.reserve(6000000);
    char line[96];
    for (int i = 0; i < a; i++)
        for (int j = 0; j < b; j++) {
            // u runs round the ring of radius 3 and v round the tube of radius 1. Both stop one
            // step short of the full circle, so no vertex is repeated at the seam.
            const double u = 2 * M_PI * i / a, v = 2 * M_PI * j / b;
            std::snprintf(line, sizeof line, "v %.9f %.9f %.9f\n", (3 + std::cos(v)) * std::cos(u),
                          (3 + std::cos(v)) * std::sin(u), std::sin(v));
            obj += line;
        }
    for (int i = 0; i < a; i++)
        for (int j = 0; j < b; j++) {
            // The remainders join the last ring and the last row to the first ones. For i = 279, j
            // = 249 the corners are 70000, 250, 1 and 69751. Without them the indices would run
            // past the last vertex.
            const int p = i * b + j + 1, q = (i + 1) % a * b + j + 1, r = (i + 1) % a * b + (j + 1) % b + 1,
                      t = i * b + (j + 1) % b + 1;
            std::snprintf(line, sizeof line, "f %d %d %d %d\n", p, q, r, t);
            obj += line;
        }
    ScratchFolder s;
    const std::string input = s.file("torus.obj"), output = s.file("out.dat");
    writeBytes(input, obj);
    // --decimate is not given, so a limit that left out its own last value would refuse this mesh.
    const ProcessResult run = runConverter({input, "-o", output});
    EXPECT_EQ(run.out.find("decimated"), std::string::npos) << run.out;
    const Model* m = expectConverted(run, output);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertexCount, MAX_MODEL_VERTICES);
    EXPECT_EQ(m->triangleCount, MAX_MODEL_TRIANGLES);
}

// --- bad input -------------------------------------------------------------------

struct BadInput {
    // The input's file name and the source of the test's name. Two names are special to the test:
    // folder.obj is made as a folder and missing.obj is not made at all, so their `text` is not
    // used.
    const char* name;
    std::string text;
    // Any piece of the expected error line, not the whole of it.
    const char* reason;
};

// Without state, as the other parameterised classes here: it only names the parameter type.
class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AreRefusedWithOneLineAndLeaveTheOutputAlone) {
    const BadInput& c = GetParam();
    ScratchFolder s;
    const std::string input = s.file(c.name), output = s.file("out.dat");
    if (std::string(c.name) == "folder.obj")
        mkdir(input.c_str(), 0755);
    else if (std::string(c.name) != "missing.obj")
        writeBytes(input, c.text);
    // Comes before the file at `output` is written below, because expectRefused also demands that
    // there is no output.
    expectRefused(runConverter({input, "-o", output}), input, output, c.reason);

    // An output file that exists already is kept as it was.
    writeBytes(output, "previous\n");
    const ProcessResult again = runConverter({input, "-o", output});
    EXPECT_EQ(again.exitCode, 1);
    // A converter that opened its output before it had judged the input would have emptied the
    // file by now.
    EXPECT_EQ(readBytes(output), "previous\n");
}

// The cases range from inputs that cannot be opened to ones that are read but hold nothing to
// show. cut_short.ply promises 3 vertices and a face, then ends after one vertex.
INSTANTIATE_TEST_SUITE_P(
    Mesh2dat, BadInputs,
    ::testing::Values(BadInput{"missing.obj", "", "cannot be read: No such file or directory"},
                      BadInput{"words.obj", "this is not a mesh at all\n", "holds no faces"},
                      BadInput{"folder.obj", "", "is a folder, not a mesh file"},
                      BadInput{"empty.off", "", "cannot be read as a mesh"},
                      BadInput{"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n", "holds only points and lines"},
                      BadInput{"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "not a finite number"},
                      BadInput{"cut_short.ply",
                               "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                               "end_header\n0 0 0\n",
                               "cannot be read as a mesh"}),
    [](const auto& info) {
        // The dot has no place in a GoogleTest name: "nan.obj" becomes nan_obj.
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

TEST(Mesh2dat, AModelWithoutExtentIsRefusedOnlyWhenItMustBeSized) {
    // Three corners at one point: nothing to scale, but as it is the viewer
    // takes it (one triangle with a zero normal).
    ScratchFolder s;
    const std::string input = s.file("point.dat"), output = s.file("out.dat");
    writeBytes(input, "3\n1 1 1\n1 1 1\n1 1 1\n1\n0 1 2\n");
    // No size is asked for, so no scale has to be worked out and the file goes through.
    const Model* m = expectConverted(runConverter({input, "-o", output}), output);
    ASSERT_NE(m, nullptr);
    // Both edges of the triangle are (0, 0, 0), and so is their cross product.
    EXPECT_EQ(zeroNormals(m), 1);
    // The first run succeeded and left a file, which expectRefused would take for output of the
    // refused run.
    std::remove(output.c_str());
    // The largest extent is 1 - 1 = 0, and no factor brings that up to the size of a slot.
    expectRefused(runConverter({input, "--slot", "face", "-o", output}), input, output, "has no extent to scale");
}

TEST(Mesh2dat, RefusesABrokenModelFileForTheViewersOwnReason) {
    const char* files[] = {
        "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 3\n",          // index out of range
        "70001\n0 0 0\n",                              // more vertices than a slot holds
        "3\n0 0 0\n1 0 0\n",                           // ends among the vertices
        "3\n0 0 0\n1 0 0\n0 1 0\n2\n0 1 2\n",          // ends among the triangles
        "x\n",                                         // no vertex count
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        // A new folder for each text, so no output of an earlier round can be mistaken for one of
        // this round.
        ScratchFolder s;
        const std::string input = s.file("bad.dat"), output = s.file("out.dat");
        writeBytes(input, text);
        // The viewer's reader goes first and supplies the expected words, so they are not repeated
        // here and the two programs cannot drift apart unnoticed.
        const Loaded viewer = readIntoSlot(input, 3);
        // A file the viewer accepts would have no reason to compare with, so the test stops here
        // in that case.
        ASSERT_EQ(viewer.model, nullptr);
        const ProcessResult run = runConverter({input, "-o", output});
        expectRefused(run, input, output, viewer.why);
        // Stricter than the check before it, which only looks for the reason somewhere in the
        // line: nothing may be added to it.
        EXPECT_EQ(run.err, "mesh2dat: " + input + ": " + viewer.why + "\n");
    }
}

// --- command line ------------------------------------------------------------------

TEST(Mesh2dat, BadCommandLinesEndWithStatus2) {
    ScratchFolder s;
    const std::string input = s.file("quad.obj"), output = s.file("out.dat");
    // The mesh itself is a good one, so where it is named, only the arguments can be at fault.
    writeBytes(input, QUAD_OBJ);
    // Besides missing, doubled and unknown arguments there are values out of range (slots run from
    // 0 to 3) and pairs that contradict each other: up and front along the same axis, whatever the
    // sign, and --flip together with --orient.
    const std::vector<std::vector<std::string>> lines = {
        {input},
        {"-o", output},
        {input, "-o"},
        {input, "-o", output, "--bogus"},
        {input, input, "-o", output},
        {input, "-o", output, "--slot", "moon"},
        {input, "-o", output, "--slot", "4"},
        {input, "-o", output, "--size", "-3"},
        {input, "-o", output, "--size", "big"},
        {input, "-o", output, "--up", "w"},
        {input, "-o", output, "--up", "y", "--front", "-y"},
        {input, "-o", output, "--up", "z", "--front", "z"},
        {input, "-o", output, "--flip", "--orient"},
    };
    for (const auto& args : lines) {
        // Joins the arguments only to name the failing line in the test's messages; the converter
        // gets them as a list.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProcessResult run = runConverter(args);
        // Status 2 keeps a wrong call apart from a refused mesh, which ends with 1.
        EXPECT_EQ(run.exitCode, 2);
        // "mesh2dat: " is 10 characters long. No input follows it here as it does in a refusal,
        // since there may be none to name.
        EXPECT_EQ(run.err.compare(0, 10, "mesh2dat: "), 0) << run.err;
        EXPECT_FALSE(fileExists(output));
    }
}

TEST(Mesh2dat, HelpListsTheOptions) {
    // Help needs neither an input nor an output, and it counts as a success.
    const ProcessResult run = runConverter({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // Only the options themselves are looked for, on standard output, so the text around them may
    // change freely.
    for (const char* option : {"-o FILE", "--slot", "--size", "--up", "--front", "--flip", "--orient", "--decimate",
                               "--allow-outside-references"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
