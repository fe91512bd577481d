// axis.cpp - see axis.h.
#include "mesh/axis.h"

#include <cstdio>
#include <cstring>

#include "core/messages.h"

namespace {

// By code: the one table of the names.
const char* const AXIS_NAMES[6] = {"x", "-x", "y", "-y", "z", "-z"};

}  // namespace

Axis parseAxis(const char* name) {
    const char* n = name[0] == '+' ? name + 1 : name;
    for (int code = 0; code < 6; code++)
        if (std::strcmp(n, AXIS_NAMES[code]) == 0) return Axis(code);
    return Axis::NONE;
}

const char* axisName(Axis axis) { return axis.given() ? AXIS_NAMES[(int)axis] : ""; }

Axis axisCross(Axis a, Axis b) {
    if (!a.given() || !b.given() || a.index() == b.index()) return Axis::NONE;
    // The indices 0, 1 and 2 add up to 3, so taking away two different ones leaves the third: y
    // and z give 3 - 1 - 2 = 0, which is x.
    const int third = 3 - a.index() - b.index();
    const bool cyclic = (a.index() + 1) % 3 == b.index();  // x y, y z, z x
    // Each negative input turns the result round once: -x with z is not cyclic, so -1 * -1 * 1
    // gives +y.
    return Axis::along(third, (cyclic ? 1 : -1) * a.sign() * b.sign());
}

bool atRightAngles(MeshAxes axes) {
    return !axes.up.given() || !axes.front.given() || axes.up.index() != axes.front.index();
}

std::string rightAnglesFault(MeshAxes axes, const char* upOption, const char* frontOption) {
    if (atRightAngles(axes)) return "";
    char text[160];
    // Longer option names cut the text at 159 characters instead of overrunning the buffer.
    std::snprintf(text, sizeof text, MSG_AXES_AT_RIGHT_ANGLES, upOption, frontOption);
    return text;
}
