// hostile_importer.cpp - mesh2dat on files made to break the importer it
// runs: files that lie about their counts, that never end, that are no
// files at all, that need all the memory there is, and degenerate meshes
// for its simplification. Each ends in one line "mesh2dat: FILE: reason",
// status 1, no signal, within a time bound and within bounded memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>

#include "import/import.h"
#include "tests/hostile/hostile_support.h"

namespace {

constexpr int TIME_BOUND_SECONDS = 20;
// AddressSanitizer's shadow and quarantine take some three times the memory.
const long SANITIZER_FACTOR = importMemoryLimited() ? 1 : 3;
const long SMALL_KB = 200 * 1024 * SANITIZER_FACTOR;  // the converter alone, the importer never asked
const long LIMITED_KB = 1100 * 1024;                  // the importer at its 1024 MB limit

void expectRefusal(const ProcessResult& r, const std::string& input, const std::string& reason,
                   const std::string& output, long boundKb) {
    ASSERT_FALSE(r.timedOut) << describe(r);
    ASSERT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    const std::vector<std::string> lines = splitLines(r.err);
    ASSERT_EQ(lines.size(), 1u) << describe(r);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("mesh2dat: " + regexQuote(input) + ": .*" + reason + ".*")))
        << "expected /" << reason << "/\n"
        << describe(r);
    EXPECT_TRUE(r.out.empty()) << describe(r);
    EXPECT_LT(r.maxResidentKb, boundKb) << describe(r);
    struct stat info;
    EXPECT_NE(stat(output.c_str(), &info), 0) << "a refused input still wrote " << output;
}

ProcessResult convert(const std::string& input, const std::string& output, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {CONVERTER, input, "-o", output};
    args.insert(args.end(), extra.begin(), extra.end());
    RunOptions options;
    options.timeoutSeconds = TIME_BOUND_SECONDS;
    return runProcess(args, options);
}

const std::string PLY_VERTEX_HEADER = "property float x\nproperty float y\nproperty float z\n";
const std::string PLY_FACE_HEADER = "property list uchar int vertex_indices\n";

std::string plyAscii(const std::string& counts, const std::string& body) {
    return "ply\nformat ascii 1.0\n" + counts + "end_header\n" + body;
}

std::string littleInt(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[i] = (char)(v >> (8 * i));
    return s;
}

// Three vertices and a face list, binary, with `corners` as the first
// face's count byte and three indices after it.
std::string plyBinaryFace(int faces, unsigned char corners, const char* countType = "uchar") {
    std::string s = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + PLY_VERTEX_HEADER +
                    "element face " + std::to_string(faces) + "\nproperty list " + countType +
                    " int vertex_indices\nend_header\n";
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    s.append((const char*)xyz, sizeof xyz);
    s.push_back((char)corners);
    for (uint32_t i : {0u, 1u, 2u}) s += littleInt(i);
    return s;
}

std::string collada(const std::string& indices) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Y_UP</up_axis></asset>
  <library_geometries><geometry id="g"><mesh>
    <source id="p"><float_array id="a" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#a" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>)" +
           indices + R"(</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene>
  </library_visual_scenes><scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

struct LyingFile {
    const char* name;
    std::string bytes;
    const char* reason;
};

class LyingFiles : public ::testing::TestWithParam<LyingFile> {};

TEST_P(LyingFiles, AreRefusedBeforeOrAfterTheImporterWithOneLine) {
    NEED_CONVERTER();
    const LyingFile& c = GetParam();
    ScratchFolder folder;
    const std::string input = folder.file(c.name), output = folder.file("out.dat");
    writeBytes(input, c.bytes);
    expectRefusal(convert(input, output), input, c.reason, output, SMALL_KB);
}

const std::string TRIANGLE_VERTICES = "0 0 0\n1 0 0\n0 1 0\n";

INSTANTIATE_TEST_SUITE_P(
    Importer, LyingFiles,
    ::testing::Values(
        // Without end_header the importer spun forever.
        LyingFile{"no_end_header.ply",
                  "ply\nformat ascii 1.0\nelement vertex 3\n" + PLY_VERTEX_HEADER + "element face 1\n" + PLY_FACE_HEADER,
                  "has no end_header line"},
        // The same with a property type nobody knows (found by the fuzzer):
        // the importer spins on it as well.
        LyingFile{"no_end_header_odd_type.ply",
                  "ply\nformat ascii 1.0\nelement vert\xbe" "ex 3\nproperty float x\nproperty float y\nproperty "
                  "\xb4" "float z\nelement face 1\nproperty list uchar int vertex_indice0\n3 0 1 2\n",
                  "has no end_header line"},
        // 2^30 vertices promised by 300 bytes: 20 GB and the OOM killer.
        LyingFile{"billion_vertices.ply",
                  "ply\nformat binary_little_endian 1.0\nelement vertex 1073741824\n" + PLY_VERTEX_HEADER +
                      "element face 1\n" + PLY_FACE_HEADER + "end_header\n" + std::string(120, '\0'),
                  "promises 1073741824 vertices, but only 120 bytes follow"},
        // A face of 255 corners with 3 given: 254 made-up triangles.
        LyingFile{"corners_255_of_3.ply",
                  plyAscii("element vertex 3\n" + PLY_VERTEX_HEADER + "element face 1\n" + PLY_FACE_HEADER,
                           TRIANGLE_VERTICES + "255 0 1 2\n"),
                  "face 0 of its PLY data declares 255 values but its line holds 3"},
        LyingFile{"corners_255_of_3_binary.ply", plyBinaryFace(1, 255), "the file ends in face 0 \\(which claims 255"},
        LyingFile{"negative_corner_count.ply", plyBinaryFace(1, 0xff, "char"), "negative list length"},
        // Five faces promised, one present: five copies of it. The rows that
        // follow are measured against the least a row takes, before any is
        // read.
        LyingFile{"faces_5_of_1.ply",
                  plyAscii("element vertex 3\n" + PLY_VERTEX_HEADER + "element face 5\n" + PLY_FACE_HEADER,
                           TRIANGLE_VERTICES + "3 0 1 2\n"),
                  "promises 5 faces, but only 8 bytes follow it"},
        LyingFile{"vertices_5_in_26_bytes.ply",
                  plyAscii("element vertex 5\n" + PLY_VERTEX_HEADER, "0 0 0\n0 0 0\n0 0 0\n0 0 0.5\n"),
                  "promises 5 vertices, but only 26 bytes follow it"},
        LyingFile{"faces_5_of_1_binary.ply", plyBinaryFace(5, 3), "promises 5 faces"},
        LyingFile{"index_beyond.off", "OFF\n3 1 0\n" + TRIANGLE_VERTICES + "3 0 1 7\n",
                  "OFF face 0 refers to vertex 7, but the file has 3 vertices"},
        // One past the last vertex, which counts from 0.
        LyingFile{"index_at_the_count.off", "OFF\n3 1 0\n" + TRIANGLE_VERTICES + "3 0 1 3\n",
                  "OFF face 0 refers to vertex 3, but the file has 3 vertices"},
        LyingFile{"index_negative.off", "OFF\n3 1 0\n" + TRIANGLE_VERTICES + "3 0 -1 2\n", "refers to vertex -1"},
        LyingFile{"counts_huge.off", "OFF\n2000000000 2000000000 0\n" + TRIANGLE_VERTICES, "promises 2000000000 vertices"},
        LyingFile{"corners_missing.off", "OFF\n3 1 0\n" + TRIANGLE_VERTICES + "4 0 1 2\n", "claims 4 corners"},
        LyingFile{"index_minus_one.dae", collada("0 1 -1"), "Collada index lists hold a negative index"},
        // A point cloud: a sentence, not the importer's own text.
        LyingFile{"points.ply", plyAscii("element vertex 3\n" + PLY_VERTEX_HEADER, TRIANGLE_VERTICES),
                  "holds only points \\(a point cloud\\), no faces to draw"},
        LyingFile{"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "holds only points \\(a point cloud\\)"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum((unsigned char)ch)) ch = '_';
        return n;
    });

TEST(ImporterInputs, HonestFilesAtTheEdgeOfTheChecksAreAccepted) {
    NEED_CONVERTER();
    // As short as their counts allow: no line end after the last line, a
    // two-corner face beside the triangle, comments in OFF.
    const std::pair<const char*, std::string> files[] = {
        {"no_last_line_end.off", "OFF\n3 1 0\n" + TRIANGLE_VERTICES + "3 0 1 2"},
        {"line_and_triangle.off", "OFF\n3 2 0\n" + TRIANGLE_VERTICES + "3 0 1 2\n2 0 1\n"},
        {"comments.off", "OFF # a triangle\n# counts\n3 1 0\n" + TRIANGLE_VERTICES + "\n3 0 1 2 # the face\n"},
        {"counts_on_keyword_line.off", "OFF 3 1 0\n" + TRIANGLE_VERTICES + "3 0 1 2\n"},
        {"no_last_line_end.ply", plyAscii("element vertex 3\n" + PLY_VERTEX_HEADER + "element face 1\n" + PLY_FACE_HEADER,
                                          TRIANGLE_VERTICES + "3 0 1 2")},
        {"binary.ply", plyBinaryFace(1, 3)},
        {"crlf.ply", "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
                     "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\nend_header\r\n"
                     "0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n"},
        {"triangle.dae", collada("0 1 2")},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string input = folder.file(name), output = folder.file("out.dat");
        writeBytes(input, bytes);
        const ProcessResult r = convert(input, output);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_NE(r.out.find(": 3 vertices, 1 triangles,"), std::string::npos) << describe(r);
    }
}

TEST(ImporterInputs, WhatIsNotARegularFileIsNeverOpened) {
    NEED_CONVERTER();
    ScratchFolder folder;
    const std::string fifo = folder.file("pipe.obj"), link = folder.file("zero.ply"), output = folder.file("out.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    for (const std::string& input : {fifo, link, std::string("/dev/zero")})
        expectRefusal(convert(input, output), input, "is not a regular file", output, SMALL_KB);
}

TEST(ImporterInputs, AFileThatNeedsTooMuchMemoryIsRefused) {
    NEED_CONVERTER();
    if (!importMemoryLimited()) GTEST_SKIP() << "no memory limit under AddressSanitizer";
    // A binary PLY that holds all it promises, as a sparse file: 2^30
    // vertices of zeros. The importer would allocate 12 GB for them.
    ScratchFolder folder;
    const std::string input = folder.file("sparse.ply"), output = folder.file("out.dat");
    writeBytes(input, "ply\nformat binary_little_endian 1.0\nelement vertex 1073741824\n" + PLY_VERTEX_HEADER +
                          "end_header\n");
    ASSERT_EQ(truncate(input.c_str(), (off_t)12 * 1073741824 + 4096), 0);
    expectRefusal(convert(input, output), input, "the importer needed more than 1024 MB of memory", output,
                  LIMITED_KB);
    // A smaller limit of one's own: a plain mesh of 20000 triangles.
    std::string obj;
    for (int i = 0; i <= 100; i++)
        for (int j = 0; j <= 100; j++) obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    for (int i = 0; i < 100; i++)
        for (int j = 0; j < 100; j++) {
            const int a = i * 101 + j + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 101) + " " + std::to_string(a + 102) + " " +
                   std::to_string(a + 1) + "\n";
        }
    const std::string grid = folder.file("grid.obj");
    writeBytes(grid, obj);
    expectRefusal(convert(grid, output, {"--memory-limit", "8"}), grid, "needed more than 8 MB of memory", output,
                  SMALL_KB);
    EXPECT_EQ(convert(grid, output).exitCode, 0) << "the same file within the default limit";
}

TEST(ImporterInputs, AFileThatTakesTooLongIsStoppedAtTheTimeLimit) {
    NEED_CONVERTER();
    // 3 GB of zeros without a line end, sparse: the importer grinds through
    // it for longer than it may.
    ScratchFolder folder;
    const std::string input = folder.file("endless.obj"), output = folder.file("out.dat");
    writeBytes(input, "v");
    ASSERT_EQ(truncate(input.c_str(), (off_t)3 * 1073741824), 0);
    // On a busy machine the elapsed-time limit (2 x 2 + 5 s) may come first.
    expectRefusal(convert(input, output, {"--time-limit", "2"}), input,
                  "the importer (took more than 2 s of processor time|did not finish within 9 s)", output, LIMITED_KB);
}

// --- the simplification on degenerate meshes -------------------------------

std::string objOf(int vertices, const std::function<std::string(int)>& vertex, int triangles,
                  const std::function<std::string(int)>& face) {
    std::string s;
    for (int i = 0; i < vertices; i++) s += "v " + vertex(i) + "\n";
    for (int t = 0; t < triangles; t++) s += "f " + face(t) + "\n";
    return s;
}

TEST(ImporterDecimation, MeshesWithoutAreaAreRefusedWhereNothingCanBeKept) {
    NEED_CONVERTER();
    const int n = 150000;
    struct Case {
        const char* name;
        std::string obj;
    } cases[] = {
        {"one_point.obj", objOf(3, [](int) { return std::string("1 1 1"); }, n, [](int) { return std::string("1 2 3"); })},
        {"collinear_strip.obj", objOf(n + 2, [](int i) { return std::to_string(i) + " 0 0"; }, n,
                                      [](int t) {
                                          return std::to_string(t + 1) + " " + std::to_string(t + 2) + " " +
                                                 std::to_string(t + 3);
                                      })},
        {"collinear_fan.obj", objOf(n + 2, [](int i) { return std::to_string(i) + " " + std::to_string(2 * i) + " 0"; }, n,
                                    [](int t) { return "1 " + std::to_string(t + 2) + " " + std::to_string(t + 3); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string input = folder.file(c.name), output = folder.file("out.dat");
        writeBytes(input, c.obj);
        expectRefusal(convert(input, output, {"--decimate"}), input, "nothing can be kept: none of its 150000 triangles has an area",
                      output, SMALL_KB);
    }
}

TEST(ImporterDecimation, AHubOfThousandsOfTrianglesAndALineBesideAreSimplifiedInBoundedMemory) {
    NEED_CONVERTER();
    // A cone of 150000 slices (one vertex in every triangle), and a
    // collinear strip with one real triangle beside it.
    const int n = 150000;
    const std::string cone = objOf(
        n + 1,
        [](int i) {
            if (i == 0) return std::string("0 1 0");
            const double a = 2 * M_PI * (i - 1) / n;
            return std::to_string(std::cos(a)) + " 0 " + std::to_string(std::sin(a));
        },
        n, [](int t) { return "1 " + std::to_string(2 + (t + 1) % n) + " " + std::to_string(2 + t); });
    const std::string strip =
        objOf(n + 2, [](int i) { return std::to_string(i) + " 0 0"; }, n,
              [](int t) { return std::to_string(t + 1) + " " + std::to_string(t + 2) + " " + std::to_string(t + 3); }) +
        "v 0 5 5\nv 1 5 5\nv 0 6 5\nf -3 -2 -1\n";
    for (const auto& [name, obj] : {std::make_pair("cone.obj", cone), std::make_pair("strip.obj", strip)}) {
        SCOPED_TRACE(name);
        ScratchFolder folder;
        const std::string input = folder.file(name), output = folder.file("out.dat");
        writeBytes(input, obj);
        const ProcessResult r = convert(input, output, {"--decimate"});
        ASSERT_FALSE(r.timedOut) << describe(r);
        ASSERT_EQ(r.signal, 0) << describe(r);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_LT(r.maxResidentKb, SMALL_KB) << describe(r);
        EXPECT_NE(r.out.find("decimated from"), std::string::npos) << describe(r);
    }
}

// --- one table: big, referring and degenerate files ---------------------------

// The folder a case runs in: `model/` holds the mesh file, `outside/` sits
// beside it.
struct CaseFolder {
    ScratchFolder scratch;
    std::string model, outside;
    CaseFolder() : model(scratch.file("model")), outside(scratch.file("outside")) {
        mkdir(model.c_str(), 0755);
        mkdir(outside.c_str(), 0755);
    }
};

// A sparse file of a terabyte that starts with `head`; false where the
// file system cannot hold one.
bool sparseTerabyte(const std::string& path, const std::string& head) {
    writeBytes(path, head);
    return truncate(path.c_str(), (off_t)1 << 40) == 0;
}

std::string objWithMaterials(const std::string& library) {
    return "mtllib " + library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n";
}

// `n` separate triangles, each with an area, in rows of 1000.
std::string triangleSoup(int n) {
    std::string s;
    s.reserve((size_t)n * 60);
    for (int t = 0; t < n; t++) {
        const std::string x = std::to_string(t % 1000), y = std::to_string(t / 1000);
        s += "v " + x + " " + y + " 0\nv " + x + ".5 " + y + " 0\nv " + x + " " + y + ".5 0.1\n";
    }
    for (int t = 0; t < n; t++)
        s += "f " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " + std::to_string(3 * t + 3) + "\n";
    return s;
}

struct ImporterCase {
    const char* name;
    // Makes the files in `f` and returns the mesh file's path ("" when it
    // cannot be made here, with the reason in *skip).
    std::function<std::string(CaseFolder& f, std::string* skip)> make;
    std::vector<std::string> options;
    int status;          // 1 refused, 0 converted
    std::string line;    // the one line: the refusal's reason (a pattern), or a part of the summary
    long boundKb;
};

class ImporterCases : public ::testing::TestWithParam<ImporterCase> {};

TEST_P(ImporterCases, EndInOneLineWithinBoundsAndReplaceNothingWhenRefused) {
    NEED_CONVERTER();
    const ImporterCase& c = GetParam();
    CaseFolder f;
    std::string skip;
    const std::string input = c.make(f, &skip);
    if (input.empty()) GTEST_SKIP() << skip;
    const std::string output = f.scratch.file("out.dat");
    writeBytes(output, "previous\n");
    const ProcessResult r = convert(input, output, c.options);
    ASSERT_FALSE(r.timedOut) << describe(r);
    ASSERT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exitCode, c.status) << describe(r);
    EXPECT_LT(r.maxResidentKb, c.boundKb) << describe(r);
    const std::vector<std::string> lines = splitLines(c.status ? r.err : r.out);
    ASSERT_EQ(lines.size(), 1u) << describe(r);
    if (c.status) {
        EXPECT_TRUE(r.out.empty()) << describe(r);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("mesh2dat: " + regexQuote(input) + ": " + c.line)))
            << "expected /" << c.line << "/\n"
            << describe(r);
        EXPECT_EQ(readBytes(output), "previous\n") << "a refused input replaced " << output;
    } else {
        EXPECT_TRUE(r.err.empty()) << describe(r);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << "expected '" << c.line << "'\n" << describe(r);
    }
}

// Under AddressSanitizer, which sets no memory limit, an allocation too big
// for it ends the child with a status of its own.
const char* const IMPORTER_LIMIT =
    "the importer (needed more than|crashed on it|took more than|did not finish|was killed|ended with status).*";

// A glTF file whose buffer lies in the folder beside its own.
std::string bufferOutside(CaseFolder& f, std::string*) {
    writeBytes(f.outside + "/tri.bin", ONE_TRIANGLE_BUFFER);
    writeBytes(f.model + "/tri.gltf", gltfOneTriangle("../outside/tri.bin"));
    return f.model + "/tri.gltf";
}

// A terabyte of zeros after an honest header `head`, under the importer's
// limits of 2 s: the declared-count walk stops within its budget and the
// importer's limits decide.
ImporterCase terabyteCase(const char* name, const std::string& file, const std::string& head) {
    return {name,
            [=](CaseFolder& f, std::string* skip) {
                const std::string p = f.model + "/" + file;
                if (sparseTerabyte(p, head)) return p;
                *skip = "no sparse file of 1 TB here";
                return std::string();
            },
            {"--time-limit", "2"}, 1, IMPORTER_LIMIT, LIMITED_KB};
}
const char* const OUTSIDE = ", which is outside its folder; --allow-outside-references lets it be read";
const char* const NOT_REGULAR = ", which is not a regular file \\(a device, a FIFO or a socket\\), so it is not read";

INSTANTIATE_TEST_SUITE_P(
    Importer, ImporterCases,
    ::testing::Values(
        terabyteCase("terabyte_ply", "big.ply",
                     "ply\nformat binary_little_endian 1.0\nelement vertex 3\n" + PLY_VERTEX_HEADER +
                         "element face 1000000000000\n" + PLY_FACE_HEADER + "end_header\n"),
        terabyteCase("terabyte_off", "big.off", "OFF\n3 1 0\n"),
        terabyteCase("terabyte_dae", "big.dae", "<?xml version=\"1.0\"?>\n<COLLADA><p>"),
        // References: inside the folder and below it they are read; out of
        // it (.., a symbolic link) only when allowed; never a FIFO or a
        // device.
        ImporterCase{"buffer_below",
                     [](CaseFolder& f, std::string*) {
                         mkdir((f.model + "/buffers").c_str(), 0755);
                         writeBytes(f.model + "/buffers/tri.bin", ONE_TRIANGLE_BUFFER);
                         writeBytes(f.model + "/tri.gltf", gltfOneTriangle("buffers/tri.bin"));
                         return f.model + "/tri.gltf";
                     },
                     {}, 0, ": 3 vertices, 1 triangles,", SMALL_KB},
        ImporterCase{"buffer_up_to_passwd",
                     [](CaseFolder& f, std::string*) {
                         writeBytes(f.model + "/tri.gltf", gltfOneTriangle("../../../../../../../../../../etc/passwd"));
                         return f.model + "/tri.gltf";
                     },
                     {}, 1, std::string("refers to ../../../../../../../../../../etc/passwd" + std::string(OUTSIDE)),
                     SMALL_KB},
        ImporterCase{"buffer_outside",
                     bufferOutside,
                     {}, 1, "refers to \\.\\./outside/tri\\.bin, which is outside its folder.*", SMALL_KB},
        ImporterCase{"buffer_outside_allowed",
                     bufferOutside,
                     {"--allow-outside-references"}, 0, ": 3 vertices, 1 triangles,", SMALL_KB},
        ImporterCase{"buffer_linked_outside",
                     [](CaseFolder& f, std::string*) {
                         writeBytes(f.outside + "/tri.bin", ONE_TRIANGLE_BUFFER);
                         EXPECT_EQ(symlink("../outside/tri.bin", (f.model + "/tri.bin").c_str()), 0);
                         writeBytes(f.model + "/tri.gltf", gltfOneTriangle("tri.bin"));
                         return f.model + "/tri.gltf";
                     },
                     {}, 1, "refers to tri\\.bin, which is outside its folder.*", SMALL_KB},
        ImporterCase{"materials_outside",
                     [](CaseFolder& f, std::string*) {
                         writeBytes(f.outside + "/a.mtl", "newmtl a\nKd 1 0 0\n");
                         writeBytes(f.model + "/tri.obj", objWithMaterials("../outside/a.mtl"));
                         return f.model + "/tri.obj";
                     },
                     {}, 1, "refers to \\.\\./outside/a\\.mtl, which is outside its folder.*", SMALL_KB},
        // Nobody writes to these FIFOs: opened, they would block the importer
        // until its 65 s limit.
        ImporterCase{"materials_fifo",
                     [](CaseFolder& f, std::string*) {
                         EXPECT_EQ(mkfifo((f.model + "/a.mtl").c_str(), 0600), 0);
                         writeBytes(f.model + "/tri.obj", objWithMaterials("a.mtl"));
                         return f.model + "/tri.obj";
                     },
                     {}, 1, std::string("refers to a\\.mtl") + NOT_REGULAR, SMALL_KB},
        ImporterCase{"buffer_fifo_allowed_outside",
                     [](CaseFolder& f, std::string*) {
                         EXPECT_EQ(mkfifo((f.outside + "/tri.bin").c_str(), 0600), 0);
                         writeBytes(f.model + "/tri.gltf", gltfOneTriangle("../outside/tri.bin"));
                         return f.model + "/tri.gltf";
                     },
                     {"--allow-outside-references"}, 1,
                     std::string("refers to \\.\\./outside/tri\\.bin") + NOT_REGULAR, SMALL_KB},
        // Separate triangles, each with an area: 23333 of three vertices
        // each fit 70000 vertices.
        ImporterCase{"soup_of_100000",
                     [](CaseFolder& f, std::string*) {
                         writeBytes(f.model + "/soup.obj", triangleSoup(100000));
                         return f.model + "/soup.obj";
                     },
                     {"--decimate", "--keep-winding"}, 0, ": 69999 vertices, 23333 triangles,", SMALL_KB},
        ImporterCase{"soup_of_30000",
                     [](CaseFolder& f, std::string*) {
                         writeBytes(f.model + "/soup.obj", triangleSoup(30000));
                         return f.model + "/soup.obj";
                     },
                     {"--decimate", "--keep-winding"}, 0, ": 69999 vertices, 23333 triangles,", SMALL_KB}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
