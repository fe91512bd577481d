// ViewerState variables set by name, as the tools' --set does.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <sstream>
#include <string>

#include "core/viewer_state.h"
#include "picture/state_names.h"

namespace {

// Compares the raw bytes, so a change to any variable shows, even one from 0 to -0 that == would
// miss.
bool sameState(const ViewerState& a, const ViewerState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The tests write to the one global viewer, so each starts by resetting it and none depends on
// which test ran before. GoogleTest builds a new fixture for every test, so error starts empty
// too.
class StateNames : public ::testing::Test {
protected:
    void SetUp() override { resetViewerState(); }
    char error[512] = "";
};

}  // namespace

TEST_F(StateNames, KnownNamesSetTheirVariable) {
    struct Case {
        const char* name;
        const char* value;
        // Takes no argument: the lambdas capture nothing and read the global viewer, so the call
        // below has to be given &viewer.
        bool (*check)();
    } cases[] = {
        {"rotY", "30", [] { return viewer.rotY == 30.0f; }},
        {"rotX", "-12.5", [] { return viewer.rotX == -12.5f; }},
        {"panX", "1e2", [] { return viewer.panX == 100.0f; }},
        {"panY", "-0.25", [] { return viewer.panY == -0.25f; }},
        {"panZ", "3", [] { return viewer.panZ == 3.0f; }},
        {"currentModel", "3", [] { return viewer.currentModel == 3; }},
        {"currentModel", "0", [] { return viewer.currentModel == 0; }},
        {"displayMode", "7", [] { return viewer.displayMode == 7; }},
        {"showObject", "0", [] { return viewer.showObject == 0; }},
        {"charcoalMode", "1", [] { return viewer.charcoalMode == 1; }},
        {"withRidges", "1", [] { return viewer.withRidges == 1; }},
        {"lineWidth", "2", [] { return viewer.lineWidth == 2.0f; }},
        {"scaleT", "0.1", [] { return viewer.scaleT == 0.1f; }},
        {"sharpThreshold", "0.9", [] { return viewer.sharpThreshold == 0.9f; }},
        {"offsetUnits", "-4", [] { return viewer.offsetUnits == -4.0f; }},
        {"z_near", "10", [] { return viewer.z_near == 10.0f; }},
        {"offsetFactor", "0.5", [] { return viewer.offsetFactor == 0.5f; }},
        {"intersectOffset", "-99", [] { return viewer.intersectOffset == -99; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << "=" << c.value);
        // Without this a value left by an earlier row could make a later check pass.
        resetViewerState();
        EXPECT_EQ(setStateByName(c.name, c.value, &viewer, error, sizeof error), 1) << error;
        // The comparisons are exact: "0.1" must be stored as the very float that the literal 0.1f
        // gives.
        EXPECT_TRUE(c.check());
    }
}

TEST_F(StateNames, EveryListedNameIsAccepted) {
    std::istringstream names(stateNames());
    std::string name;
    int count = 0;
    while (names >> name) {
        // "1" suits every variable: it reads as a whole number and as a real, and lies within
        // currentModel's range of 0 to 3.
        EXPECT_EQ(setStateByName(name.c_str(), "1", &viewer, error, sizeof error), 1) << name << ": " << error;
        count++;
    }
    // The table of known names has 18 rows with currentModel twice, hence 17. The count also
    // catches an empty list, which would pass the loop untested; a new variable must raise it.
    EXPECT_EQ(count, 17);
}

TEST_F(StateNames, TheHelpGivesEveryNameWithItsStartingValue) {
    // Help printed after --set calls must still give the defaults.
    setStateByName("rotY", "12", &viewer, error, sizeof error);
    const std::string help = stateHelp();
    std::istringstream names(stateNames());
    // The space added to each name below keeps a longer name that merely begins with it from
    // matching.
    std::string name;
    while (names >> name) EXPECT_NE(help.find(name + " "), std::string::npos) << name;
    // The rotY line must say 90 although the variable now holds 12. Names are padded to 17
    // columns, so these strings pin the layout as well as the values.
    for (const char* line : {"rotY             default 90        degrees", "rotX             default -90       degrees",
                             "sharpThreshold   default 0.785398  radians", "displayMode      default 9 "})
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    // 17 names on a line each, with no line end after the last, give 16.
    EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 16);
}

TEST_F(StateNames, UnknownNamesAreRefused) {
    // Matching is exact: another case, a trailing space or a "viewer." prefix makes a name
    // unknown.
    for (const char* name : {"rotZ", "", "RotY", "roty", "rotY ", "viewer.rotY", "randomState", "eyeOrigin"}) {
        SCOPED_TRACE(::testing::Message() << "'" << name << "'");
        const ViewerState before = viewer;
        // Cleared so that the message of the previous name cannot satisfy the checks.
        error[0] = '\0';
        EXPECT_EQ(setStateByName(name, "1", &viewer, error, sizeof error), 0);
        EXPECT_NE(std::strstr(error, "unknown variable"), nullptr) << error;
        // The name is quoted as given, so the empty one appears as ''.
        EXPECT_NE(std::strstr(error, (std::string("'") + name + "'").c_str()), nullptr) << error;
        EXPECT_TRUE(sameState(viewer, before));
    }
}

TEST_F(StateNames, BadValuesAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"rotY", ""},           {"rotY", "abc"},         {"rotY", "30deg"},       {"rotY", "30 "},
        {"rotY", "nan"},        {"rotY", "inf"},         {"rotY", "-infinity"},   {"rotY", "1e999"},
        {"sharpThreshold", "0,9"},
        {"rotY", "1e39"},  // finite as a double, infinite as the float it is stored in
        {"displayMode", ""},    {"displayMode", "7.5"},  {"displayMode", "seven"}, {"displayMode", "0x7"},
        {"displayMode", "2147483648"},                   {"intersectOffset", "-2147483649"},
        {"currentModel", "4"},  {"currentModel", "-1"},  // passes index models[] with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << "='" << c.value << "'");
        const ViewerState before = viewer;
        error[0] = '\0';
        EXPECT_EQ(setStateByName(c.name, c.value, &viewer, error, sizeof error), 0);
        EXPECT_NE(std::strstr(error, c.name), nullptr) << error;
        // A value must be checked in full before anything is stored: "30deg" may not leave 30
        // behind.
        EXPECT_TRUE(sameState(viewer, before));
    }
}

TEST_F(StateNames, ARefusedRealSaysWhatIsWrongWithIt) {
    // The reason must follow the text, not just the converted number: -1e-400 is already zero as a
    // double yet counts as too small, and -1e999 is infinite as a double yet counts as too large,
    // unlike "-inf".
    struct Case {
        const char* value;
        const char* says;
    } cases[] = {
        {"1e-320", "'1e-320' is too small for a float (nonzero, it would be stored as 0)"},
        {"-1e-400", "'-1e-400' is too small for a float"},
        {"1e-46", "'1e-46' is too small for a float"},
        {"1e39", "'1e39' is too large for a float (beyond 3.40282e+38 in size)"},
        {"-1e999", "'-1e999' is too large for a float"},
        {"nan", "'nan' is not a finite number"},
        {"-inf", "'-inf' is not a finite number"},
        {"1.5x", "'1.5x' is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        error[0] = '\0';
        EXPECT_EQ(setStateByName("scaleT", c.value, &viewer, error, sizeof error), 0);
        // rfind from position 0 can match only at the start, so this tests a prefix and the
        // message may go on after it.
        EXPECT_EQ(std::string(error).rfind(std::string("scaleT: ") + c.says, 0), 0u) << error;
    }
    // The ends of the floats, subnormal ones included, and zero of either
    // sign are values.
    for (const char* value : {"1.17549435e-38", "-1.17549435e-38", "1e-40", "1.5e-45", "0", "-0", "0e-400", "3.4e38"}) {
        EXPECT_EQ(setStateByName("scaleT", value, &viewer, error, sizeof error), 1) << value << ": " << error;
    }
    // Holds the last value of the list above, so 3.4e38 has to stay last.
    EXPECT_EQ(viewer.scaleT, 3.4e38f);
}

// One step further, -2147483649 and 2147483648, is refused in BadValuesAreRefusedAndChangeNothing.
TEST_F(StateNames, LimitsOfTheTypesAreAccepted) {
    EXPECT_EQ(setStateByName("intersectOffset", "-2147483648", &viewer, error, sizeof error), 1) << error;
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not be
    // an int expression.
    EXPECT_EQ(viewer.intersectOffset, -2147483647 - 1);
    EXPECT_EQ(setStateByName("displayMode", "2147483647", &viewer, error, sizeof error), 1) << error;
    EXPECT_EQ(viewer.displayMode, 2147483647);
    EXPECT_EQ(setStateByName("rotY", "3.4e38", &viewer, error, sizeof error), 1) << error;
    EXPECT_EQ(viewer.rotY, 3.4e38f);
}
