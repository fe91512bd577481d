// axis.h - the six axis directions a mesh's up and front are named by, and
// the pair of them a mesh is shown with.
//
// An axis is one of x, -x, y, -y, z, -z, or none (not given). Its code is
// 0..5 in that order (-1 for none): the batch's requests and the tables that
// are indexed by an axis carry the code, so the numbering is fixed. Code
// asks an axis for its index (0 x, 1 y, 2 z) and its sign instead of taking
// the code apart; the names are parsed and printed here and nowhere else.
#pragma once

#include <string>

class Axis {
public:
    static const Axis NONE, X, MINUS_X, Y, MINUS_Y, Z, MINUS_Z;

    constexpr Axis() : code_(-1) {}
    // From a code (0..5, -1 none); any other number is none. Implicit, as
    // the code is what an axis is stored and compared as.
    constexpr Axis(int code) : code_(code >= 0 && code < 6 ? code : -1) {}
    constexpr operator int() const { return code_; }

    constexpr bool given() const { return code_ >= 0; }
    // 0 for x, 1 for y, 2 for z (-1 for none).
    constexpr int index() const { return code_ < 0 ? -1 : code_ >> 1; }
    // +1 along the positive direction, -1 along the negative (0 for none).
    constexpr int sign() const { return code_ < 0 ? 0 : (code_ & 1) ? -1 : 1; }
    constexpr bool negative() const { return sign() < 0; }
    constexpr Axis opposite() const { return code_ < 0 ? Axis() : Axis(code_ ^ 1); }
    // The axis of coordinate `index` (0..2), positive or negative.
    static constexpr Axis along(int index, int sign) {
        return index < 0 || index > 2 ? Axis() : Axis(2 * index + (sign < 0 ? 1 : 0));
    }
    // The component of a vector along this axis, its sign applied.
    constexpr double of(double x, double y, double z) const {
        return sign() * (index() == 0 ? x : index() == 1 ? y : z);
    }

private:
    int code_;
};

constexpr Axis Axis::NONE = Axis(-1);
constexpr Axis Axis::X = Axis(0);
constexpr Axis Axis::MINUS_X = Axis(1);
constexpr Axis Axis::Y = Axis(2);
constexpr Axis Axis::MINUS_Y = Axis(3);
constexpr Axis Axis::Z = Axis(4);
constexpr Axis Axis::MINUS_Z = Axis(5);

// a x b for two axes at right angles (none for two along one line).
Axis axisCross(Axis a, Axis b);

// How a mesh is turned and wound, the options every program takes (--up,
// --front, --keep-winding): up is turned to the screen's up, front towards
// the viewer. As options either axis may be none (not given); as the axes a
// mesh is shown with (app/mesh_turns.h) both are given and the winding is
// not theirs to say.
struct MeshAxes {
    Axis up, front;
    bool keepWinding = false;  // the file's winding kept (else parts wound outward)
};

// A mesh's up and front as one whole number, for lines and headers that
// carry numbers: up + 1 + 7 * (front + 1) of their codes, 0 for neither,
// MAX_AXES_PAIR_CODE at the most. Any other number reads as neither.
constexpr int MAX_AXES_PAIR_CODE = 48;
constexpr int axesPairCode(Axis up, Axis front) { return (int)up + 1 + 7 * ((int)front + 1); }
constexpr MeshAxes axesOfPairCode(long code) {
    return code < 0 || code > MAX_AXES_PAIR_CODE ? MeshAxes{} : MeshAxes{Axis((int)(code % 7) - 1), Axis((int)(code / 7) - 1)};
}

// Whether up and front can be a mesh's axes together: true unless both are
// given and lie along one line.
bool atRightAngles(MeshAxes axes);
// Why they cannot, in the words of the options that gave them ("--up" and
// "--front" on a command line), or "" when they can.
std::string rightAnglesFault(MeshAxes axes, const char* upOption = "--up", const char* frontOption = "--front");

// The axes of a mesh that was not turned (a model file as it is): the
// identity of the turn (import/turn.cpp: up to +z, front to -x).
constexpr MeshAxes UNTURNED_AXES = {Axis::Z, Axis::MINUS_X};

// "x", "+x", "-x", "y", ... as an axis; none for anything else.
Axis parseAxis(const char* name);
// "x", "-x", ... ("" for none).
const char* axisName(Axis axis);
