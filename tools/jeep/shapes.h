// shapes.h - closed primitives for building a model the way a modeller
// assembles one: each part a watertight solid with outward faces, placed
// by a frame, free to pass through its neighbours.
#pragma once

#include <vector>

struct P3 {
    double x, y, z;
};

// Local to world: the columns u, v, w and the origin o.
struct Frame {
    P3 u = {1, 0, 0}, v = {0, 1, 0}, w = {0, 0, 1}, o = {0, 0, 0};
};

Frame at(double x, double y, double z);
// The frame turned by `degrees` about its own local axis 'x', 'y' or 'z'
// (right-handed), origin kept.
Frame turned(Frame f, char axis, double degrees);

// A closed solid in local coordinates: three indices per triangle,
// counter-clockwise seen from outside.
struct Solid {
    std::vector<P3> points;
    std::vector<int> corners;
};

struct Profile {
    std::vector<P3> points;  // (u, v) in x and y; z unused; convex, counter-clockwise
};

// A rectangle of half sizes hu, hv with its corners cut: `top` cut (du, dv)
// on the two corners at +v, `bottom` on the two at -v. Zero cuts keep the
// corner square.
Profile cutRectangle(double hu, double hv, double topDu, double topDv, double bottomDu, double bottomDv);
Profile regularPolygon(double radius, int sides, double startDegrees = 0);

// The profile swept along local z from z0 to z1, side faces cut into pieces
// no longer than `cell`, flat caps at both ends. Sharp where the profile has
// corners, so its long edges show as ridges.
Solid prism(const Profile& profile, double z0, double z1, double cell);
Solid box(double hx, double hy, double hz, double cell);
Solid cylinder(double radius, double z0, double z1, int sides, double cell);

// A closed loop in the (radius, z) half-plane, all radii positive, swept
// around local z in `sides` steps: a ring-shaped solid (tyres, rings).
Solid revolve(const std::vector<P3>& loop, int sides);
// A loop of `steps` points around (r0, z0) with half sizes a (radial) and
// b (axial), corners rounded with radius `round`.
std::vector<P3> roundedLoop(double r0, double z0, double a, double b, double round, int cornerSteps);
Solid torus(double major, double minor, int sides, int around);
Solid sphere(double radius, int slices, int stacks);

// Appends the solid, placed by the frame, to the assembly.
void place(Solid* assembly, const Solid& part, const Frame& frame);

// Six times the signed volume: positive when the faces point outwards.
double signedVolume6(const Solid& s);
