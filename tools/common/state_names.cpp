// state_names.cpp - see state_names.h.
#include "tools/common/state_names.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/viewer_state.h"

namespace {
// Sets fields of the shared viewer state from a name and a text value. Each table row ties a name
// to the address of one field, and whichever pointer is set decides whether setStateByName parses
// a float or an integer. The value is stored only after its checks pass, so a rejected one leaves
// the viewer as it was and puts the reason in the caller's buffer.
struct Named {
    const char* name;
    float* f;  // exactly one of f and i is set
    int* i;
};

const Named NAMED[] = {
    {"rotY", &viewer.rotY, nullptr},
    {"rotX", &viewer.rotX, nullptr},
    {"panX", &viewer.panX, nullptr},
    {"panY", &viewer.panY, nullptr},
    {"panZ", &viewer.panZ, nullptr},
    {"currentModel", nullptr, &viewer.currentModel},
    {"displayMode", nullptr, &viewer.displayMode},
    {"showObject", nullptr, &viewer.showObject},
    {"charcoalMode", nullptr, &viewer.charcoalMode},
    {"withRidges", nullptr, &viewer.withRidges},
    {"lineWidth", &viewer.lineWidth, nullptr},
    {"scaleT", &viewer.scaleT, nullptr},
    {"sharpThreshold", &viewer.sharpThreshold, nullptr},
    {"offsetUnits", &viewer.offsetUnits, nullptr},
    {"z_near", &viewer.z_near, nullptr},
    {"offsetFactor", &viewer.offsetFactor, nullptr},
    {"intersectOffset", nullptr, &viewer.intersectOffset},
};
}  // namespace

// This list is written out apart from NAMED, so a variable added to the table must be added here
// too, or the unknown-name message will not show it.
const char* stateNames() {
    return "rotY rotX panX panY panZ currentModel displayMode showObject charcoalMode withRidges "
           "lineWidth scaleT sharpThreshold offsetUnits z_near offsetFactor intersectOffset";
}

int setStateByName(const char* name, const char* value, char* error, int errorSize) {
    for (const Named& n : NAMED) {
        if (std::strcmp(n.name, name) != 0) continue;
        char* end = nullptr;
        // strtod and strtol set errno on a range error but do not clear it on success, so an old
        // ERANGE would be misread.
        errno = 0;
        if (n.f) {
            const double v = std::strtod(value, &end);
            // ERANGE covers both ends of the range, and the size of the result tells them apart:
            // overflow gives infinity, underflow something no larger than DBL_MIN.
            const bool underflow = errno == ERANGE && std::fabs(v) <= DBL_MIN;
            // Checked as the float it is stored in: 1e39 is finite only as a
            // double, and 1e-46 (or 1e-320, not even a normal double) would
            // be stored as 0.
            if (end == value || *end != '\0' || std::isnan(v) || (std::isinf(v) && errno != ERANGE)) {
                std::snprintf(error, (size_t)errorSize, "%s: '%s' is not a finite number", name, value);
                return 0;
            }
            const float f = (float)v;
            // A typed "inf" was refused above, but 1e400 arrives here as an infinity with ERANGE
            // set and is reported as too large.
            if (!underflow && !std::isfinite(f)) {
                std::snprintf(error, (size_t)errorSize, "%s: '%s' is too large for a float (beyond %g in size)",
                              name, value, (double)FLT_MAX);
                return 0;
            }
            // A plain 0 passes, since it raises no ERANGE and v itself is 0.
            if (underflow || (v != 0.0 && f == 0.0f)) {
                std::snprintf(error, (size_t)errorSize,
                              "%s: '%s' is too small for a float (nonzero, it would be stored as 0)", name, value);
                return 0;
            }
            *n.f = f;
        } else {
            const long v = std::strtol(value, &end, 10);
            // Where long has 64 bits, 3000000000 parses without ERANGE, and only the INT_MAX test
            // stops it from being cut down to an int.
            if (end == value || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
                std::snprintf(error, (size_t)errorSize, "%s: '%s' is not an integer", name, value);
                return 0;
            }
            // The passes index models[] with currentModel: keep it a slot.
            if (n.i == &viewer.currentModel && (v < 0 || v > 3)) {
                std::snprintf(error, (size_t)errorSize, "currentModel: %ld is not a slot 0 to 3", v);
                return 0;
            }
            *n.i = (int)v;
        }
        return 1;
    }
    // Reached only when no row matched, since a matching row returns from inside the loop.
    std::snprintf(error, (size_t)errorSize, "unknown variable '%s' (known: %s)", name, stateNames());
    return 0;
}
