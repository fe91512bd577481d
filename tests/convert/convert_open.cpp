// convert_open.cpp - finlines-shot --model on real files of several
// formats, made here: a long hull with a mast at one end, so that its
// picture tells whether it fills the view, stands upright (the mast on top)
// and shows its side (wider than high). Then a mesh over a slot's capacity,
// and files that must be refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "mesh/model_store.h"
#include "tests/hostile/hostile_support.h"
#include "picture/png_image.h"

namespace {

struct P3 {
    double x, y, z;
};
using Transform = std::function<P3(const P3&)>;

// Two boxes, y up, in the file's units: a hull 4 long (along z, or along x
// when `alongX`), 1 wide and 1 high, and a mast 2 high at one end of it.
struct Ship {
    // Each box brings its own eight corners, shared with no other: two boxes make 16 points and 12
    // quads, hence the 16 vertices and 24 triangles the summary test expects.
    std::vector<P3> points;
    std::vector<std::vector<int>> quads;  // counter-clockwise from outside
};

// Both variants are the same shape, with the mast flush with the hull's positive end. Turning the
// length between x and z makes the program find the side view from the shape and not from a fixed
// axis.
Ship makeShip(bool alongX) {
    Ship s;
    auto box = [&](P3 lo, P3 hi) {
        // The corner numbers below count from 0 within one box; base shifts them past the points
        // already there.
        const int base = (int)s.points.size();
        // The bits of k choose the corner: 1 for high x, 2 for high y, 4 for high z. So k = 5 is
        // (hi.x, lo.y, hi.z).
        for (int k = 0; k < 8; k++)
            s.points.push_back({k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z});
        // The order within each row sets the winding. The first, 0 2 3 1, goes up y and then along
        // x on the low z side, so its normal is y cross x, which is -z: outwards.
        const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : q) s.quads.push_back({base + f[0], base + f[1], base + f[2], base + f[3]});
    };
    if (alongX) {
        box({-2, 0, -0.5}, {2, 1, 0.5});
        // The mast starts at y = 1, the hull's top, and ends at 3: the ship is 4 long and 3 high,
        // the proportions the picture tests rely on.
        box({1.5, 1, -0.25}, {2, 3, 0.25});
    } else {
        box({-0.5, 0, -2}, {0.5, 1, 2});
        box({-0.25, 1, 1.5}, {0.25, 3, 2});
    }
    return s;
}

// Splits each quad along the diagonal from its first corner and keeps its winding: 0 2 3 1 becomes
// 0 2 3 and 0 3 1.
std::vector<std::vector<int>> triangles(const Ship& s) {
    std::vector<std::vector<int>> t;
    for (const auto& q : s.quads) {
        t.push_back({q[0], q[1], q[2]});
        t.push_back({q[0], q[2], q[3]});
    }
    return t;
}

// Nine significant digits bring any float back unchanged, and 32 characters hold the longest
// result.
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

std::string xyz(const P3& p) { return num(p.x) + " " + num(p.y) + " " + num(p.z); }

// Writes the quads whole, leaving it to the reader to split them into the 24 triangles the test
// counts.
std::string objFile(const Ship& s) {
    std::string out;
    for (const P3& p : s.points) out += "v " + xyz(p) + "\n";
    for (const auto& q : s.quads) {
        out += "f";
        // OBJ counts vertices from 1, the ship from 0.
        for (int i : q) out += " " + std::to_string(i + 1);
        out += "\n";
    }
    return out;
}

// The header gives points, faces and edges; the edge count is left at 0. Each face line opens with
// its number of corners, and its indices count from 0.
std::string offFile(const Ship& s) {
    std::string out = "OFF\n" + std::to_string(s.points.size()) + " " + std::to_string(s.quads.size()) + " 0\n";
    for (const P3& p : s.points) out += xyz(p) + "\n";
    for (const auto& q : s.quads) out += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " +
                                         std::to_string(q[2]) + " " + std::to_string(q[3]) + "\n";
    return out;
}

// The header must state the counts before the data, as a reader takes that many lines for each
// element. The 4 opening each face line is the uchar length of the list.
std::string plyFile(const Ship& s) {
    std::string out = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(s.points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(s.quads.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const P3& p : s.points) out += xyz(p) + "\n";
    for (const auto& q : s.quads) out += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " +
                                         std::to_string(q[2]) + " " + std::to_string(q[3]) + "\n";
    return out;
}

// The ship as a z-up file holds it: (x, y, z) of the y-up ship to (x, -z, y).
std::string stlFile(const Ship& s) {
    std::string out = "solid ship\n";
    for (const auto& t : triangles(s)) {
        // A zero normal gives no direction, so the order of the corners alone tells the outside.
        out += "facet normal 0 0 0\nouter loop\n";
        // STL has no shared vertices: 24 triangles write 72 corners, which must be merged back to
        // 16 to match the expected summary.
        for (int i : t) {
            const P3& p = s.points[i];
            // This is a quarter turn about x, not a mirroring, so the winding survives. The mast's
            // top at y = 3 lands at z = 3.
            out += "vertex " + xyz(P3{p.x, -p.z, p.y}) + "\n";
        }
        out += "endloop\nendfacet\n";
    }
    return out + "endsolid ship\n";
}

// With zUp the points get the same turn as in stlFile and up_axis says so; without it both are
// left y-up. Points and label must change together or the ship would lie on its side.
std::string colladaFile(const Ship& s, bool zUp) {
    std::string positions, indices;
    for (const P3& p : s.points) positions += xyz(zUp ? P3{p.x, -p.z, p.y} : p) + " ";
    const auto tris = triangles(s);
    for (const auto& t : tris) indices += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " ";
    // The counts come from the data: 16 points give 48 floats, read by an accessor of 16 with
    // stride 3. The ids tie the parts together, from the scene through the node to the geometry,
    // so renaming one means renaming its references.
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>)") +
           (zUp ? "Z_UP" : "Y_UP") + R"(</up_axis></asset>
  <library_geometries><geometry id="g"><mesh>
    <source id="p"><float_array id="a" count=")" +
           std::to_string(3 * s.points.size()) + "\">" + positions + R"(</float_array>
      <technique_common><accessor source="#a" count=")" +
           std::to_string(s.points.size()) + R"(" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    <triangles count=")" +
           std::to_string(tris.size()) + R"("><input semantic="VERTEX" source="#v" offset="0"/><p>)" + indices +
           R"(</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene>
  </library_visual_scenes><scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

// Standard base64, needed because the glTF file carries its buffer inside a data URI.
std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and cut into four digits of six. The casts to
        // uint8_t stop bytes of 128 and above from spreading their sign bit over the others.
        uint32_t v = (uint8_t)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (uint8_t)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) v |= (uint8_t)bytes[i + 2];
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        // Missing bytes count as zero bits and their digits become '='. The single byte "M" (77)
        // gives 19 and 16, so "TQ==".
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// The ship written lying (z up) and scaled down, under a node whose
// rotation, scale and translation stand it up again.
std::string gltfFile(const Ship& s) {
    // Holds all the positions first and the indices after them; the two buffer views below cut it
    // at positionBytes.
    std::string buffer;
    // The extremes start beyond any coordinate of the ship, so the first point replaces them. glTF
    // requires min and max for positions, and they must describe the values as stored, before the
    // node's transform.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const P3& p : s.points) {
        // The mast corner (2, 3, 0.25) is stored as (0.2, -0.025, 0.3). The child node scales it
        // to (2, -0.25, 3) and turns it to (2, 3, 0.25), and the parent moves it to (7, 3, 0.25).
        const float v[3] = {(float)(p.x / 10), (float)(-p.z / 10), (float)(p.y / 10)};
        for (int i = 0; i < 3; i++) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
        // The floats go in as the machine holds them. glTF buffers are little-endian, so this
        // needs a little-endian host, as do the indices below.
        buffer.append((const char*)v, sizeof v);
    }
    // 16 points of 12 bytes make 192, a multiple of 2, so the 16-bit indices that follow start
    // aligned.
    const size_t positionBytes = buffer.size();
    const auto tris = triangles(s);
    for (const auto& t : tris)
        for (int i : t) {
            // Narrowed to match the 16-bit type the index accessor declares; a shape with more
            // than 65536 points would need a wider one.
            const uint16_t index = (uint16_t)i;
            buffer.append((const char*)&index, 2);
        }
    const size_t indexBytes = buffer.size() - positionBytes;
    // The transform is split over a parent and a child so that a reader has to combine both. One
    // that ignored the nodes would show the ship lying down.
    return std::string(R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
 "nodes": [{"children": [1], "translation": [5, 0, 0]},
           {"mesh": 0, "rotation": [-0.70710678, 0, 0, 0.70710678], "scale": [10, 10, 10]}],
 "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
 "buffers": [{"byteLength": )") +
           std::to_string(buffer.size()) + R"(, "uri": "data:application/octet-stream;base64,)" + base64(buffer) +
           R"("}],
 "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": )" +
           std::to_string(positionBytes) + R"(}, {"buffer": 0, "byteOffset": )" + std::to_string(positionBytes) +
           R"(, "byteLength": )" + std::to_string(indexBytes) + R"(}],
 "accessors": [{"bufferView": 0, "componentType": 5126, "count": )" +
           std::to_string(s.points.size()) + R"(, "type": "VEC3", "min": [)" + num(lo[0]) + ", " + num(lo[1]) + ", " +
           num(lo[2]) + "], \"max\": [" + num(hi[0]) + ", " + num(hi[1]) + ", " + num(hi[2]) + R"(]},
               {"bufferView": 1, "componentType": 5123, "count": )" +
           std::to_string(3 * tris.size()) + R"(, "type": "SCALAR"}]}
)";
}

// --- running finlines-shot ---------------------------------------------------

ProcessResult shotOf(const std::string& folder, const std::string& model, const std::vector<std::string>& events,
                     const std::string& png) {
    // The events go between the model and the output, in the order given; options such as
    // --keep-winding travel the same way.
    std::vector<std::string> args = {FINLINES_SHOT, "--model", model};
    args.insert(args.end(), events.begin(), events.end());
    args.insert(args.end(), {"-o", png});
    RunOptions options;
    options.cwd = folder;  // no model files here: the bundled ones fill the other slots
    // Generous, since the same helper also runs the mesh of half a million triangles that has to
    // be simplified.
    options.timeoutSeconds = 120;
    return runProcess(args, options);
}

struct Coverage {
    // Starts as an empty span: the first drawn pixel replaces all four bounds, and right stays -1
    // when nothing is drawn. rowAt may only be asked once something is, as top is otherwise far
    // past the last row.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    std::vector<int> rowCounts;
    // Both ends belong to the span, hence the 1: columns 10 to 12 are 3 wide.
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    // Pixels of the model in the row at `share` of its height from its top.
    int rowAt(double share) const { return rowCounts[top + (int)(share * (height() - 1))]; }
};

Coverage coverageOf(const RgbImage& image) {
    Coverage c;
    c.rowCounts.assign(image.height, 0);
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            // Pixels are three bytes each, row after row. The cast makes the product a size_t, so
            // it cannot overflow int.
            const unsigned char* p = &image.pixels[3 * ((size_t)y * image.width + x)];
            // Only pure white is background; a pixel off by one step in any channel already counts
            // as the model.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            c.rowCounts[y]++;
            c.left = std::min(c.left, x), c.right = std::max(c.right, x);
            c.top = std::min(c.top, y), c.bottom = std::max(c.bottom, y);
        }
    return c;
}

// The name serves twice: with its extension as the file written to the scratch folder, and with
// other characters replaced as the test's name.
struct OpenCase {
    const char* name;
    std::string bytes;
};

class OpenAnyMesh : public ::testing::TestWithParam<OpenCase> {};

// Whatever the format, the file must come out as the same ship. The summary line shows what was
// read and which way it was turned; the picture shows that it really stands so. Both are checked
// for each of the two pictures.
TEST_P(OpenAnyMesh, UprightSideOnAndFillingTheView) {
    const OpenCase& c = GetParam();
    ScratchFolder folder;
    const std::string model = folder.file(c.name), png = folder.file("shot.png");
    writeBytes(model, c.bytes);
    // The start-up picture, and the filled surface alone (mode 1) to measure.
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "mode 1" : "start-up");
        const ProcessResult r = shotOf(folder.path(), model, filled ? std::vector<std::string>{"--menu", "1"}
                                                                    : std::vector<std::string>{}, png);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        // The inner replace puts a backslash before each special character of the path, so that
        // the dot in "ship.obj" matches only a dot. The alternatives cover what may differ between
        // formats: how up was chosen, the axes, and whether duplicates were merged.
        const std::regex summary(std::regex_replace(model, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                 " \t: Vertices : 16 \t\\| Triangles : 24 \t\\| its [yz] is up, its -?[xyz] towards the viewer "
                                 "\\(side-on\\), (y is up: it rests on its base|(OBJ|glTF|Collada) files are y-up and it stands so|"
                                 "STL files are z-up and it stands so) \\(resting [0-9.]+, (next|at best) [0-9.]+ on -?[xyz]\\), "
                                 "seen across its mirror plane(, merged \\d+ duplicate vertices)?, 0 of 2 closed parts turned outward, "
                                 "sized as the bunny \\(scaled by [0-9.]+\\)");
        bool found = false;
        for (const std::string& line : splitLines(r.out)) found = found || std::regex_search(line, summary);
        EXPECT_TRUE(found) << describe(r);
        RgbImage image;
        std::string error;
        ASSERT_TRUE(readPng(png, &image, &error)) << error;
        const Coverage cover = coverageOf(image);
        // An assertion that ends the test, because the measurements after it mean nothing without
        // a drawn pixel.
        ASSERT_GT(cover.right, 0) << "nothing drawn";
        EXPECT_GT(cover.width(), image.width * 2 / 5) << "does not fill the view";
        // Side-on the ship is 4 by 3, a ratio of 1.33 against the 1.2 asked for. Seen from an end
        // it would be 1 by 3 and fail.
        EXPECT_GT(cover.width(), cover.height() * 6 / 5) << "not side-on: " << cover.width() << " x " << cover.height();
        // A fifth of the way down a ship 3 high is y = 2.4, where only the mast is, 0.5 wide. Four
        // fifths down is y = 0.6, the hull's 4. Upside down the two would trade places.
        EXPECT_LT(cover.rowAt(0.2) * 2, cover.rowAt(0.8)) << "not upright: the mast is not on top";
    }
}

Transform identity = [](const P3& p) { return p; };

INSTANTIATE_TEST_SUITE_P(
    Formats, OpenAnyMesh,
    ::testing::Values(OpenCase{"quads.obj", objFile(makeShip(false))}, OpenCase{"ship.ply", plyFile(makeShip(true))},
                      OpenCase{"ship.stl", stlFile(makeShip(false))}, OpenCase{"ship.off", offFile(makeShip(true))},
                      OpenCase{"nodes.gltf", gltfFile(makeShip(true))},
                      OpenCase{"z_up.dae", colladaFile(makeShip(false), true)},
                      OpenCase{"y_up.dae", colladaFile(makeShip(true), false)}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "quads.obj" becomes
        // "quads_obj".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

// A closed torus of n x n quads as a binary PLY.
std::string torusPly(int n) {
    // Each quad is cut into two triangles, so the face count is twice the vertex count: n = 500
    // gives 250000 vertices and 500000 triangles.
    std::string out = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(n * n) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(2 * n * n) +
                      "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            // u runs around the ring and v around the tube. Neither reaches the full turn, so no
            // vertex is repeated at the seam; the faces close it by their indices.
            const double u = 2 * M_PI * i / n, v = 2 * M_PI * j / n;
            const float p[3] = {(float)((3 + std::cos(v)) * std::cos(u)), (float)std::sin(v),
                                (float)((3 + std::cos(v)) * std::sin(u))};
            out.append((const char*)p, sizeof p);
        }
    // Wraps both indices: with n = 500, i = 500 comes back to 0, which joins the last row of quads
    // to the first. Without it the faces there would point past the vertices.
    auto at = [n](int i, int j) { return (int32_t)(((i + n) % n) * n + (j + n) % n); };
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            // Both triangles share the diagonal and the winding. At i = j = 0 the first goes along
            // the tube and then along the ring, which makes its normal +x, out of the surface.
            const int32_t t[2][3] = {{at(i, j), at(i, j + 1), at(i + 1, j)}, {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)}};
            for (const auto& tri : t) {
                // A face is one count byte and three 32-bit indices, 13 bytes with no padding, as
                // the header declares it.
                out.push_back(3);
                out.append((const char*)tri, sizeof tri);
            }
        }
    return out;
}

// The mesh is over both capacities. The output must say so before simplifying, then report the
// result, and the summary must repeat that result's counts.
TEST(OpenBigMesh, IsReducedToFitTheSlotWithItsProgressAndWhatBecameWhat) {
    ScratchFolder folder;
    const std::string model = folder.file("torus.ply"), png = folder.file("shot.png");
    writeBytes(model, torusPly(500));  // 250000 vertices, 500000 triangles
    const ProcessResult r = shotOf(folder.path(), model, {}, png);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(r.out.find(model + ": 250000 vertices and 500000 triangles are more than a slot holds (70000 and "
                                 "140000); simplifying ..."),
              std::string::npos)
        << describe(r);
    std::smatch m;
    // The reduced counts are not fixed by the test; they are captured here and judged against the
    // limits below.
    ASSERT_TRUE(std::regex_search(r.out, m,
                                  std::regex("reduced from 250000 vertices and 500000 triangles to (\\d+) vertices and "
                                             "(\\d+) triangles\n")))
        << describe(r);
    EXPECT_LE(std::stoi(m[1].str()), MAX_MODEL_VERTICES);
    EXPECT_LE(std::stoi(m[2].str()), MAX_MODEL_TRIANGLES);
    // A lower bound as well: for a capacity of 140000 the result must exceed 126000, so throwing
    // away detail that would have fitted fails.
    EXPECT_GT(std::stoi(m[2].str()), MAX_MODEL_TRIANGLES * 9 / 10) << "reduced far more than needed";
    EXPECT_NE(r.out.find(" \t: Vertices : " + m[1].str() + " \t| Triangles : " + m[2].str()), std::string::npos);
}

// Returns the files' whole contents joined together, not a hash, so any changed byte shows in the
// comparison.
std::string digestOfBundled() {
    std::string all;
    for (const char* name : {"face.dat", "venus.dat", "lrover.dat", "sparks.dat"})
        all += readBytes(std::string(FINLINES_DATA_DIR) + "/" + name);
    return all;
}

// Each case must end by itself with status 255, print just the model's path and the reason, and
// write no picture. The bundled files are read before and after to show that a refusal leaves them
// alone.
TEST(OpenRefused, APointCloudAndABrokenFileEndWithOneLineAndStatus255) {
    const std::string bundled = digestOfBundled();
    ScratchFolder folder;
    const std::string png = folder.file("shot.png");
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cloud.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n",
         "holds only points (a point cloud), no faces to draw"},
        {"broken.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 5\n",
         "cannot be read as a mesh: OFF face 0 refers to vertex 5, but the file has 3 vertices (counted from 0)"},
        {"missing.obj", "", "cannot be read: No such file or directory"},
        // A buffer beside the mesh file's folder, not in it.
        {"sub/outside.gltf", gltfOneTriangle("../tri.bin"),
         "refers to ../tri.bin, which is outside its folder; --allow-outside-references lets it be read"},
    };
    mkdir(folder.file("sub").c_str(), 0755);
    // The buffer does exist, so that the glTF case is refused for where the reference leads and
    // not for a missing file.
    writeBytes(folder.file("tri.bin"), ONE_TRIANGLE_BUFFER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = folder.file(c.name);
        // Empty bytes mean that no file is written, which is what the missing.obj case is about.
        if (c.bytes.size()) writeBytes(model, c.bytes);
        const ProcessResult r = shotOf(folder.path(), model, {}, png);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 255) << describe(r);
        // Compared whole, so any further line of output fails the case too.
        EXPECT_EQ(r.out, model + ": " + c.reason + "\n") << describe(r);
        // All cases share one picture path; as none may write it, a file found here comes from the
        // case just run or an earlier one.
        EXPECT_NE(access(png.c_str(), F_OK), 0) << "a picture was written";
    }
    // Compared inside EXPECT_TRUE so that a failure does not print the contents of all four
    // models.
    EXPECT_TRUE(digestOfBundled() == bundled) << "the bundled models changed";
}

// The same layout as the refused case above, with the option as the only difference, so the option
// alone must explain the success.
TEST(OpenOptions, ReferencesOutsideTheFolderAreReadWhenAllowed) {
    ScratchFolder folder;
    mkdir(folder.file("sub").c_str(), 0755);
    writeBytes(folder.file("tri.bin"), ONE_TRIANGLE_BUFFER);
    const std::string model = folder.file("sub/outside.gltf"), png = folder.file("shot.png");
    writeBytes(model, gltfOneTriangle("../tri.bin"));
    const ProcessResult r = shotOf(folder.path(), model, {"--allow-outside-references"}, png);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    // The counts show that the buffer was really read: its positions are what makes the one
    // triangle.
    EXPECT_NE(r.out.find(" \t: Vertices : 3 \t| Triangles : 1 \t|"), std::string::npos) << describe(r);
}

TEST(OpenModelFile, ADatFileIsSizedAsTheBunnyAndNeitherTurnedNorRewound) {
    // A model file is in the viewer's axes already: the bundled bunny
    // opened by name gives the very slot the start-up fills from it.
    ScratchFolder folder;
    const std::string png = folder.file("shot.png"), reference = folder.file("reference.png");
    const std::string sparks = std::string(FINLINES_DATA_DIR) + "/sparks.dat";
    const ProcessResult r = shotOf(folder.path(), sparks, {}, png);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(r.out.find(sparks + " \t: Vertices : "), std::string::npos) << describe(r);
    // This phrase belongs to the summary's note on the chosen axes; a .dat file must not get one.
    EXPECT_EQ(r.out.find("is up"), std::string::npos) << describe(r);
    // The reference run reads the bundled folder itself and picks its slot through the menu,
    // without --model. Equal pictures then mean equal slots.
    const ProcessResult bunny =
        runProcess({FINLINES_SHOT, "--data", FINLINES_DATA_DIR, "--menu", "18", "-o", reference});
    ASSERT_EQ(bunny.exitCode, 0) << describe(bunny);
    EXPECT_TRUE(readBytes(png) == readBytes(reference)) << "not the bunny slot as start-up fills it";
}

// --- winding and axes chosen by hand ------------------------------------------

// A cube of half-size 1, its faces listed clockwise from outside.
const char* const INSIDE_OUT_CUBE =
    "OFF\n8 6 0\n-1 -1 -1\n1 -1 -1\n1 1 -1\n-1 1 -1\n-1 -1 1\n1 -1 1\n1 1 1\n-1 1 1\n"
    "4 1 2 3 0\n4 7 6 5 4\n4 4 5 1 0\n4 5 6 2 1\n4 6 7 3 2\n4 7 4 0 3\n";

// rfind with position 0 tests for a prefix only, so a line that mentions the path later on is
// passed over. Without a match the result is "", in which no search finds anything.
std::string summaryOf(const ProcessResult& r, const std::string& model) {
    for (const std::string& line : splitLines(r.out))
        if (line.rfind(model + " \t: Vertices", 0) == 0) return line;
    return "";
}

// Opens one inside-out cube twice, with the same drag both times, so that only the winding can
// make the pictures differ.
TEST(OpenOptions, InsideOutPartsAreTurnedOutwardUnlessTheWindingIsKept) {
    ScratchFolder folder;
    const std::string model = folder.file("cube.off"), png = folder.file("shot.png");
    writeBytes(model, INSIDE_OUT_CUBE);
    const ProcessResult turned = shotOf(folder.path(), model, {"--drag", "left:300,200:340,230"}, png);
    ASSERT_EQ(turned.exitCode, 0) << describe(turned);
    EXPECT_NE(summaryOf(turned, model).find("1 of 1 closed parts turned outward"), std::string::npos) << turned.out;
    // Kept in memory because the next run writes its picture to the same path.
    const std::string outward = readBytes(png);
    const ProcessResult kept = shotOf(folder.path(), model, {"--keep-winding", "--drag", "left:300,200:340,230"}, png);
    ASSERT_EQ(kept.exitCode, 0) << describe(kept);
    EXPECT_EQ(summaryOf(kept, model).find("turned outward"), std::string::npos) << kept.out;
    EXPECT_FALSE(readBytes(png) == outward) << "the kept winding draws the same silhouettes";
}

TEST(OpenOptions, UpAndFrontOverrideTheDefaults) {
    // The ship lying on its side (its mast along +z): --up z stands it up.
    Ship ship = makeShip(true);
    // The quarter turn about x used for the z-up files, but OBJ is taken as y-up, so without --up
    // the ship would be read as lying down.
    for (P3& p : ship.points) p = {p.x, -p.z, p.y};
    ScratchFolder folder;
    const std::string model = folder.file("lying.obj"), png = folder.file("shot.png");
    writeBytes(model, objFile(ship));
    const ProcessResult r = shotOf(folder.path(), model, {"--up", "z", "--menu", "1"}, png);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // Only up was given; the front is still chosen by the program, and -y is the side that shows
    // the ship's length.
    EXPECT_NE(summaryOf(r, model).find("its z is up, its -y towards the viewer"), std::string::npos) << r.out;
    RgbImage image;
    std::string error;
    ASSERT_TRUE(readPng(png, &image, &error)) << error;
    const Coverage cover = coverageOf(image);
    EXPECT_GT(cover.width(), cover.height() * 6 / 5);
    EXPECT_LT(cover.rowAt(0.2) * 2, cover.rowAt(0.8)) << "not upright";
    const ProcessResult bad = shotOf(folder.path(), model, {"--up", "q"}, png);
    // A bad option ends with status 2 and a message on stderr, unlike a bad file, which ends with
    // 255 and a line on stdout.
    EXPECT_EQ(bad.exitCode, 2) << describe(bad);
    EXPECT_EQ(bad.err, "finlines-shot: an axis is x, y, z, -x, -y or -z, not q\n") << describe(bad);
}

// The same shape as a y-up OBJ and as a z-up STL (the turn between the
// conventions) is the same picture, byte for byte, opened without axes: up,
// front and the front's sign agree. The hull's mast stands off its middle
// both ways and a bowsprit juts from one end only, so that no mirror plane
// hides a picture seen from the wrong side.
TEST(OpenAnyMesh, BothConventionsGiveTheSamePicture) {
    Ship s = makeShip(false);
    // Keeps the hull, the first box, and drops the mast. Points and quads are cut together, since
    // the mast's quads refer to the points removed.
    s.points.resize(8);
    s.quads.resize(6);
    auto box = [&s](P3 lo, P3 hi) {
        const int base = (int)s.points.size();
        for (int k = 0; k < 8; k++) s.points.push_back({k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z});
        const int q[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : q) s.quads.push_back({base + f[0], base + f[1], base + f[2], base + f[3]});
    };
    box({0.1, 1, 0.6}, {0.4, 3, 0.9});     // the mast, off the middle across and along
    box({-0.1, 0.6, 2}, {0.1, 0.8, 3});    // the bowsprit
    box({-0.5, 1, -2}, {0.2, 1.4, -1.2});  // a cabin at the stern, to one side
    // Written as triangles and not with objFile: both files then hold the same triangles in the
    // same order, cut along the same diagonals, as a byte-for-byte comparison needs.
    std::string obj;
    for (const P3& p : s.points) obj += "v " + xyz(p) + "\n";
    for (const auto& t : triangles(s)) obj += "f " + std::to_string(t[0] + 1) + " " + std::to_string(t[1] + 1) + " " +
                                              std::to_string(t[2] + 1) + "\n";
    ScratchFolder folder;
    const std::string pictures[2] = {folder.file("obj.png"), folder.file("stl.png")};
    const struct {
        const char* name;
        std::string bytes;
    } files[2] = {{"ship.obj", obj}, {"ship.stl", stlFile(s)}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(files[i].name);
        writeBytes(folder.file(files[i].name), files[i].bytes);
        const ProcessResult r = shotOf(folder.path(), folder.file(files[i].name), {}, pictures[i]);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        // Shows that each file was stood up by its own format's rule, so the pictures do not agree
        // merely because both were read alike.
        EXPECT_NE(r.out.find(i == 0 ? "OBJ files are y-up and it stands so" : "STL files are z-up and it stands so"),
                  std::string::npos)
            << r.out;
    }
    EXPECT_TRUE(readBytes(pictures[0]) == readBytes(pictures[1])) << "the OBJ and the STL draw different pictures";
    RgbImage image;
    std::string error;
    ASSERT_TRUE(readPng(pictures[0], &image, &error)) << error;
    const Coverage cover = coverageOf(image);
    // Two equal pictures could both be wrong, so one of them is also checked for standing upright.
    EXPECT_LT(cover.rowAt(0.2) * 2, cover.rowAt(0.8)) << "not upright: the mast is not on top";
}

// A file that makes every face double-sided by listing it again wound the
// other way draws as the plain file: each face's back-to-back twin would be a
// back face in the same place, whose silhouette fin inks the face.
TEST(OpenAnyMesh, TrianglesBackToBackOnTheirTwinsAreDropped) {
    const Ship s = makeShip(false);
    std::string plain, doubled;
    int count = 0;
    for (const P3& p : s.points) plain += "v " + xyz(p) + "\n";
    // The doubled file starts from the same vertex lines, so a triangle and its twin name the very
    // same vertices and nothing has to be merged first.
    doubled = plain;
    for (const auto& t : triangles(s)) {
        const std::string a = std::to_string(t[0] + 1), b = std::to_string(t[1] + 1), c = std::to_string(t[2] + 1);
        plain += "f " + a + " " + b + " " + c + "\n";
        // Listing c b a instead of a b c reverses the winding, which makes the second face the
        // back of the first.
        doubled += "f " + a + " " + b + " " + c + "\nf " + c + " " + b + " " + a + "\n";
        count++;
    }
    ScratchFolder folder;
    writeBytes(folder.file("plain.obj"), plain);
    writeBytes(folder.file("doubled.obj"), doubled);
    const ProcessResult p = shotOf(folder.path(), folder.file("plain.obj"), {}, folder.file("plain.png"));
    const ProcessResult d = shotOf(folder.path(), folder.file("doubled.obj"), {}, folder.file("doubled.png"));
    ASSERT_EQ(p.exitCode, 0) << describe(p);
    ASSERT_EQ(d.exitCode, 0) << describe(d);
    EXPECT_EQ(p.out.find("back to back"), std::string::npos) << p.out;
    // One triangle of each pair goes, not both: 24 are dropped from 48, and the 24 left must draw
    // the plain picture.
    EXPECT_NE(d.out.find("dropped " + std::to_string(count) + " triangles lying back to back on their twins"),
              std::string::npos)
        << d.out;
    EXPECT_TRUE(readBytes(folder.file("plain.png")) == readBytes(folder.file("doubled.png")))
        << "the double-sided file draws another picture";
    // The file's winding kept: so are its triangles.
    const ProcessResult k =
        shotOf(folder.path(), folder.file("doubled.obj"), {"--keep-winding"}, folder.file("kept.png"));
    ASSERT_EQ(k.exitCode, 0) << describe(k);
    // No note means that nothing was dropped; this run's picture is not compared.
    EXPECT_EQ(k.out.find("back to back"), std::string::npos) << k.out;
}

// --- the converter's defaults ----------------------------------------------------

#ifdef MESH2DAT
ProcessResult mesh2dat(const std::vector<std::string>& args) {
    // The program's own path comes first, as runProcess takes it; the arguments follow in order.
    std::vector<std::string> all = {MESH2DAT};
    all.insert(all.end(), args.begin(), args.end());
    return runProcess(all);
}

TEST(Mesh2datDefaults, AMeshFileIsTurnedUprightSideOnAndWoundOutwards) {
    // A tetrahedron marking the axes with lengths 1, 2 and 3, faces inward.
    ScratchFolder folder;
    const std::string input = folder.file("axes.off"), output = folder.file("out.dat");
    // The first face, 0 1 2, has the normal x cross y, which is +z, while the body lies at z > 0:
    // it faces inward, and so do the others. The three different lengths let the output show where
    // each axis went.
    writeBytes(input, "OFF\n4 4 0\n0 0 0\n1 0 0\n0 2 0\n0 0 3\n3 0 1 2\n3 0 3 1\n3 0 2 3\n3 1 3 2\n");
    const ProcessResult r = mesh2dat({input, "-o", output});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(r.out.find("turned: x is up, y towards the viewer, x is up: it rests on its base (resting 0.25, next 0.10 on y), seen from its open side (0.67 deep, 0.00 behind), oriented 1 closed parts (1 turned outside "
                         "in)"),
              std::string::npos)
        << r.out;
    // It rests on its largest face, x = 0: up (x) to +z; y, the thinner
    // horizontal extent, towards the viewer (-x); z, the length, across the
    // screen (-y).
    EXPECT_EQ(readBytes(output).substr(0, readBytes(output).find("4\n", 2)), "4\n0 0 0\n0 0 1\n-2 0 0\n0 -3 0\n");
}

// The mismatch is only a warning: the file is still written for the slot asked for, and the status
// stays 0.
TEST(Mesh2datDefaults, WarnsWhenTheSlotAndTheFileNameDisagree) {
    ScratchFolder folder;
    const std::string input = folder.file("axes.off");
    // The tetrahedron of the test above with each face reversed, so it already faces outwards.
    writeBytes(input, "OFF\n4 4 0\n0 0 0\n1 0 0\n0 2 0\n0 0 3\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
    const std::string lrover = folder.file("lrover.dat");
    const ProcessResult wrong = mesh2dat({input, "--slot", "face", "-o", lrover});
    EXPECT_EQ(wrong.exitCode, 0) << describe(wrong);
    EXPECT_EQ(wrong.err, "mesh2dat: warning: " + lrover +
                             " is the viewer's jeep file (slot 1), but --slot face sizes it for slot 3\n");
    // The slot may be given by name or by number; both mean slot 1, which fits lrover.dat, so
    // stderr must stay empty.
    for (const char* slot : {"jeep", "1"}) {
        const ProcessResult right = mesh2dat({input, "--slot", slot, "-o", lrover});
        EXPECT_EQ(right.exitCode, 0) << describe(right);
        EXPECT_EQ(right.err, "") << slot;
    }
    // A file name that belongs to none of the viewer's slots cannot disagree with one, so it gets
    // no warning.
    const ProcessResult other = mesh2dat({input, "--slot", "face", "-o", folder.file("mine.dat")});
    EXPECT_EQ(other.err, "");
}
#endif

}  // namespace
