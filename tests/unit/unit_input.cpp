// Keyboard, menu and mouse handlers without a window: a counting host
// stands in for the redisplay request, stdout is captured for the echoes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include <unistd.h>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"

namespace {

// Shared by the callback and all the tests. SetUp zeroes it once per test, so a loop that checks a
// count for each case has to zero it again itself.
int redisplays = 0;
void countRedisplay() { redisplays++; }

constexpr int LEFT = 0, MIDDLE = 1, RIGHT = 2;  // GLUT's button numbers
// The values GLUT passes as the state of a button: GLUT_DOWN is 0 and GLUT_UP is 1.
constexpr int PRESS = 0, RELEASE = 1;

// The handlers work on the globals viewer and host, so each test starts from resetViewerState and
// a fresh counter. The starting values the tests rely on are those the reset gives, such as
// displayMode 9, rotY 90 and rotX -90.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        resetViewerState();
        host.requestRedisplay = countRedisplay;
        redisplays = 0;
    }
    // host outlives the test, so the counter is unhooked for whatever runs next in the same
    // process.
    void TearDown() override { host.requestRedisplay = nullptr; }

    // The console output of a run of keys.
    static std::string keys(const std::string& typed) {
        // One capture spans the whole run, so the echoes of several keys come back joined in the
        // order typed.
        testing::internal::CaptureStdout();
        // The cast keeps characters above 127 from arriving as negative values. The mouse position
        // 17, 23 is arbitrary and no test looks at it.
        for (char c : typed) keyboard((unsigned char)c, 17, 23);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    static std::string menuOutput(int value) {
        testing::internal::CaptureStdout();
        menu(value);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

bool sameState(const ViewerState& a, const ViewerState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST_F(Input, EachKeyChangesItsSettingEchoesAndRedraws) {
    // Stepped settings: the double result is echoed, its float is stored.
    struct Case {
        char key;
        // t and T echo degrees while the field holds radians: 0.7853982 + 0.01 = 0.7953982, and
        // times 180 / pi that is 45.57296. In the last row, echoing the stored float would print
        // 1000.799988 instead of 1000.800012.
        const char* echo;
        std::function<bool()> changed;
        // Does nothing by default, so a row with three members steps from the reset state.
        std::function<void()> start = [] {};
    } cases[] = {
        {',', "", [] { return viewer.panZ == 1.0f; }},
        {'.', "", [] { return viewer.panZ == -1.0f; }},
        {'c', "Charcoal Mode 1\n", [] { return viewer.charcoalMode == 1; }},
        {'m', "", [] { return viewer.withRidges == 1; }},
        {'l', "lineWidth 0.800000\n", [] { return viewer.lineWidth == (float)((double)0.7f + 0.1); }},
        {'L', "lineWidth 0.600000\n", [] { return viewer.lineWidth == (float)((double)0.7f - 0.1); }},
        {'s', "scaleT 0.060000\n", [] { return viewer.scaleT == (float)((double)0.05f + 0.01); }},
        {'S', "scaleT 0.040000\n", [] { return viewer.scaleT == (float)((double)0.05f - 0.01); }},
        {'t', "sharpThreshold 45.572957\n", [] { return viewer.sharpThreshold == (float)((double)0.7853982f + 0.01); }},
        {'T', "sharpThreshold 44.427041\n", [] { return viewer.sharpThreshold == (float)((double)0.7853982f - 0.01); }},
        {'u', "offset units 0.200000\n", [] { return viewer.offsetUnits == (float)((double)0.1f + 0.1); }},
        {'U', "offset units 0.000000\n", [] { return viewer.offsetUnits == (float)((double)0.1f - 0.1); }},
        {'o', "offset factor 0.100000\n", [] { return viewer.offsetFactor == 0.1f; }},
        {'O', "offset factor -0.100000\n", [] { return viewer.offsetFactor == -0.1f; }},
        {'z', "z_near 1.130000\n", [] { return viewer.z_near == (float)((double)1.12f + 0.01); }},
        {'Z', "z_near 1.110000\n", [] { return viewer.z_near == (float)((double)1.12f - 0.01); }},
        // From a large value the double result and its float print apart.
        {'l', "lineWidth 1000.800012\n", [] { return viewer.lineWidth == (float)((double)1000.7f + 0.1); },
         [] { viewer.lineWidth = 1000.7f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key '" << c.key << "'");
        // Without the reset the steps would add up over the rows: L after l would echo 0.700000,
        // not 0.600000. It has to come before start, which it would otherwise undo.
        resetViewerState();
        c.start();
        redisplays = 0;
        EXPECT_EQ(keys(std::string(1, c.key)), c.echo);
        EXPECT_TRUE(c.changed());
        EXPECT_EQ(redisplays, 1);
    }
}

TEST_F(Input, EchoesShowTheDoubleResultAndSettingsAreNeverClamped) {
    // U leaves 1.49e-9 (0.1f widened minus 0.1); seven L leave -1.34e-8.
    EXPECT_EQ(keys("U"), "offset units 0.000000\n");
    EXPECT_GT(viewer.offsetUnits, 0.0f);
    // Each step begins from the float stored by the one before, so the rounding errors pile up.
    // The minus sign in the last echo shows that the value has passed below zero rather than
    // stopped there.
    EXPECT_EQ(keys("LLLLLLL"),
              "lineWidth 0.600000\nlineWidth 0.500000\nlineWidth 0.400000\nlineWidth 0.300000\n"
              "lineWidth 0.200000\nlineWidth 0.100000\nlineWidth -0.000000\n");
    EXPECT_LT(viewer.lineWidth, 0.0f);
    EXPECT_EQ(keys("L"), "lineWidth -0.100000\n");
    // Starts from the tiny positive rest left by the first U, which is too small to show in six
    // decimals.
    EXPECT_EQ(keys("UU"), "offset units -0.100000\noffset units -0.200000\n");
    EXPECT_EQ(keys("cc"), "Charcoal Mode 1\nCharcoal Mode 0\n");
    EXPECT_EQ(keys("mm"), "");
    EXPECT_EQ(viewer.withRidges, 0);
    // Three steps of +1 and one of -1 leave panZ at 2.
    EXPECT_EQ(keys(",,,."), "");
    EXPECT_EQ(viewer.panZ, 2.0f);
    // One redraw for each key typed: 1 U, 7 L, 1 L, 2 U, 2 c, 2 m and 4 pan keys make 19. A toggle
    // that goes back to its old value counts too.
    EXPECT_EQ(redisplays, 19);
}

TEST_F(Input, KeysOutsideTheTableOnlyRedraw) {
    // Keys are case-sensitive: C, M and P are not commands.
    const unsigned char others[] = {'C', 'M', 'P', 'a', 'x', 'q', '0', '9', ' ', '\r', '\n', 0, 1, 26, 28,
                                    '{', '~', 127, 200, 255};
    // Taken once for the whole loop. The state is not reset between keys, so a change made by one
    // of them would also fail those after it.
    const ViewerState before = viewer;
    for (unsigned char key : others) {
        SCOPED_TRACE(::testing::Message() << "key " << (int)key);
        redisplays = 0;
        testing::internal::CaptureStdout();
        keyboard(key, 0, 0);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(redisplays, 1);
        EXPECT_TRUE(sameState(viewer, before));
    }
}

TEST_F(Input, KeyPPerturbsTheCurrentModelAndEchoes) {
    // models is global and may hold what an earlier test loaded. Zeroing the slot leaves a model
    // without triangles, to which one vertex is then added.
    std::memset(&models[2], 0, sizeof(Model));
    models[2].vertexCount = 1;
    models[2].vertices[0] = {0, 0, 0};
    viewer.currentModel = 2;
    EXPECT_EQ(keys("p"), "peturbed\n");
    EXPECT_NE(models[2].vertices[0].z, 0.0f);
    // The reset leaves the generator at state 1, and one step of state * 214013 + 2531011 gives
    // 2745024. A second draw for the single vertex would step it again and fail here.
    EXPECT_EQ(viewer.randomState, 1u * 214013u + 2531011u);  // one draw
    EXPECT_EQ(redisplays, 1);
}

TEST_F(Input, EscapeEndsTheProcessWithStatus0AndNoRedisplay) {
    // The child reports a redisplay on stderr, so an empty stderr shows
    // there was none, and no message either.
    host.requestRedisplay = [] { std::fprintf(stderr, "redisplay\n"); };
    // The child is forked with a copy of stdout's buffer. Text still waiting there would be
    // written when the child exits, into the stderr that has to stay empty.
    std::fflush(stdout);
    // A death test matches stderr only, so the child points its stdout there and an echo would be
    // caught as well. The redirection does not reach the parent.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            keyboard(27, 0, 0);
        },
        ::testing::ExitedWithCode(0), "^$");
}

TEST_F(Input, MenuTable) {
    // Start from a state where every entry shows its effect.
    struct Case {
        int value;
        const char* echo;
        // Entry 9 expects no edit because displayMode is already 9 after the reset. Entry 14 flips
        // the charcoalMode of 1 set below, so it echoes 0.
        std::function<void(ViewerState*)> expect;  // edits the start state into the expected one
    } cases[] = {
        {0, "", [](ViewerState* s) { s->displayMode = 0; }},
        {1, "", [](ViewerState* s) { s->displayMode = 1; }},
        {2, "", [](ViewerState* s) { s->displayMode = 2; }},
        {3, "", [](ViewerState* s) { s->displayMode = 3; }},
        {6, "", [](ViewerState* s) { s->displayMode = 6; }},
        {7, "", [](ViewerState* s) { s->displayMode = 7; }},
        {8, "", [](ViewerState* s) { s->displayMode = 8; }},
        {9, "", [](ViewerState*) {}},
        {10, "", [](ViewerState* s) { s->displayMode = 10; }},
        {11, "", [](ViewerState* s) { s->displayMode = 11; }},
        {12, "", [](ViewerState* s) { s->displayMode = 12; }},
        {13, "", [](ViewerState* s) { s->showObject = 0; }},
        {14, "Charcoal Mode 0\n", [](ViewerState* s) { s->charcoalMode = 0, s->displayMode = 6; }},
        {15, "", [](ViewerState* s) { s->currentModel = 3; }},
        {16, "", [](ViewerState* s) { s->currentModel = 0; }},
        {17, "", [](ViewerState* s) { s->currentModel = 1, s->charcoalMode = 0; }},
        {18, "", [](ViewerState* s) { s->currentModel = 2, s->charcoalMode = 0; }},
        // The two reminder entries, the gaps of the table, and the rest.
        {-1, "", [](ViewerState*) {}},
        {4, "", [](ViewerState*) {}},
        {5, "", [](ViewerState*) {}},
        {19, "", [](ViewerState*) {}},
        {100, "", [](ViewerState*) {}},
        {INT_MIN, "", [](ViewerState*) {}},
        {INT_MAX, "", [](ViewerState*) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "menu value " << c.value);
        resetViewerState();
        // Both values differ from the reset state, so that an entry which clears charcoalMode or
        // picks another slot has something to change.
        viewer.charcoalMode = 1;
        viewer.currentModel = 2;
        // Copied after the two changes above: the expected state is the start state plus the row's
        // edit, and a change to any other field fails the comparison.
        ViewerState want = viewer;
        c.expect(&want);
        redisplays = 0;
        EXPECT_EQ(menuOutput(c.value), c.echo);
        EXPECT_TRUE(sameState(viewer, want));
        EXPECT_EQ(redisplays, 1);
    }
}

TEST_F(Input, ToggleCharcoalTwiceRestoresItButStaysInSilhouettes) {
    ASSERT_EQ(viewer.displayMode, 9);
    EXPECT_EQ(menuOutput(14), "Charcoal Mode 1\n");
    EXPECT_EQ(viewer.displayMode, 6);
    // Moves the mode away from 6, so that the second toggle has to set it again instead of leaving
    // the first one's value.
    viewer.displayMode = 9;
    EXPECT_EQ(menuOutput(14), "Charcoal Mode 0\n");
    EXPECT_EQ(viewer.charcoalMode, 0);
    EXPECT_EQ(viewer.displayMode, 6);
    // showObject goes from 1 to 0 and back to 1, without an echo.
    EXPECT_EQ(menuOutput(13), "");
    EXPECT_EQ(menuOutput(13), "");
    EXPECT_EQ(viewer.showObject, 1);
}

TEST_F(Input, MouseSetsTheAnchorAndDoesNotRedraw) {
    struct Case {
        int button, state, x, y;
    } cases[] = {{LEFT, PRESS, 10, 20}, {LEFT, RELEASE, -5, 700}, {MIDDLE, PRESS, 0, 0},
                 {RIGHT, RELEASE, 639, 479}, {7, PRESS, 1, 2}};
    // The anchor is stored for presses and releases alike and for any button number, even 7, and
    // negative positions are kept as they are.
    for (const Case& c : cases) {
        mouse(c.button, c.state, c.x, c.y);
        EXPECT_EQ(viewer.mouseButton, c.button);
        EXPECT_EQ(viewer.mouseX, c.x);
        EXPECT_EQ(viewer.mouseY, c.y);
    }
    EXPECT_EQ(redisplays, 0);
    // A button event alone moves nothing; turning and panning wait for motion.
    EXPECT_EQ(viewer.rotY, 90.0f);
    EXPECT_EQ(viewer.panX, 0.0f);
}

TEST_F(Input, LeftDragRotatesByTheWholeDisplacementOnEveryMotion) {
    // motion measures from this point each time and adds the full distance to the current angle,
    // so the same position reported twice turns twice.
    mouse(LEFT, PRESS, 100, 100);
    motion(164, 100);  // 64 px in a 640 px window: 1 degree
    EXPECT_EQ(viewer.rotY, 91.0f);
    EXPECT_EQ(viewer.rotX, -90.0f);
    motion(164, 100);  // the anchor stays at the press point
    EXPECT_EQ(viewer.rotY, 92.0f);
    motion(100, 148);  // 48 px down in 480: rotX up by 1
    EXPECT_EQ(viewer.rotY, 92.0f);
    EXPECT_EQ(viewer.rotX, -89.0f);
    // 64 px left and 48 px up of the anchor: both angles go back by 1 degree.
    motion(36, 52);
    EXPECT_EQ(viewer.rotY, 91.0f);
    EXPECT_EQ(viewer.rotX, -90.0f);
    // dx * 10.0 / width in double, added to the widened float, stored once.
    motion(101, 100);
    // 10.0 / 640 is 0.015625, which a float holds exactly at this size.
    EXPECT_EQ(viewer.rotY, (float)(91.0 + 10.0 / 640));
    // 30.0 / 7 has no exact binary form, so a rounding to float before the sum could show in the
    // result.
    viewer.windowHeight = 7;
    motion(100, 103);
    EXPECT_EQ(viewer.rotX, (float)(-90.0 + 30.0 / 7));
    EXPECT_EQ(viewer.panX, 0.0f);
    EXPECT_EQ(viewer.panY, 0.0f);
    // The six calls of motion; the press adds none.
    EXPECT_EQ(redisplays, 6);
}

TEST_F(Input, MiddleDragMovesInWholeStepsOfEightPixels) {
    // (d * 5) / 40 in int arithmetic, truncated toward zero.
    struct Case {
        int d;
        float step;
    } cases[] = {{0, 0}, {7, 0}, {8, 1}, {15, 1}, {16, 2}, {39, 4}, {-7, 0}, {-8, -1}, {-15, -1}, {-16, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "displacement " << c.d);
        // panX and panY accumulate, so each displacement needs a fresh start.
        resetViewerState();
        mouse(MIDDLE, PRESS, 200, 200);
        motion(200 + c.d, 200);
        EXPECT_EQ(viewer.panX, c.step);
        EXPECT_EQ(viewer.panY, 0.0f);
        // Back at the anchor's x the horizontal distance is 0, so panX is not stepped a second
        // time.
        motion(200, 200 + c.d);  // moving down lowers panY
        EXPECT_EQ(viewer.panX, c.step);
        EXPECT_EQ(viewer.panY, -c.step);
        EXPECT_EQ(viewer.rotY, 90.0f);
        EXPECT_EQ(viewer.rotX, -90.0f);
    }
}

TEST_F(Input, DragsBetweenTheEndsOfIntMoveByTheWholeDistance) {
    // 2^32 - 1 pixels: more than int holds, exactly what a wider int gives.
    const long long span = 4294967295LL;
    // The smallest int is written as a difference because 2147483648 does not fit an int. x runs
    // from the lowest value to the highest and y the other way, so both pans grow.
    mouse(MIDDLE, PRESS, -2147483647 - 1, 2147483647);
    motion(2147483647, -2147483647 - 1);
    // 4294967295 * 5 / 40 is 536870911 in whole numbers. A difference wrapped to 32 bits would be
    // -1 and give no step at all.
    EXPECT_EQ(viewer.panX, (float)(span * 5 / 40));
    EXPECT_EQ(viewer.panY, (float)(span * 5 / 40));
    resetViewerState();
    mouse(LEFT, PRESS, 2147483647, -2147483647 - 1);
    motion(-2147483647 - 1, 2147483647);
    EXPECT_EQ(viewer.rotY, (float)(90.0 + (double)-span * 10.0 / 640));
    EXPECT_EQ(viewer.rotX, (float)(-90.0 + (double)span * 10.0 / 480));
}

TEST_F(Input, TheAnchorIsTheLastButtonEventNotTheButtonHeld) {
    mouse(LEFT, PRESS, 100, 100);
    motion(164, 100);
    EXPECT_EQ(viewer.rotY, 91.0f);
    // Each button event replaces both the stored button and the anchor. After the release below
    // they are MIDDLE and 170, 100, so the drag pans although only the left button is down.
    mouse(MIDDLE, PRESS, 164, 100);
    mouse(MIDDLE, RELEASE, 170, 100);  // left still held
    motion(186, 100);                  // 16 px from the release: a move
    EXPECT_EQ(viewer.rotY, 91.0f);
    // (186 - 170) * 5 / 40 = 2.
    EXPECT_EQ(viewer.panX, 2.0f);
}

TEST_F(Input, OtherButtonsOnlyRedraw) {
    for (int button : {RIGHT, 3, 4, -1}) {
        SCOPED_TRACE(::testing::Message() << "button " << button);
        redisplays = 0;
        mouse(button, PRESS, 10, 10);
        // Taken after the press, which itself stores a new button and anchor.
        const ViewerState before = viewer;
        motion(300, 400);
        EXPECT_TRUE(sameState(viewer, before));
        EXPECT_EQ(redisplays, 1);
    }
}

TEST_F(Input, ZeroSizeWindowKeepsTheRotationFinite) {
    viewer.windowWidth = 0;
    viewer.windowHeight = 0;
    mouse(LEFT, PRESS, 10, 10);
    // Dividing 10 * 10.0 by a width of 0 would give infinity, which no later drag could bring
    // back. Only the direction and finiteness are checked, not the amount.
    motion(20, 0);
    EXPECT_TRUE(std::isfinite(viewer.rotY));
    EXPECT_TRUE(std::isfinite(viewer.rotX));
    EXPECT_GT(viewer.rotY, 90.0f);  // still turns the right way
    EXPECT_LT(viewer.rotX, -90.0f);
    EXPECT_EQ(viewer.windowWidth, 0);  // the handler reports the size, never changes it
}
