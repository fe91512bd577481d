// The hostile corpus through the programs a user runs: the viewer's
// start-up in finlines-shot (the file in place of lrover.dat, slot 1, and
// of face.dat, slot 3) and the converter mesh2dat. A refused file gives one
// line naming the file and the reason and ends the program with its error
// status; a loaded one is drawn in every display mode. Nothing crashes or
// hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <string>

#include "tests/hostile/corpus_cases.h"
#include "tests/hostile/hostile_support.h"

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }
void PrintTo(const MadeCase& c, std::ostream* os) { *os << c.name; }

namespace {

const int MODE_VALUES[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12};

std::string corpusPath(const char* file) { return std::string(HOSTILE_CORPUS_DIR) + "/" + file; }

// The load report of a file that loaded.
std::string reportLine(const char* name, int vertices, int triangles) {
    return std::string(name) + " \t: Vertices : " + std::to_string(vertices) + " \t| Triangles : " +
           std::to_string(triangles) + " ";
}

// finlines-shot on `folder`, showing the model of `slot` in every mode.
ProcessResult runShot(const std::string& folder, int slot, const RunOptions& options = {}) {
    const char* menuOfSlot[] = {"16", "17", "18", "15"};
    // --verbose: the mouse lines tell that start-up went past the models.
    std::vector<std::string> args = {FINLINES_SHOT, "--verbose", "--data", folder, "--menu", menuOfSlot[slot]};
    for (int mode : MODE_VALUES) {
        args.insert(args.end(), {"--menu", std::to_string(mode), "--frame"});
        if (mode == 6) args.insert(args.end(), {"--menu", "14", "--frame", "--menu", "14"});
    }
    args.insert(args.end(), {"-o", folder + "/shot.png"});
    return runProcess(args, options);
}

// The lines of stdout that speak of `name` (its report or its refusal).
std::vector<std::string> linesAbout(const std::string& out, const char* name) {
    std::vector<std::string> about;
    for (const std::string& line : splitLines(out))
        if (line.rfind(name, 0) == 0) about.push_back(line);
    return about;
}

// Checks the start-up's output and status when `name` is refused with a
// reason matching `reason` (nullptr: it could not be opened): the files
// before it reported, then its one line, then nothing more loaded.
void expectRefusedAtStartUp(const ProcessResult& r, const char* name, const char* reason) {
    ASSERT_FALSE(r.timedOut) << describe(r);
    ASSERT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exitCode, 255) << describe(r);
    bool before = true;
    for (const ModelFile& m : MODEL_FILES) {
        const std::vector<std::string> about = linesAbout(r.out, m.file);
        if (std::strcmp(m.file, name) == 0) {
            before = false;
            if (!reason) {
                EXPECT_TRUE(about.empty()) << describe(r);
                const std::string failed = std::string("failed to open input file ") + name;
                EXPECT_EQ(linesAbout(r.out, failed.c_str()), std::vector<std::string>{failed}) << describe(r);
                continue;
            }
            const std::regex refusal(regexQuote(name) + ": " + reason);
            int refusals = 0;
            for (const std::string& line : about) refusals += std::regex_match(line, refusal);
            EXPECT_EQ(refusals, 1) << "one line with the reason /" << reason << "/\n" << describe(r);
            // At most the open report ("... Vertices : N \t| ") besides it.
            EXPECT_LE(about.size(), 2u) << describe(r);
        } else if (before) {
            EXPECT_EQ(about, std::vector<std::string>{reportLine(m.file, 3, 1)}) << describe(r);
        } else {
            EXPECT_TRUE(about.empty()) << m.file << " loaded after a refused file\n" << describe(r);
        }
    }
    EXPECT_EQ(r.out.find("Left mouse button"), std::string::npos) << "start-up went on\n" << describe(r);
}

class ShotOnCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(ShotOnCorpus, StartsUpOrRefusesWithOneLine) {
    const CorpusCase& c = GetParam();
    for (const ModelFile& target : {MODEL_FILES[2], MODEL_FILES[0]}) {  // lrover (slot 1), face (slot 3)
        SCOPED_TRACE(std::string("as ") + target.file);
        ScratchFolder folder;
        writeOneTriangleModels(folder.path(), target.file);
        writeBytes(folder.file(target.file), readBytes(corpusPath(c.file)));
        const ProcessResult r = runShot(folder.path(), target.slot);
        const char* reason = c.reason[target.slot];
        if (reason[0] != '\0') {
            expectRefusedAtStartUp(r, target.file, reason);
            continue;
        }
        ASSERT_FALSE(r.timedOut) << describe(r);
        ASSERT_EQ(r.signal, 0) << describe(r);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(linesAbout(r.out, target.file),
                  std::vector<std::string>{reportLine(target.file, c.vertices, c.triangles)})
            << describe(r);
        EXPECT_EQ(r.out.find("oops!"), std::string::npos) << describe(r);
        struct stat info;
        EXPECT_EQ(stat(folder.file("shot.png").c_str(), &info), 0) << "no picture written";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ShotOnCorpus, ::testing::ValuesIn(corpusCases()), caseName);

TEST(ShotOnOddFiles, AFolderOrAMissingFileEndsStartUpWithTheOpenMessage) {
    for (bool folderInPlace : {true, false}) {
        ScratchFolder folder;
        writeOneTriangleModels(folder.path(), "lrover.dat");
        if (folderInPlace) mkdir(folder.file("lrover.dat").c_str(), 0755);
        const ProcessResult r = runShot(folder.path(), 1);
        expectRefusedAtStartUp(r, "lrover.dat", nullptr);
    }
}

TEST(ShotOnOddFiles, AnUnreadableFileEndsStartUpWithTheOpenMessage) {
    ScratchFolder folder;
    chmod(folder.path().c_str(), 0777);  // the unprivileged run writes its picture here
    writeOneTriangleModels(folder.path(), "lrover.dat");
    writeBytes(folder.file("lrover.dat"), ONE_TRIANGLE);
    chmod(folder.file("lrover.dat").c_str(), 0);
    RunOptions options;
    options.asUnprivileged = true;  // root would read it anyway
    const ProcessResult r = runShot(folder.path(), 1, options);
    if (r.exitCode == CANNOT_GIVE_UP_ROOT) GTEST_SKIP() << "cannot give up root here";
    if (r.exitCode == CANNOT_EXECUTE) GTEST_SKIP() << "user nobody cannot run " << FINLINES_SHOT << " here";
    expectRefusedAtStartUp(r, "lrover.dat", nullptr);
}

TEST(ShotOnOddFiles, AReadErrorEndsStartUpWithOneLine) {
    // /proc/self/mem opens but cannot be read at offset 0.
    ScratchFolder folder;
    writeOneTriangleModels(folder.path(), "lrover.dat");
    ASSERT_EQ(symlink("/proc/self/mem", folder.file("lrover.dat").c_str()), 0);
    const ProcessResult r = runShot(folder.path(), 1);
    expectRefusedAtStartUp(r, "lrover.dat", "cannot be read");
}

class ShotOnMadeFiles : public ::testing::TestWithParam<MadeCase> {};

TEST_P(ShotOnMadeFiles, RefusesWithOneLineWithinSeconds) {
    const MadeCase& c = GetParam();
    for (const ModelFile& target : {MODEL_FILES[2], MODEL_FILES[0]}) {  // lrover (slot 1), face (slot 3)
        SCOPED_TRACE(std::string("as ") + target.file);
        ScratchFolder folder;
        writeOneTriangleModels(folder.path(), target.file);
        std::string cannot;
        if (!makeHostileFile(c, folder.file(target.file), &cannot)) GTEST_SKIP() << cannot;
        RunOptions options;
        options.timeoutSeconds = 30;  // a refusal takes milliseconds; this is a hang
        expectRefusedAtStartUp(runShot(folder.path(), target.slot, options), target.file, c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Made, ShotOnMadeFiles, ::testing::ValuesIn(madeCases()), madeCaseName);

// --- mesh2dat -------------------------------------------------------------

// A refusal of mesh2dat: status 1, one line "mesh2dat: <input>: <reason>"
// on standard error, and no output file.
void expectConverterRefusal(const ProcessResult& r, const std::string& input, const std::string& reason,
                            const std::string& output) {
    ASSERT_FALSE(r.timedOut) << describe(r);
    ASSERT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    const std::vector<std::string> lines = splitLines(r.err);
    ASSERT_EQ(lines.size(), 1u) << describe(r);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("mesh2dat: " + regexQuote(input) + ": " + reason)))
        << describe(r);
    EXPECT_TRUE(r.out.empty()) << describe(r);
    struct stat info;
    EXPECT_NE(stat(output.c_str(), &info), 0) << "a refused input still wrote " << output;
}

class ConverterOnCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(ConverterOnCorpus, ConvertsOrRefusesForTheViewersReason) {
    NEED_CONVERTER();
    // mesh2dat reads model files with the viewer's reader in slot 3.
    const CorpusCase& c = GetParam();
    ScratchFolder folder;
    const std::string output = folder.file("out.dat");
    const ProcessResult r = runProcess({CONVERTER, corpusPath(c.file), "-o", output});
    if (c.reason[3][0] != '\0') {
        expectConverterRefusal(r, corpusPath(c.file), c.reason[3], output);
        return;
    }
    ASSERT_FALSE(r.timedOut) << describe(r);
    ASSERT_EQ(r.signal, 0) << describe(r);
    if (c.triangles == 0) {
        expectConverterRefusal(r, corpusPath(c.file), "holds no triangles", output);
        return;
    }
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    // What it wrote starts the viewer.
    ScratchFolder data;
    writeOneTriangleModels(data.path(), "face.dat");
    writeBytes(data.file("face.dat"), readBytes(output));
    const ProcessResult shot = runShot(data.path(), 3);
    EXPECT_EQ(shot.exitCode, 0) << describe(shot);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ConverterOnCorpus, ::testing::ValuesIn(corpusCases()), caseName);

TEST(ConverterOnOddFiles, FoldersMissingAndUnreadableInputsAreRefused) {
    NEED_CONVERTER();
    ScratchFolder folder;
    chmod(folder.path().c_str(), 0777);
    mkdir(folder.file("folder.dat").c_str(), 0755);
    writeBytes(folder.file("locked.dat"), ONE_TRIANGLE);
    chmod(folder.file("locked.dat").c_str(), 0);
    const std::string output = folder.file("out.dat");
    for (const char* name : {"folder.dat", "missing.dat", "locked.dat"}) {
        SCOPED_TRACE(name);
        RunOptions options;
        options.asUnprivileged = std::strcmp(name, "locked.dat") == 0;
        const std::string input = folder.file(name);
        const ProcessResult r = runProcess({CONVERTER, input, "-o", output}, options);
        // Cannot give up root here, or user nobody cannot reach mesh2dat.
        if (r.exitCode == CANNOT_GIVE_UP_ROOT || r.exitCode == CANNOT_EXECUTE) continue;
        expectConverterRefusal(r, input, "failed to open input file " + regexQuote(input), output);
    }
}

class ConverterOnMadeFiles : public ::testing::TestWithParam<MadeCase> {};

TEST_P(ConverterOnMadeFiles, RefusesForTheViewersReasonWithinSeconds) {
    NEED_CONVERTER();
    const MadeCase& c = GetParam();
    ScratchFolder folder;
    const std::string input = folder.file("model.dat"), output = folder.file("out.dat");
    std::string cannot;
    if (!makeHostileFile(c, input, &cannot)) GTEST_SKIP() << cannot;
    RunOptions options;
    options.timeoutSeconds = 30;
    const ProcessResult r = runProcess({CONVERTER, input, "-o", output}, options);
    expectConverterRefusal(r, input, c.reason ? c.reason : "failed to open input file " + regexQuote(input), output);
}

INSTANTIATE_TEST_SUITE_P(Made, ConverterOnMadeFiles, ::testing::ValuesIn(madeCases()), madeCaseName);

// Converts `bytes` saved as `name`: either refused with one line, or
// written as a file that the viewer then starts with; never a crash.
void expectConvertedOrRefused(const char* name, const std::string& bytes) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    const std::string input = folder.file(name), output = folder.file("out.dat");
    writeBytes(input, bytes);
    const ProcessResult r = runProcess({CONVERTER, input, "-o", output});
    ASSERT_FALSE(r.timedOut) << describe(r);
    ASSERT_EQ(r.signal, 0) << describe(r);
    if (r.exitCode == 0) {
        ScratchFolder data;
        writeOneTriangleModels(data.path(), "face.dat");
        writeBytes(data.file("face.dat"), readBytes(output));
        EXPECT_EQ(runShot(data.path(), 3).exitCode, 0) << "the viewer refuses what mesh2dat wrote";
    } else {
        expectConverterRefusal(r, input, ".+", output);
    }
}

TEST(ConverterOnOddFiles, GarbageInOtherMeshFormatsIsRefusedWithOneLine) {
    NEED_CONVERTER();
    // The same bytes under the names of formats that the scene importer
    // reads: refused (or, if it finds a mesh in them, converted into a
    // file the viewer accepts), never a crash or a hang.
    struct Input {
        const char* name;
        std::string bytes;
    } inputs[] = {
        {"binary.stl", readBytes(corpusPath("binary.dat"))},
        {"binary.obj", readBytes(corpusPath("binary.dat"))},
        {"binary.ply", readBytes(corpusPath("binary.dat"))},
        {"binary.off", readBytes(corpusPath("binary.dat"))},
        {"empty.obj", ""},
        {"nan.obj", "v nan 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"huge.obj", "v 1e300 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"bad_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
        // A header that promises more vertices than the file holds (assimp
        // once aborted on it in its triangulation).
        {"truncated.ply", "ply\nformat ascii 1.0\nelement vertex 1000000\nproperty float x\nproperty float y\n"
                          "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                          "end_header\n0 0 0\n"},
        {"overcounted.stl", std::string(80, '\0') + std::string("\xff\xff\xff\x7f", 4) + std::string(50, '\0')},
    };
    for (const Input& in : inputs) expectConvertedOrRefused(in.name, in.bytes);
}

}  // namespace
