// choose_axes.cpp - which way a mesh file is up and which side to show,
// when the command line does not say.
//
// Up comes from what the format says where it says it (STL, 3MF and AMF
// are z-up by the habit of the CAD tools and printers that write them;
// glTF is y-up by definition; Collada and FBX carry their axes, which
// assimp applies, leaving the scene y-up) and otherwise from how the
// object would rest on a table: for each of the six axis directions taken
// as down, the base is the convex hull of the vertices within a small
// share of the extent of the lowest one; the object rests there when the
// centre of its surface lies over that base. A large base under a low
// centre is preferred (restingScore); an object that rests on no axis is
// taken as y-up, assimp's convention. The habit of STL, 3MF and AMF gives
// way when the object plainly rests on another axis. The front then
// follows the side-on rule (sideOnFront).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "import/import.h"

namespace {

struct P2 {
    double u, v;
};

double cross(const P2& o, const P2& a, const P2& b) { return (a.u - o.u) * (b.v - o.v) - (a.v - o.v) * (b.u - o.u); }

// Counter-clockwise hull of `p` (reordered), by the monotone chain.
std::vector<P2> hull(std::vector<P2>& p) {
    std::sort(p.begin(), p.end(), [](const P2& a, const P2& b) { return a.u < b.u || (a.u == b.u && a.v < b.v); });
    if (p.size() < 3) return p;
    std::vector<P2> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); i++) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) k--;
        h[k++] = p[i];
    }
    h.resize(k - 1);
    return h;
}

double area(const std::vector<P2>& h) {
    double a = 0;
    for (size_t i = 0; i < h.size(); i++) {
        const P2& p = h[i];
        const P2& q = h[(i + 1) % h.size()];
        a += p.u * q.v - q.u * p.v;
    }
    return a / 2;
}

bool inside(const std::vector<P2>& h, const P2& c) {
    if (h.size() < 3) return false;
    for (size_t i = 0; i < h.size(); i++)
        if (cross(h[i], h[(i + 1) % h.size()], c) < 0) return false;
    return true;
}

double coord(const Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

std::string lowerExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash)) return "";
    std::string e = dot + 1;
    for (char& ch : e) ch = (char)std::tolower((unsigned char)ch);
    return e;
}

// The rule of the format, or nullptr when the format does not say.
struct FormatRule {
    const char* extension;
    const char* up;
    bool byHabit;  // a habit of the tools that write it, not a rule of the format
    const char* rule;
};
const FormatRule FORMAT_RULES[] = {
    {"stl", "z", true, "STL files are taken as z-up"},
    {"3mf", "z", true, "3MF files are taken as z-up"},
    {"amf", "z", true, "AMF files are taken as z-up"},
    {"gltf", "y", false, "glTF files are y-up"},
    {"glb", "y", false, "glTF files are y-up"},
    {"dae", "y", false, "Collada files carry their own up axis"},
    {"fbx", "y", false, "FBX files carry their own up axis"},
};

// A habit's up gives way to an axis the object rests on this many times as
// well (a y-up animal written as STL rests on its feet, not on its side;
// a z-up pig rests a little better on its side than on its feet, and stays).
constexpr double OVERRULE = 3.0;
// y stays up where another axis rests at most this many times as well (a
// corner of a box rests as well on each of its faces).
constexpr double KEEP_Y = 1.25;
constexpr const char* RESTS_RULE = "%s is up: it rests on its base";

}  // namespace

double restingScore(const TriMesh& mesh, int up) {
    const int a = up / 2, b = (a + 1) % 3, c = (a + 2) % 3;
    const double sign = up % 2 ? -1.0 : 1.0;
    const Bounds box = meshBounds(mesh);
    const double height = coord(box.high, a) - coord(box.low, a);
    const double wide = coord(box.high, b) - coord(box.low, b), deep = coord(box.high, c) - coord(box.low, c);
    if (!(height > 0) || !(wide > 0) || !(deep > 0)) return 0;
    // The centre of the surface, weighted by area.
    double sum = 0, cb = 0, cc = 0, ca = 0;
    for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3) {
        const Point& p = mesh.points[mesh.corners[t]];
        const Point& q = mesh.points[mesh.corners[t + 1]];
        const Point& r = mesh.points[mesh.corners[t + 2]];
        const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z, vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double w = std::sqrt(nx * nx + ny * ny + nz * nz);
        sum += w;
        ca += w * (coord(p, a) + coord(q, a) + coord(r, a)) / 3;
        cb += w * (coord(p, b) + coord(q, b) + coord(r, b)) / 3;
        cc += w * (coord(p, c) + coord(q, c) + coord(r, c)) / 3;
    }
    if (!(sum > 0)) return 0;
    ca /= sum, cb /= sum, cc /= sum;
    const double floor = sign > 0 ? coord(box.low, a) : coord(box.high, a);
    std::vector<P2> base;
    for (const Point& p : mesh.points)
        if (std::fabs(coord(p, a) - floor) <= 0.02 * height) base.push_back({coord(p, b), coord(p, c)});
    const std::vector<P2> h = hull(base);
    if (!inside(h, {cb, cc})) return 0;
    const double share = std::fabs(area(h)) / (wide * deep);  // of the footprint, 0..1
    const double centre = std::fabs(ca - floor) / height;      // height of the centre, 0..1
    return share * (1 - centre);
}

AxesChoice chooseAxes(const TriMesh& mesh, const char* path) {
    AxesChoice c;
    const FormatRule* format = nullptr;
    const std::string extension = lowerExtension(path);
    for (const FormatRule& r : FORMAT_RULES)
        if (extension == r.extension) format = &r;

    double score[6], best = 0;
    int rests = -1;  // the axis it rests best on
    if (!format || format->byHabit)
        for (int axis = 0; axis < 6; axis++) {
            score[axis] = restingScore(mesh, axis);
            if (score[axis] > best) best = score[axis], rests = axis;
        }
    // assimp's y-up stays where it rests about as well as the best.
    const int y = parseAxis("y");
    if (!format && rests >= 0 && score[y] > 0 && best <= KEEP_Y * score[y]) rests = y;
    char text[128];
    if (format && !(format->byHabit && rests >= 0 && best > OVERRULE * score[parseAxis(format->up)])) {
        c.up = parseAxis(format->up);
        c.rule = format->rule;
    } else if (rests >= 0) {
        c.up = rests;
        std::snprintf(text, sizeof text, RESTS_RULE, axisName(rests));
        c.rule = text;
    } else {
        c.up = parseAxis("y");  // assimp's own convention
    }
    c.front = sideOnFront(mesh, c.up);
    c.sideOn = true;
    return c;
}
