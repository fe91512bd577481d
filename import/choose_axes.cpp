// choose_axes.cpp - which way a mesh file is up and which side to show,
// when the command line does not say.
//
// Up comes from what the format says where it says it (STL, 3MF and AMF
// are z-up by the habit of the CAD tools and printers that write them;
// glTF is y-up by definition; Collada and FBX carry their axes, which
// assimp applies, leaving the scene y-up) and otherwise from how the
// object would rest on a table: for each of the six axis directions taken
// as down, the base is the convex hull of the vertices within 2 % of the
// extent of the lowest one, and the object rests there when the centre of
// its surface lies over that base. A large base that the centre can lean
// far over before it tips, and that the object touches little of (legs
// and feet), is preferred (restingScore); an object that rests on no axis
// is taken as y-up, assimp's convention. The habit of STL, 3MF and AMF
// gives way when the object plainly rests better on another axis.
//
// The front comes from a mirror plane that holds the up axis, where there
// is one (chooseFront): across it for a long or flat object, along it for
// the others, from the side modelling tools face forward where the plane
// runs that way, else from the side the object leans to. Without a plane,
// from the side-on rule (sideOnFront).
//
// Every step is a pass or two over the (already decimated) mesh, and the
// mirror test looks up at most a few thousand vertices in a grid.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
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

// The centre of the surface, each triangle weighted by its area; false
// for a mesh without area.
bool surfaceCentre(const TriMesh& mesh, Point* centre) {
    double sum = 0, x = 0, y = 0, z = 0;
    for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3) {
        const Point& p = mesh.points[mesh.corners[t]];
        const Point& q = mesh.points[mesh.corners[t + 1]];
        const Point& r = mesh.points[mesh.corners[t + 2]];
        const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z, vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
        const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        const double w = std::sqrt(nx * nx + ny * ny + nz * nz);
        sum += w;
        x += w * (p.x + q.x + r.x) / 3, y += w * (p.y + q.y + r.y) / 3, z += w * (p.z + q.z + r.z) / 3;
    }
    if (!(sum > 0)) return false;
    *centre = {x / sum, y / sum, z / sum};
    return true;
}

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
    Axis up;
    bool byHabit;  // a habit of the tools that write it, not a rule of the format
    const char* rule;
};
const FormatRule FORMAT_RULES[] = {
    {"stl", Axis::Z, true, "STL files are taken as z-up"},
    {"3mf", Axis::Z, true, "3MF files are taken as z-up"},
    {"amf", Axis::Z, true, "AMF files are taken as z-up"},
    {"gltf", Axis::Y, false, "glTF files are y-up"},
    {"glb", Axis::Y, false, "glTF files are y-up"},
    {"dae", Axis::Y, false, "Collada files carry their own up axis"},
    {"fbx", Axis::Y, false, "FBX files carry their own up axis"},
};

// A habit's up gives way to an axis the object rests on this many times as
// well: a y-up animal written as STL rests on its feet, not on its side; of
// the survey's z-up STL files, none rests more than 1.25 times as well on
// another axis.
constexpr double OVERRULE = 1.5;
// The mirror test: the grid's cells across the box's diagonal, and the
// vertices mirrored (evenly spread over the vertex list).
constexpr double MIRROR_CELLS = 40;
constexpr int MIRROR_SAMPLES = 4000;
// A mirror plane: the better of the two vertical planes at most this far
// off (mirrorMismatch), and clearly better than the other; an object
// longer than this many times its width across it is shown from the side.
constexpr double MIRROR_MAX = 0.5;
constexpr double MIRROR_CLEAR = 0.7;
constexpr double LONG = 1.7;
// ... or lower than this share of its length: seen from the front, a flat
// thing (a spider, a crab) shows little of itself.
constexpr double LOW = 0.7;
constexpr const char* SIDE_RULE = "seen across its mirror plane";
constexpr const char* CONVENTION_RULE = "seen along its mirror plane, from the side modelling tools face forward";
constexpr const char* FRONT_RULE = "seen along its mirror plane, from the side it leans to";
// How much a base that it touches all over counts less than legs.
constexpr double CONTACT_WEIGHT = 0.5;
constexpr const char* RESTS_RULE = "%s is up: it rests on its base";

}  // namespace

double restingScore(const TriMesh& mesh, Axis up) {
    const int a = up.index(), b = (a + 1) % 3, c = (a + 2) % 3;
    const double sign = up.sign();
    const Bounds box = meshBounds(mesh);
    const double height = coord(box.high, a) - coord(box.low, a);
    const double wide = coord(box.high, b) - coord(box.low, b), deep = coord(box.high, c) - coord(box.low, c);
    if (!(height > 0) || !(wide > 0) || !(deep > 0)) return 0;
    Point centre;
    if (!surfaceCentre(mesh, &centre)) return 0;
    const double ca = coord(centre, a), cb = coord(centre, b), cc = coord(centre, c);
    const double floor = sign > 0 ? coord(box.low, a) : coord(box.high, a);
    std::vector<P2> base;
    for (const Point& p : mesh.points)
        if (std::fabs(coord(p, a) - floor) <= 0.02 * height) base.push_back({coord(p, b), coord(p, c)});
    const std::vector<P2> h = hull(base);
    if (!inside(h, {cb, cc})) return 0;
    const double share = std::fabs(area(h)) / (wide * deep);  // of the footprint, 0..1
    // How far the centre may tip before it leaves the base, against how
    // high it is: the tangent of the angle the object can lean.
    double margin = 1e300;
    for (size_t i = 0; i < h.size(); i++) {
        const P2& p = h[i];
        const P2& q = h[(i + 1) % h.size()];
        const double edge = std::hypot(q.u - p.u, q.v - p.v);
        if (edge > 0) margin = std::min(margin, cross(p, q, {cb, cc}) / edge);
    }
    const double tip = std::min(1.0, margin / std::max(std::fabs(ca - floor), 1e-12 * height));
    // Of the survey's scores (share times lowness, times tipping, or both)
    // all stand the same meshes up; this one also keeps a table on its legs
    // rather than on its end, where its centre is lower but near the edge.
    // What it stands on: legs and feet touch little of their base, a lid or
    // a table top all of it. Of two bases as stable, the legs are the ones
    // it was made to stand on (a table rests more stably on its top).
    double touching = 0;
    for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3) {
        const Point& p = mesh.points[mesh.corners[t]];
        const Point& q = mesh.points[mesh.corners[t + 1]];
        const Point& r = mesh.points[mesh.corners[t + 2]];
        if (std::fabs(coord(p, a) - floor) > 0.02 * height || std::fabs(coord(q, a) - floor) > 0.02 * height ||
            std::fabs(coord(r, a) - floor) > 0.02 * height)
            continue;
        const P2 pp = {coord(p, b), coord(p, c)}, qq = {coord(q, b), coord(q, c)}, rr = {coord(r, b), coord(r, c)};
        touching += std::fabs(cross(pp, qq, rr)) / 2;
    }
    const double contact = std::min(1.0, touching / std::fabs(area(h)));
    return share * tip * (1 - CONTACT_WEIGHT * contact);
}

namespace {

// mirrorMismatch across the plane with normal `axis` at `middle`.
double mismatchAt(const TriMesh& mesh, int axis, double middle) {
    const int n = mesh.vertexCount();
    if (n == 0) return 1;
    const Bounds box = meshBounds(mesh);
    const double dx = box.high.x - box.low.x, dy = box.high.y - box.low.y, dz = box.high.z - box.low.z;
    const double diagonal = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(diagonal > 0)) return 1;
    const double cell = diagonal / MIRROR_CELLS;
    auto cellOf = [&](const Point& p, int* i) {
        i[0] = (int)std::floor((p.x - box.low.x) / cell);
        i[1] = (int)std::floor((p.y - box.low.y) / cell);
        i[2] = (int)std::floor((p.z - box.low.z) / cell);
    };
    auto key = [](int i, int j, int k) {
        return ((uint64_t)(uint32_t)(i + 1) << 42) | ((uint64_t)(uint32_t)(j + 1) << 21) | (uint32_t)(k + 1);
    };
    // The vertices sorted by cell, and where each cell's run starts.
    std::vector<std::pair<uint64_t, int>> byCell(n);
    for (int v = 0; v < n; v++) {
        int i[3];
        cellOf(mesh.points[v], i);
        byCell[v] = {key(i[0], i[1], i[2]), v};
    }
    std::sort(byCell.begin(), byCell.end());
    std::unordered_map<uint64_t, std::pair<int, int>> runs;
    for (int s = 0; s < n;) {
        int e = s;
        while (e < n && byCell[e].first == byCell[s].first) e++;
        runs[byCell[s].first] = {s, e};
        s = e;
    }
    const int step = std::max(1, n / MIRROR_SAMPLES);
    double sum = 0;
    int samples = 0;
    for (int v = 0; v < n; v += step) {
        Point m = mesh.points[v];
        (axis == 0 ? m.x : axis == 1 ? m.y : m.z) = 2 * middle - coord(m, axis);
        int i[3];
        cellOf(m, i);
        double best = cell * cell;  // nothing within a cell counts as a cell away
        for (int a = -1; a <= 1; a++)
            for (int b = -1; b <= 1; b++)
                for (int c = -1; c <= 1; c++) {
                    const auto found = runs.find(key(i[0] + a, i[1] + b, i[2] + c));
                    if (found == runs.end()) continue;
                    for (int r = found->second.first; r < found->second.second; r++) {
                        const Point& q = mesh.points[byCell[r].second];
                        const double d = (q.x - m.x) * (q.x - m.x) + (q.y - m.y) * (q.y - m.y) + (q.z - m.z) * (q.z - m.z);
                        best = std::min(best, d);
                    }
                }
        sum += std::sqrt(best);
        samples++;
    }
    return sum / samples / cell;
}

}  // namespace

double mirrorMismatch(const TriMesh& mesh, int axis) {
    if (mesh.vertexCount() == 0) return 1;
    const Bounds box = meshBounds(mesh);
    double m = mismatchAt(mesh, axis, (coord(box.low, axis) + coord(box.high, axis)) / 2);
    // A tail, a turned head or a raised paw moves the box off the plane
    // the rest of the body is mirrored in; the centre of the surface
    // stays nearer to it.
    Point centre;
    if (surfaceCentre(mesh, &centre)) m = std::min(m, mismatchAt(mesh, axis, coord(centre, axis)));
    return m;
}

namespace {

// The side to show once up is chosen: across a mirror plane that holds the
// up axis for a long or flat object, along it for the others, from the
// modelling tools' front or the side the object leans to over its base;
// else the side-on rule.
void chooseFront(const TriMesh& mesh, AxesChoice* c) {
    const int a = c->up.index(), h1 = (a + 1) % 3, h2 = (a + 2) % 3;
    const double m1 = mirrorMismatch(mesh, h1), m2 = mirrorMismatch(mesh, h2);
    const int normal = m1 <= m2 ? h1 : h2, along = m1 <= m2 ? h2 : h1;
    const double best = std::min(m1, m2), other = std::max(m1, m2);
    if (!(best <= MIRROR_MAX && best <= MIRROR_CLEAR * other)) {
        c->front = sideOnFront(mesh, c->up);
        c->sideOn = true;
        return;
    }
    const Bounds box = meshBounds(mesh);
    const double length = coord(box.high, along) - coord(box.low, along);
    const double width = coord(box.high, normal) - coord(box.low, normal);
    const double height = coord(box.high, a) - coord(box.low, a);
    const std::string rule = c->rule.empty() ? "" : c->rule + ", ";
    if (length > LONG * width || height < LOW * length) {
        c->front = Axis::along(normal, 1);
        c->sideOn = true;
        c->rule = rule + SIDE_RULE;
        return;
    }
    // Modelling tools face a model forward along +z when y is up (glTF
    // says so; Blender's exports, Sweet Home 3D's furniture) and along -y
    // when z is up: the same frame turned. Where the plane points that way,
    // that side is taken; the centre of the surface, which lies on the back
    // of a chair and on the front of a bust, cannot tell the two apart.
    if (c->up == Axis::Y || c->up == Axis::Z) {
        const Axis conventional = c->up == Axis::Y ? Axis::Z : Axis::MINUS_Y;
        if (conventional.index() == along) {
            c->front = conventional;
            c->sideOn = false;
            c->rule = rule + CONVENTION_RULE;
            return;
        }
    }
    // Across that frame (a head facing x): busts and heads jut forward of
    // their base, where chairs and people lean back, so this side is right
    // for some and wrong for others (docs/orientation.md).
    const double sign = c->up.sign();
    const double floor = sign > 0 ? coord(box.low, a) : coord(box.high, a);
    double baseSum = 0;
    int baseCount = 0;
    for (const Point& p : mesh.points)
        if (std::fabs(coord(p, a) - floor) <= 0.02 * height) baseSum += coord(p, along), baseCount++;
    Point centre;
    const bool ahead = baseCount == 0 || !surfaceCentre(mesh, &centre) || coord(centre, along) >= baseSum / baseCount;
    c->front = Axis::along(along, ahead ? 1 : -1);
    c->sideOn = false;
    c->rule = rule + FRONT_RULE;
}

}  // namespace

AxesChoice chooseAxes(const TriMesh& mesh, const char* path) {
    AxesChoice c;
    const FormatRule* format = nullptr;
    const std::string extension = lowerExtension(path);
    for (const FormatRule& r : FORMAT_RULES)
        if (extension == r.extension) format = &r;

    double score[6], best = 0;
    Axis rests;  // the axis it rests best on
    if (!format || format->byHabit)
        for (int code = 0; code < 6; code++) {
            score[code] = restingScore(mesh, Axis(code));
            if (score[code] > best) best = score[code], rests = Axis(code);
        }
    char text[128];
    if (format && !(format->byHabit && rests.given() && best > OVERRULE * score[format->up])) {
        c.up = format->up;
        c.rule = format->rule;
    } else if (rests.given()) {
        c.up = rests;
        std::snprintf(text, sizeof text, RESTS_RULE, axisName(rests));
        c.rule = text;
    } else {
        c.up = Axis::Y;  // assimp's own convention
    }
    chooseFront(mesh, &c);
    return c;
}
