// Extreme settings through finlines-shot: settings stepped a thousand
// times past zero, absurd values, the model beyond the far plane, tiny,
// empty and huge drawing areas, a thousand perturbations. No crash, no
// GL error message, no echo that is not a finite number, and pictures that
// still show what they should.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "mesh/perturb.h"
#include "tests/hostile/hostile_support.h"
#include "picture/png_image.h"

namespace {

const int MODE_VALUES[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12};

// Stand-in models, written once for all tests of this program.
const std::string& dataFolder() {
    static ScratchFolder folder;
    static bool written = false;
    if (!written) {
        writeStandInModels(folder.path());
        written = true;
    }
    return folder.path();
}

using Args = std::vector<std::string>;

void addFramesInEveryMode(Args* args) {
    for (int mode : MODE_VALUES) args->insert(args->end(), {"--menu", std::to_string(mode), "--frame"});
}

struct Shot {
    ProcessResult result;
    RgbImage image;
};

Shot shot(const Args& events) {
    ScratchFolder out;
    Args args = {FINLINES_SHOT, "--data", dataFolder()};
    args.insert(args.end(), events.begin(), events.end());
    args.insert(args.end(), {"-o", out.file("shot.png")});
    Shot s;
    s.result = runProcess(args);
    std::string error;
    if (s.result.exitCode == 0 && !readPng(out.file("shot.png"), &s.image, &error)) s.result.err += error;
    return s;
}

const char* const ECHOES[] = {"lineWidth ", "scaleT ", "sharpThreshold ", "offset units ", "offset factor ",
                              "z_near "};

// A clean run: exit 0, no GL error message, every echo a finite number,
// and no "nan" or "inf" anywhere. Returns the echoed values in order.
std::vector<double> expectCleanRun(const ProcessResult& r) {
    std::vector<double> values;
    EXPECT_FALSE(r.timedOut) << describe(r);
    EXPECT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(r.out.find("oops!"), std::string::npos) << "a GL error was reported";
    static const std::regex notFinite(R"((^|[^a-z])[-+]?(nan|inf)([^a-z]|$))", std::regex::icase);
    int bad = 0;
    for (const std::string& line : splitLines(r.out)) {
        if (std::regex_search(line, notFinite)) {
            ADD_FAILURE() << "not a finite number: " << line;
            if (++bad > 5) break;
        }
        for (const char* echo : ECHOES) {
            if (line.rfind(echo, 0) != 0) continue;
            char* end = nullptr;
            const double v = std::strtod(line.c_str() + std::strlen(echo), &end);
            EXPECT_TRUE(end && *end == '\0' && std::isfinite(v)) << "echo '" << line << "'";
            values.push_back(v);
        }
    }
    return values;
}

int nonWhite(const RgbImage& image) {
    int n = 0;
    for (size_t i = 0; i + 2 < image.pixels.size(); i += 3)
        n += image.pixels[i] != 255 || image.pixels[i + 1] != 255 || image.pixels[i + 2] != 255;
    return n;
}

struct SteppedSetting {
    const char* name;
    char up, down;
    double byDefault, step;
};

class SteppedAThousandTimes : public ::testing::TestWithParam<SteppedSetting> {};

TEST_P(SteppedAThousandTimes, UpThenDownPastZeroAndBack) {
    // 1000 steps up, 2000 down (far past zero), 1000 up again; a frame in
    // every mode at each end, with every model.
    const SteppedSetting s = GetParam();
    Args events;
    for (const char* model : {"15", "16", "17", "18"}) {
        events.insert(events.end(), {"--menu", model, "--keys", std::string(1000, s.up)});
        addFramesInEveryMode(&events);
        events.insert(events.end(), {"--keys", std::string(2000, s.down)});
        addFramesInEveryMode(&events);
        events.insert(events.end(), {"--keys", std::string(1000, s.up)});
    }
    const Shot r = shot(events);
    const std::vector<double> values = expectCleanRun(r.result);
    ASSERT_EQ(values.size(), 16000u);
    const double degrees = s.up == 't' ? 180.0 / 3.1415928 : 1.0;
    // Float rounding drifts a little over a thousand steps; a lost or a
    // doubled step would be off by a whole step.
    const double tolerance = s.step / 2 * degrees;
    EXPECT_NEAR(values[999], (s.byDefault + 1000 * s.step) * degrees, tolerance);
    EXPECT_NEAR(values[2999], (s.byDefault - 1000 * s.step) * degrees, tolerance);
    EXPECT_NEAR(values.back(), s.byDefault * degrees, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Settings, SteppedAThousandTimes,
                         ::testing::Values(SteppedSetting{"lineWidth", 'l', 'L', 0.7, 0.1},
                                           SteppedSetting{"scaleT", 's', 'S', 0.05, 0.01},
                                           SteppedSetting{"sharpThreshold", 't', 'T', 0.7853982, 0.01},
                                           SteppedSetting{"offsetUnits", 'u', 'U', 0.1, 0.1}),
                         [](const ::testing::TestParamInfo<SteppedSetting>& info) { return info.param.name; });

TEST(AbsurdValues, HugeAndNegativeSettingsDrawEveryModeWithoutFault) {
    // Far beyond what the keys reach in a session; the passes turn these
    // into enormous or infinite offsets, which must not crash the drawing.
    const char* const values[] = {"lineWidth=1e30",       "lineWidth=-1e30", "scaleT=1e30",
                                  "scaleT=-1e30",         "offsetUnits=1e30", "offsetUnits=-1e30",
                                  "sharpThreshold=1e30",  "sharpThreshold=-3.2", "z_near=-1e30"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        Args events = {"--set", value, "--keys", "lLsStTuUzZ"};
        for (const char* model : {"15", "17"}) {
            events.insert(events.end(), {"--menu", model});
            addFramesInEveryMode(&events);
        }
        expectCleanRun(shot(events).result);
    }
}

TEST(FarAway, AModelBeyondTheFarPlaneDrawsNothingInAnyMode) {
    // The base view is 500 units away and the far plane at 2000: pushed
    // 3000 units farther with the '.' key, the jeep is clipped away.
    for (int mode : MODE_VALUES) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Shot r = shot({"--keys", std::string(3000, '.'), "--menu", std::to_string(mode)});
        expectCleanRun(r.result);
        EXPECT_EQ(nonWhite(r.image), 0);
    }
    // Absurdly far, and behind the eye: no crash, nothing to see either way.
    for (const char* pan : {"panZ=-1e30", "panZ=1e30", "panZ=3000"}) {
        Args events = {"--set", pan};
        addFramesInEveryMode(&events);
        expectCleanRun(shot(events).result);
    }
}

TEST(DrawingArea, TinyEmptyAndHugeSizesDrawAndTurnWithoutFault) {
    for (const char* size : {"1x1", "0x0", "0x480", "640x0", "4096x4096"}) {
        SCOPED_TRACE(size);
        // A drag while the area has that size turns the view by an amount
        // that depends on its width and height.
        Args events = {"--size", size, "--drag", "left:0,0:40,30", "--drag", "middle:0,0:40,30"};
        addFramesInEveryMode(&events);
        const Shot r = shot(events);
        int w = 0, h = 0;
        std::sscanf(size, "%dx%d", &w, &h);
        if (w == 0 || h == 0) {
            // An empty area is an event like any other (the frames above are
            // drawn there below), but not a picture to write.
            EXPECT_EQ(r.result.signal, 0) << describe(r.result);
            EXPECT_EQ(r.result.exitCode, 2) << describe(r.result);
            EXPECT_EQ(r.result.err, std::string("finlines-shot: --size ") + size +
                                        " leaves the final picture without pixels (at least 1x1)\n");
        } else {
            expectCleanRun(r.result);
            EXPECT_EQ(r.image.width, w);
            EXPECT_EQ(r.image.height, h);
        }
        if (w >= 640 && h >= 480) {
            EXPECT_GT(nonWhite(r.image), 1000) << "the jeep is missing";
        }
        // Back at the usual size the view is still a view: the drag did
        // not make the rotation or the pan a NaN. (Mode 7 builds its own
        // projection; the others would keep the squeezed aspect ratio of
        // the last one built.)
        Args back = events;
        back.insert(back.end(), {"--size", "640x480", "--menu", "7"});
        const Shot again = shot(back);
        expectCleanRun(again.result);
        EXPECT_GT(nonWhite(again.image), 1000) << "the jeep is missing after the drag";
    }
}

TEST(Perturbation, AThousandPerturbationsOfTheJeepStillDrawIt) {
    const Shot before = shot({"--menu", "1"});
    const Shot after = shot({"--keys", std::string(1000, 'p'), "--menu", "1"});
    expectCleanRun(after.result);
    int perturbed = 0;
    for (const std::string& line : splitLines(after.result.out)) perturbed += line == "peturbed";
    EXPECT_EQ(perturbed, 1000);
    // Each call moves a vertex by up to 0.33, so a thousand of them bend
    // the jeep (270 units long) out of shape; it must still be drawn, not
    // vanish into NaN or fill the window.
    const int a = nonWhite(before.image), b = nonWhite(after.image);
    EXPECT_GT(a, 1000);
    EXPECT_GT(b, 1000) << "the perturbed jeep is missing";
    EXPECT_LT(b, 640 * 480 / 2) << "the perturbed jeep fills the window";
}

TEST(Perturbation, AThousandPerturbationsKeepEveryCoordinateFinite) {
    // The same in this process, where the store can be looked at.
    ScratchFolder folder;
    writeModelFile(makeJeepLike(), folder.file("jeep.dat").c_str());
    char why[256];
    ASSERT_TRUE(readModel(folder.file("jeep.dat").c_str(), 1, 0, why, sizeof why)) << why;
    Model* m = &models[1];
    std::vector<Vec3> start(m->vertices, m->vertices + m->vertexCount);
    resetViewerState();
    viewer.currentModel = 1;
    for (int i = 0; i < 1000; i++) perturbModel();
    int notFinite = 0, tooFar = 0, badNormals = 0;
    for (int k = 0; k < m->vertexCount; k++) {
        const Vec3& v = m->vertices[k];
        notFinite += !(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        tooFar += std::fabs(v.x - start[k].x) > 330 || std::fabs(v.y - start[k].y) > 330 ||
                  std::fabs(v.z - start[k].z) > 330;
    }
    for (int t = 0; t < m->triangleCount; t++) {
        const Vec3& n = m->triangles[t].normal;
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        badNormals += !(std::fabs(length - 1.0) < 1e-5 || length == 0.0);
    }
    EXPECT_EQ(notFinite, 0);
    EXPECT_EQ(tooFar, 0);
    EXPECT_EQ(badNormals, 0);
}

TEST(IntLimits, IntersectOffsetAtTheLowestIntStartsTheCycleAgain) {
    // Counting down from the lowest int has nowhere to go: the next frame
    // draws the cycle's first step, 100.
    const Shot lowest = shot({"--set", "intersectOffset=-2147483648", "--menu", "11", "--frame"});
    expectCleanRun(lowest.result);
    const Shot first = shot({"--set", "intersectOffset=100", "--menu", "11"});
    expectCleanRun(first.result);
    EXPECT_GT(nonWhite(first.image), 1000);
    EXPECT_TRUE(lowest.image.pixels == first.image.pixels) << "not the picture of step 100";
}

TEST(IntLimits, DragsBetweenTheEndsOfIntDrawWithoutFault) {
    for (const char* drag : {"middle:-2147483648,-2147483648:2147483647,2147483647",
                             "middle:2147483647,2147483647:-2147483648,-2147483648",
                             "left:-2147483648,2147483647:2147483647,-2147483648"}) {
        SCOPED_TRACE(drag);
        Args events = {"--drag", drag};
        addFramesInEveryMode(&events);
        expectCleanRun(shot(events).result);
    }
}

TEST(Escape, TypedInKeysEndsTheEventsAndThePictureIsStillWritten) {
    // As in the viewer, nothing after Escape happens: neither the rest of
    // the keys nor the events after them.
    const Shot escaped = shot({"--keys", "s\x1bS", "--menu", "7"});
    expectCleanRun(escaped.result);
    const Shot before = shot({"--keys", "s"});
    ASSERT_GT(nonWhite(before.image), 1000);
    EXPECT_TRUE(escaped.image.pixels == before.image.pixels) << "not the picture at the Escape";
    EXPECT_NE(escaped.result.out.find("scaleT 0.060000\n"), std::string::npos);
    EXPECT_EQ(escaped.result.out.find("scaleT 0.050000\n"), std::string::npos) << "S after Escape was typed";
}

TEST(ClosedConsole, ThePictureIsWrittenAndARefusalKeepsItsStatus) {
    // stdout a pipe nobody reads: writing to it must not end the program.
    ScratchFolder out;
    RunOptions closed;
    closed.stdoutClosed = true;
    const ProcessResult drawn =
        runProcess({FINLINES_SHOT, "--data", dataFolder(), "--keys", "lLp", "-o", out.file("shot.png")}, closed);
    EXPECT_EQ(drawn.signal, 0) << describe(drawn);
    EXPECT_EQ(drawn.exitCode, 0) << describe(drawn);
    RgbImage image;
    std::string error;
    ASSERT_TRUE(readPng(out.file("shot.png"), &image, &error)) << error;
    EXPECT_GT(nonWhite(image), 1000);
    const ProcessResult refused = runProcess({FINLINES_SHOT, "--data", out.path(), "-o", out.file("no.png")}, closed);
    EXPECT_EQ(refused.signal, 0) << describe(refused);
    EXPECT_EQ(refused.exitCode, 255) << describe(refused);
}

}  // namespace
