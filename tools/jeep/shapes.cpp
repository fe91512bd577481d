// shapes.cpp - see shapes.h.
//
// Every builder ends in `outward`, which turns a solid whose faces came out
// pointing inwards; so a slip in a loop's direction costs nothing, and the
// viewer's back-face culling sees each part from the outside.
#include "tools/jeep/shapes.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds closed triangle meshes for simple solids and copies them into one assembly. A solid is a
// list of points and a flat list of corner indices, three to a triangle. Boxes and cylinders are
// prisms over a profile, a torus is a revolved loop, and a sphere is built directly; each is made
// in local coordinates and then oriented by the sign of its volume. Placing a solid maps its
// points through a frame and shifts its indices past those already there. Parts that overlap are
// neither merged nor cut.
P3 add(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 scale(P3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

double radians(double degrees) { return degrees * M_PI / 180.0; }

void triangle(Solid* s, int a, int b, int c) { s->corners.insert(s->corners.end(), {a, b, c}); }
// Split along the diagonal a-c, so the four corners must come in order around the face.
void quad(Solid* s, int a, int b, int c, int d) {
    triangle(s, a, b, c);
    triangle(s, a, c, d);
}

// Flips all the triangles or none, so a builder must first make its faces agree with each other; a
// single reversed face would stay reversed.
Solid outward(Solid s) {
    if (signedVolume6(s) < 0)
        for (size_t t = 0; t < s.corners.size(); t += 3) std::swap(s.corners[t + 1], s.corners[t + 2]);
    return s;
}

// The 1e-9 keeps a quotient that rounding left just above a whole number from adding a piece.
// Length 0.5 with cell 0.12 gives 4.17, so 5 pieces of 0.1; a length shorter than the cell gives
// 1.
int pieces(double length, double cell) { return std::max(1, (int)std::ceil(length / cell - 1e-9)); }

}  // namespace

Frame at(double x, double y, double z) {
    Frame f;
    f.o = {x, y, z};
    return f;
}

// Turns about the frame's own axis, not the world's, and leaves the origin where it is. By 90
// degrees about 'z' the new u is the old v and the new v is the old u reversed.
Frame turned(Frame f, char axis, double degrees) {
    const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    P3 *a, *b;  // the pair of axes that turn: a towards b
    if (axis == 'x')
        a = &f.v, b = &f.w;
    else if (axis == 'y')
        a = &f.w, b = &f.u;
    else
        a = &f.u, b = &f.v;
    // Both are computed before either is stored, since each needs the old pair.
    const P3 na = add(scale(*a, c), scale(*b, s)), nb = add(scale(*a, -s), scale(*b, c));
    *a = na;
    *b = nb;
    return f;
}

// Corners run counterclockwise from the lower right; hu and hv are half sizes, and each cut is the
// length taken off along u and v.
Profile cutRectangle(double hu, double hv, double topDu, double topDv, double bottomDu, double bottomDv) {
    const P3 corners[8] = {{hu, -hv + bottomDv, 0}, {hu, hv - topDv, 0},     {hu - topDu, hv, 0},
                           {-hu + topDu, hv, 0},    {-hu, hv - topDv, 0},    {-hu, -hv + bottomDv, 0},
                           {-hu + bottomDu, -hv, 0}, {hu - bottomDu, -hv, 0}};
    Profile p;
    for (const P3& c : corners) {
        // A zero cut gives the same corner twice; keep it once.
        if (!p.points.empty() && p.points.back().x == c.x && p.points.back().y == c.y) continue;
        p.points.push_back(c);
    }
    // The lower right pair sits at the two ends of the list, where the loop does not compare it.
    // With all cuts zero the 8 corners come down to 4.
    if (p.points.back().x == p.points.front().x && p.points.back().y == p.points.front().y) p.points.pop_back();
    return p;
}

Profile regularPolygon(double radius, int sides, double startDegrees) {
    Profile p;
    for (int i = 0; i < sides; i++) {
        const double a = radians(startDegrees) + 2 * M_PI * i / sides;
        p.points.push_back({radius * std::cos(a), radius * std::sin(a), 0});
    }
    return p;
}

// The caps are fans around the mean of the outline points, so the profile must be convex, or at
// least wholly visible from that point. A box of half sizes 0.58, 0.17, 0.025 with cell 0.12 has
// edges in 10 and 3 pieces: 26 outline points, one ring step, 54 points and 104 triangles.
Solid prism(const Profile& profile, double z0, double z1, double cell) {
    // The outline with every edge cut to `cell`, shared by sides and caps so
    // that the solid is closed.
    std::vector<P3> outline;
    const size_t n = profile.points.size();
    for (size_t i = 0; i < n; i++) {
        const P3 a = profile.points[i], b = profile.points[(i + 1) % n];
        const int k = pieces(std::hypot(b.x - a.x, b.y - a.y), cell);
        // The end point is left out: the next edge starts with it.
        for (int s = 0; s < k; s++) {
            const double t = (double)s / k;
            outline.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0});
        }
    }
    const int m = (int)outline.size();
    const int rings = pieces(z1 - z0, cell);
    Solid s;
    // One layer more than there are steps; point i of layer r has index r * m + i.
    for (int r = 0; r <= rings; r++) {
        const double z = z0 + (z1 - z0) * r / rings;
        for (const P3& p : outline) s.points.push_back({p.x, p.y, z});
    }
    for (int r = 0; r < rings; r++)
        for (int i = 0; i < m; i++) {
            const int j = (i + 1) % m;
            quad(&s, r * m + i, r * m + j, (r + 1) * m + j, (r + 1) * m + i);
        }
    P3 centre = {0, 0, 0};
    for (const P3& p : outline) centre = add(centre, scale(p, 1.0 / m));
    const int low = (int)s.points.size(), high = low + 1;
    s.points.push_back({centre.x, centre.y, z0});
    s.points.push_back({centre.x, centre.y, z1});
    for (int i = 0; i < m; i++) {
        const int j = (i + 1) % m;
        // The two fans run in opposite directions, so that both caps agree with the sides before
        // `outward` judges the whole.
        triangle(&s, low, j, i);
        triangle(&s, high, rings * m + i, rings * m + j);
    }
    return outward(s);
}

// Half sizes: hx = 0.04 makes a box 0.08 long, centred on the local origin.
Solid box(double hx, double hy, double hz, double cell) {
    return prism(cutRectangle(hx, hy, 0, 0, 0, 0), -hz, hz, cell);
}

Solid cylinder(double radius, double z0, double z1, int sides, double cell) {
    return prism(regularPolygon(radius, sides), z0, z1, cell);
}

// Turns a loop in the x-z plane about z; y is ignored. The loop closes on itself and needs no
// caps, but must stay clear of the axis, where points of different steps would coincide.
Solid revolve(const std::vector<P3>& loop, int sides) {
    const int k = (int)loop.size();
    Solid s;
    for (int j = 0; j < sides; j++) {
        const double a = 2 * M_PI * j / sides;
        for (const P3& p : loop) s.points.push_back({p.x * std::cos(a), p.x * std::sin(a), p.z});
    }
    for (int j = 0; j < sides; j++) {
        const int jn = (j + 1) % sides;
        for (int i = 0; i < k; i++) {
            const int in = (i + 1) % k;
            quad(&s, j * k + i, j * k + in, jn * k + in, jn * k + i);
        }
    }
    return outward(s);
}

// Four quarter arcs around centres set in by `round`; the straight sides are just the joins
// between arcs. `round` must be less than a and b, or neighbouring arcs meet in a doubled point.
// With r0 0.335, a 0.065 and round 0.045 the first point has radius 0.335 + 0.02 + 0.045 = 0.40.
std::vector<P3> roundedLoop(double r0, double z0, double a, double b, double round, int cornerSteps) {
    std::vector<P3> loop;
    const double cr[4] = {a - round, -(a - round), -(a - round), a - round};
    const double cz[4] = {b - round, b - round, -(b - round), -(b - round)};
    for (int c = 0; c < 4; c++)
        for (int s = 0; s <= cornerSteps; s++) {
            const double angle = M_PI / 2 * (c + (double)s / cornerSteps);
            loop.push_back({r0 + cr[c] + round * std::cos(angle), 0, z0 + cz[c] + round * std::sin(angle)});
        }
    return loop;
}

Solid torus(double major, double minor, int sides, int around) {
    std::vector<P3> loop;
    for (int i = 0; i < around; i++) {
        const double a = 2 * M_PI * i / around;
        loop.push_back({major + minor * std::cos(a), 0, minor * std::sin(a)});
    }
    return revolve(loop, sides);
}

// Each pole is one shared point, with stacks - 1 rings between them, so `stacks` must be at least
// 2. 24 slices and 12 stacks give 11 * 24 + 2 = 266 points.
Solid sphere(double radius, int slices, int stacks) {
    Solid s;
    s.points.push_back({0, 0, radius});
    for (int i = 1; i < stacks; i++) {
        const double theta = M_PI * i / stacks;
        for (int j = 0; j < slices; j++) {
            const double phi = 2 * M_PI * j / slices;
            s.points.push_back({radius * std::sin(theta) * std::cos(phi), radius * std::sin(theta) * std::sin(phi),
                                radius * std::cos(theta)});
        }
    }
    const int bottom = (int)s.points.size();
    s.points.push_back({0, 0, -radius});
    // The 1 skips the top pole, and the remainder joins the last slice to the first: ring(1,
    // slices) is ring(1, 0).
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    for (int j = 0; j < slices; j++) {
        triangle(&s, 0, ring(1, j), ring(1, j + 1));
        triangle(&s, bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j));
        for (int i = 1; i < stacks - 1; i++) quad(&s, ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
    return outward(s);
}

// The frame must be right-handed: the part was oriented when it was built, and a mirrored frame
// would turn its faces inwards.
void place(Solid* assembly, const Solid& part, const Frame& f) {
    // Taken before the points are added, as the offset for the part's indices.
    const int base = (int)assembly->points.size();
    for (const P3& p : part.points)
        assembly->points.push_back(add(f.o, add(scale(f.u, p.x), add(scale(f.v, p.y), scale(f.w, p.z)))));
    for (int c : part.corners) assembly->corners.push_back(base + c);
}

// Sums, over the triangles, six times the signed volume of the tetrahedron each forms with the
// origin. For a closed solid the result does not depend on where the origin lies, and it is
// positive when corners run counterclockwise seen from outside.
double signedVolume6(const Solid& s) {
    double sum = 0;
    for (size_t t = 0; t + 2 < s.corners.size(); t += 3) {
        const P3 a = s.points[s.corners[t]], b = s.points[s.corners[t + 1]], c = s.points[s.corners[t + 2]];
        sum += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
    }
    return sum;
}
