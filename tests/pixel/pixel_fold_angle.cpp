// --fold-angle DEG (the picture option): an edge is a ridge or a valley
// where its faces fold by more than DEG degrees, whatever the widths. The
// folds stand on the z axis facing the eye (on the -x side), 100 units
// from it, as in pixel_ridges.cpp.
#include <cmath>
#include <string>

#include "core/viewer_state.h"
#include "picture/picture_options.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/frame_harness.h"

namespace {

const Rgb RIDGE_GREY = {51, 51, 51};
const Rgb VALLEY_BLUE = {0, 0, 51};
const float FOLD_WIDTH = 30.0f;
const float FOLD_HEIGHT = 60.0f;

struct Case {
    const char* foldAngle;  // the option's text
    float fold;             // degrees the fixture folds by
    bool marked;
};

// Folds from 30 to 62 degrees against three angles, each at least 5
// degrees from them.
const Case CASES[] = {{"35", 30, false}, {"35", 40, true},  {"45", 40, false}, {"45", 50, true},
                      {"55", 50, false}, {"55", 62, true},  {"25", 30, true},  {"60", 62, true}};

class FoldAngle : public FrameTest {
protected:
    // Share of the fold's middle rows with a band pixel within 12 columns.
    double bandedRows(const RgbImage& image, Rgb band) {
        const Vec3 top = project({0, 0, 0.4f * FOLD_HEIGHT}), bottom = project({0, 0, -0.4f * FOLD_HEIGHT});
        const int column = (int)project({0, 0, 0}).x;
        int rows = 0, banded = 0;
        for (int y = (int)top.y; y <= (int)bottom.y; y++, rows++) {
            bool any = false;
            for (int x = column - 12; x <= column + 12; x++) any = any || near(pixelAt(image, x, y), band, 1);
            banded += any;
        }
        return (double)banded / rows;
    }
};

TEST_F(FoldAngle, MarksTheFoldsSteeperThanTheAngleGiven) {
    for (float pixels : {0.0f, 3.0f}) {  // the default widths, and widths in pixels
        for (bool convex : {true, false}) {
            for (const Case& c : CASES) {
                SCOPED_TRACE(std::string("--fold-angle ") + c.foldAngle + ", fold " + std::to_string(c.fold) +
                             (convex ? " convex" : " concave") + ", line width px " + std::to_string(pixels));
                PictureOptions options;
                std::string error;
                ASSERT_TRUE(findPictureOption("--fold-angle")->parse(c.foldAngle, &options, &error)) << error;
                resetViewerState();
                applyPictureOptions(options);
                viewer.lineWidthPx = pixels;
                putInSlot(makeFold(c.fold, convex, FOLD_WIDTH, FOLD_HEIGHT), 1);
                viewer.panZ = 400.0f;
                viewer.displayMode = convex ? 9 : 8;  // ridges, valleys
                const RgbImage image = frame();
                saveForInspection(image, std::string("fold_angle_") + c.foldAngle + "_" + std::to_string((int)c.fold) +
                                             (convex ? "_convex" : "_concave") + (pixels > 0 ? "_px" : ""));
                const double banded = bandedRows(image, convex ? RIDGE_GREY : VALLEY_BLUE);
                if (c.marked) {
                    EXPECT_GT(banded, 0.95);
                } else {
                    EXPECT_EQ(banded, 0.0);
                }
            }
        }
    }
    // sharpThreshold is 90 degrees less the angle, in radians.
    PictureOptions options;
    std::string error;
    ASSERT_TRUE(findPictureOption("--fold-angle")->parse("56", &options, &error)) << error;
    resetViewerState();
    applyPictureOptions(options);
    EXPECT_NEAR(viewer.sharpThreshold, 34.0 * M_PI / 180.0, 1e-6);
}

// What the option takes: degrees above 0 up to 90; the line width 0.5 to 8.
TEST_F(FoldAngle, RefusesValuesOutsideTheirRanges) {
    const struct {
        const char* option;
        const char* text;
        bool ok;
    } values[] = {{"--fold-angle", "0", false},     {"--fold-angle", "90", true},   {"--fold-angle", "90.5", false},
                  {"--fold-angle", "-10", false},   {"--fold-angle", "45x", false}, {"--fold-angle", "0.5", true},
                  {"--line-width-px", "0.5", true}, {"--line-width-px", "8", true}, {"--line-width-px", "0.4", false},
                  {"--line-width-px", "8.1", false}, {"--line-width-px", "nan", false}, {"--line-width-px", "", false}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::string(v.option) + " '" + v.text + "'");
        PictureOptions options;
        std::string error;
        EXPECT_EQ(findPictureOption(v.option)->parse(v.text, &options, &error), v.ok);
        EXPECT_EQ(error.empty(), v.ok) << error;
        // Written back as the parser takes it, so the batch's results can be read again.
        if (v.ok) {
            PictureOptions again;
            EXPECT_TRUE(findPictureOption(v.option)->parse(findPictureOption(v.option)->text(options).c_str(), &again,
                                                           &error));
        }
    }
}

}  // namespace
