// state_names.cpp - see state_names.h.
#include "picture/state_names.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/viewer_state.h"

namespace {
// Members, not the fields of `viewer`: the same row writes a copy, so that
// a value is checked without touching the state another thread draws with.
struct Named {
    const char* name;
    float ViewerState::*f;  // exactly one of f and i is set
    int ViewerState::*i;
    const char* unit;  // what the value means, for --help
};

// Row order is the order of the --help lines. A new row also needs its name in the string that
// stateNames returns, which is written out separately.
const Named NAMED[] = {
    {"rotY", &ViewerState::rotY, nullptr, "degrees about the vertical axis (with rotX the default view)"},
    {"rotX", &ViewerState::rotX, nullptr, "degrees about the horizontal axis"},
    {"panX", &ViewerState::panX, nullptr, "view units to the right"},
    {"panY", &ViewerState::panY, nullptr, "view units up"},
    {"panZ", &ViewerState::panZ, nullptr, "view units towards the viewer (the model is 500 away)"},
    {"currentModel", nullptr, &ViewerState::currentModel, "slot: 0 venus, 1 jeep, 2 bunny, 3 face"},
    {"displayMode", nullptr, &ViewerState::displayMode, "menu value of the display mode (9: Sil and Ridges)"},
    {"showObject", nullptr, &ViewerState::showObject, "0 or 1: the surface under the lines in colour"},
    {"charcoalMode", nullptr, &ViewerState::charcoalMode, "0 or 1: charcoal style"},
    {"withRidges", nullptr, &ViewerState::withRidges, "0 or 1: ridges in Silhouettes and Valleys"},
    {"lineWidth", &ViewerState::lineWidth, nullptr, "ridge and valley fin length, model units"},
    {"scaleT", &ViewerState::scaleT, nullptr, "silhouette width scale"},
    {"sharpThreshold", &ViewerState::sharpThreshold, nullptr, "radians (0.785: 45 degrees); marks folds above 90 degrees minus it"},
    {"offsetUnits", &ViewerState::offsetUnits, nullptr, "depth shift in units of 0.0001"},
    {"z_near", &ViewerState::z_near, nullptr, "echoed only, read by no pass"},
    {"offsetFactor", &ViewerState::offsetFactor, nullptr, "echoed only, read by no pass"},
    {"intersectOffset", nullptr, &ViewerState::intersectOffset, "step of the moving copy in Intersect, 100 to -99"},
};
}  // namespace

// Used for --help and for the "unknown variable" refusal in setStateByName. Nothing derives it
// from NAMED, so the two are kept in step by hand.
const char* stateNames() {
    return "rotY rotX panX panY panZ currentModel displayMode showObject charcoalMode withRidges "
           "lineWidth scaleT sharpThreshold offsetUnits z_near offsetFactor intersectOffset";
}

// Builds the text on the first call and returns the same static buffer afterwards, so callers must
// not free it.
const char* stateHelp() {
    static char text[4096];
    // A non-empty first character marks the text as already built.
    if (text[0]) return text;
    // A freshly constructed ViewerState supplies the defaults, so the help follows its initial
    // values rather than a second list of numbers.
    const ViewerState defaults;
    size_t used = 0;
    for (const Named& n : NAMED) {
        char value[32];
        // A null member pointer is distinct from a pointer to the first member, so this test holds
        // wherever the field lies in ViewerState.
        if (n.f)
            std::snprintf(value, sizeof value, "%g", (double)(defaults.*n.f));
        else
            std::snprintf(value, sizeof value, "%d", defaults.*n.i);
        // snprintf returns the length the line needs, so `used` is a valid offset only while the
        // whole table fits in `text`; allow for that when adding rows.
        used += (size_t)std::snprintf(text + used, sizeof text - used, "%s%-16s default %-9s %s\n",
                                      used ? "                           " : "", n.name, value, n.unit);
    }
    // Drops the last line's newline, leaving the caller to end the text.
    if (used > 0) text[used - 1] = '\0';
    return text;
}

// Finds the row by exact, case-sensitive name, converts the text by the kind of field, and writes
// to `state` only after the last check, which is why a refusal leaves it unchanged. Returns 1 once
// the value is stored.
int setStateByName(const char* name, const char* value, ViewerState* state, char* error, int errorSize) {
    for (const Named& n : NAMED) {
        if (std::strcmp(n.name, name) != 0) continue;
        char* end = nullptr;
        // The conversions set errno on a range error but never clear it; a leftover ERANGE would
        // make a plain "0" look like an underflow.
        errno = 0;
        if (n.f) {
            const double v = std::strtod(value, &end);
            // strtod reports ERANGE for both overflow and underflow, and the size of the result
            // tells them apart.
            const bool underflow = errno == ERANGE && std::fabs(v) <= DBL_MIN;
            // Checked as the float it is stored in: 1e39 is finite only as a
            // double, and 1e-46 (or 1e-320, not even a normal double) would
            // be stored as 0.
            if (end == value || *end != '\0' || std::isnan(v) || (std::isinf(v) && errno != ERANGE)) {
                // A typed "inf" stops here because errno stays 0, while 1e999 sets ERANGE and goes
                // on to the "too large" refusal.
                std::snprintf(error, (size_t)errorSize, "%s: '%s' is not a finite number", name, value);
                return 0;
            }
            const float f = (float)v;
            if (!underflow && !std::isfinite(f)) {
                std::snprintf(error, (size_t)errorSize, "%s: '%s' is too large for a float (beyond %g in size)",
                              name, value, (double)FLT_MAX);
                return 0;
            }
            // A typed 0 passes, since v is then 0 without ERANGE.
            if (underflow || (v != 0.0 && f == 0.0f)) {
                std::snprintf(error, (size_t)errorSize,
                              "%s: '%s' is too small for a float (nonzero, it would be stored as 0)", name, value);
                return 0;
            }
            state->*n.f = f;
        } else {
            const long v = std::strtol(value, &end, 10);
            // An empty value leaves `end` at its start, and "1.5" stops at the point. Where long
            // is 64 bits, 3000000000 converts without ERANGE, so the int limits are tested too.
            if (end == value || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
                std::snprintf(error, (size_t)errorSize, "%s: '%s' is not an integer", name, value);
                return 0;
            }
            // The passes index models[] with currentModel: keep it a slot.
            if (n.i == &ViewerState::currentModel && (v < 0 || v > 3)) {
                std::snprintf(error, (size_t)errorSize, "currentModel: %ld is not a slot 0 to 3", v);
                return 0;
            }
            state->*n.i = (int)v;
        }
        return 1;
    }
    // Reached only when no row matched, as a matching row returns from inside the loop.
    std::snprintf(error, (size_t)errorSize, "unknown variable '%s' (known: %s)", name, stateNames());
    return 0;
}
