// choose_axes.cpp - which way a mesh file is up and which side to show,
// when the command line does not say.
//
// Up: the file's own axes are the first evidence. A format with an up
// (formatUp: OBJ, glTF, Collada, FBX, 3DS y-up; STL, 3MF, AMF z-up) keeps
// it while the object stands on it; the geometry overrules it only when it
// plainly cannot stand so (it would topple, or rests on a point or an edge)
// and rests well on another axis. How well it rests (restingScore): for
// each of the six axis directions taken as down, the base is the convex
// hull of the vertices within 2 % of the extent of the lowest one, and the
// object rests there when the centre of its surface lies over that base; a
// large base that the centre can lean far over before it tips, and that the
// object touches little of (legs and feet), is preferred. A format without
// an up (OFF, PLY) takes the axis it rests on best, else y (assimp's).
//
// The front is chosen in the frame of the up (axes_frame.cpp), so that the
// same shape written y-up or z-up gives the same picture, signs included:
// across a mirror plane that holds the up axis for a long or flat object;
// along it for the others, from the side that shows more of the surface
// (sideViews: fine detail, a seat, a face, a door's handles); without a
// plane, a long or flat object from its side (the side-on rule), the others
// from the side that shows the most.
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

#include "import/choose_axes.h"
#include "import/import.h"
#include "import/import_messages.h"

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

// The mirror test: the grid's cells across the box's diagonal, and the
// vertices mirrored (evenly spread over the vertex list).
constexpr double MIRROR_CELLS = 40;
constexpr int MIRROR_SAMPLES = 4000;
// A mirror plane: the better of the two vertical planes at most this far
// off (mirrorMismatch), and clearly better than the other; an object
// longer than this many times its width across it is shown from the side.
constexpr double MIRROR_MAX = 0.5;
constexpr double MIRROR_CLEAR = 0.7;
// ... and, for the plane that tells a mesh lies on its side, this much
// better than the next (the survey's: 0.37 and more).
constexpr double MIRROR_APART = 0.1;
constexpr double LONG = 1.7;
// ... or lower than this share of its length: seen from the front, a flat
// thing (a spider, a crab) shows little of itself (0.7 turned a sitting dog
// and a chair or two sideways).
constexpr double LOW = 0.6;
// A side is open when its surface lies this much deeper behind its face of
// the box, on average over its depth grid, than the opposite side's (0..1
// of the depth): the survey's chairs, desks and beds 0.34 to 0.57, a woman
// seen from behind her arms 0.23.
constexpr double OPENING = 0.3;
// ... and not along a length of more than this many times its width: a mast
// or a cabin at one end of a hull leaves the rest of it deep behind too
// (a hull 4 times as long; the survey's beds and desks are 2 times, a
// machine's base 3 times).
constexpr double OPEN_LONG = 3;
// How much a base that it touches all over counts less than legs.
constexpr double CONTACT_WEIGHT = 0.5;
// The file's up is plainly wrong where the object would topple (or stands
// on a point or an edge: it rests less well than TOPPLES there), or where it
// would lie on its side: its mirror plane (mirrorMismatch within MIRROR_MAX
// and clearly better than the others) lies level, as no chair, animal or
// vehicle stands, and it rests at least as well the other convention's way
// up. It then takes the up of the other convention where the
// object stands on that at all (a z-up desk lamp written as OBJ on its
// foot, 0.02), else the axis it rests on best if that rests at least
// STABLE: a y-up animal written as STL rests on its feet (0.12), where a
// boat whose rudder hangs below its hull rests on its end (0.05) and a
// trotting horse on its side (0.01).
constexpr double TOPPLES = 0.005;
constexpr double STABLE = 0.08;
// The base: the vertices this share of the height above the lowest (2 %,
// not 3 % or 5 %, which lay more meshes down than they stand up).
constexpr double BASE_BAND = 0.02;

}  // namespace

namespace {

// restingScore with a base of the vertices within `band` of the height of
// the lowest.
double restingWithin(const TriMesh& mesh, Axis up, double band) {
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
        if (std::fabs(coord(p, a) - floor) <= band * height) base.push_back({coord(p, b), coord(p, c)});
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
        if (std::fabs(coord(p, a) - floor) > band * height || std::fabs(coord(q, a) - floor) > band * height ||
            std::fabs(coord(r, a) - floor) > band * height)
            continue;
        const P2 pp = {coord(p, b), coord(p, c)}, qq = {coord(q, b), coord(q, c)}, rr = {coord(r, b), coord(r, c)};
        touching += std::fabs(cross(pp, qq, rr)) / 2;
    }
    const double contact = std::min(1.0, touching / std::fabs(area(h)));
    return share * tip * (1 - CONTACT_WEIGHT * contact);
}

}  // namespace

double restingScore(const TriMesh& mesh, Axis up) { return restingWithin(mesh, up, BASE_BAND); }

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

template <class... Values>
std::string formatted(const char* format, Values... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// The front, in the frame of the up (z up, axes_frame.cpp), from the side
// views of the framed mesh. Where two sides show the same, the frame's -y
// (+z of a y-up file, -y of a z-up one: where modelling tools face a
// model) or its +x wins.
Axis frontInFrame(const TriMesh& framed, bool* sideOn, std::string* rule) {
    const double m1 = mirrorMismatch(framed, 0), m2 = mirrorMismatch(framed, 1);
    const Bounds box = meshBounds(framed);
    const double extent[2] = {box.high.x - box.low.x, box.high.y - box.low.y};
    const double height = box.high.z - box.low.z;
    const SideViews views = sideViews(framed);
    // The better of the two sides along axis `a` (0 x, 1 y).
    auto showsMore = [&views](int a) {
        const int plus = 2 * a, minus = plus + 1;
        if (a == 1) return views.seen[plus] > views.seen[minus] ? Axis::Y : Axis::MINUS_Y;
        return views.seen[minus] > views.seen[plus] ? Axis::MINUS_X : Axis::X;
    };
    // An opening: a side whose surface lies far deeper behind the box's
    // face than the opposite side's (a seat under a chair's back, the space
    // under a desk, a bed's foot under its head) is the front, even of a bed
    // twice as long as wide; along a mirror plane only, as a tail swung out
    // to one side makes the other look open.
    const double best = std::min(m1, m2), other = std::max(m1, m2);
    const bool mirrored = best <= MIRROR_MAX && best <= MIRROR_CLEAR * other;
    const int normal = m1 <= m2 ? 0 : 1, along = 1 - normal;
    Axis open;
    for (const Axis a : {Axis::X, Axis::MINUS_X, Axis::Y, Axis::MINUS_Y})
        if ((!mirrored || a.index() == along) && extent[a.index()] <= OPEN_LONG * extent[1 - a.index()] &&
            (!open.given() || views.depth[a] - views.depth[a ^ 1] > views.depth[open] - views.depth[open ^ 1]))
            open = a;
    if (open.given() && views.depth[open] - views.depth[open ^ 1] >= OPENING) {
        *sideOn = false;
        *rule = formatted(IMPORT_AXES_OPEN_SIDE, views.depth[open], views.depth[open ^ 1]);
        return open;
    }
    if (mirrored) {
        if (extent[along] > LONG * extent[normal] || height < LOW * extent[along]) {
            *sideOn = true;
            *rule = IMPORT_AXES_ACROSS_PLANE;
            return normal == 0 ? Axis::X : Axis::MINUS_Y;
        }
        const Axis front = showsMore(along);
        *sideOn = false;
        *rule = formatted(IMPORT_AXES_ALONG_PLANE, views.seen[front], views.seen[front ^ 1]);
        return front;
    }
    const int longer = extent[0] >= extent[1] ? 0 : 1, shorter = 1 - longer;
    if (extent[longer] > LONG * extent[shorter] || height < LOW * extent[longer]) {
        *sideOn = true;
        return shorter == 0 ? Axis::X : Axis::MINUS_Y;
    }
    Axis front = Axis::MINUS_Y;
    for (const Axis a : {Axis::X, Axis::MINUS_X, Axis::Y})
        if (views.seen[a] > views.seen[front]) front = a;
    *sideOn = false;
    *rule = formatted(IMPORT_AXES_SHOWS_MOST, views.seen[front], views.seen[front ^ 1]);
    return front;
}

}  // namespace

namespace {

// The axis a clear mirror plane of `mesh` is at right angles to (-1: none):
// one plane, not one of two that mirror it alike (a screen is as much
// mirrored top to bottom as left to right).
int mirrorNormal(const TriMesh& mesh) {
    const double m[3] = {mirrorMismatch(mesh, 0), mirrorMismatch(mesh, 1), mirrorMismatch(mesh, 2)};
    const int best = m[0] <= m[1] && m[0] <= m[2] ? 0 : m[1] <= m[2] ? 1 : 2;
    const double other = std::min(m[(best + 1) % 3], m[(best + 2) % 3]);
    return m[best] <= MIRROR_MAX && m[best] <= MIRROR_CLEAR * other && other - m[best] >= MIRROR_APART ? best : -1;
}

// Up, from the format's up where it is not plainly wrong, else from the
// geometry (the rules at TOPPLES); the rule that chose it in `rule`.
Axis chooseUp(const TriMesh& mesh, const FormatUp& format, std::string* rule) {
    double score[6];
    Axis rests, next;  // the axes it rests on best and second best
    for (int code = 0; code < 6; code++) {
        score[code] = restingScore(mesh, Axis(code));
        if (!rests.given() || score[code] > score[rests]) next = rests, rests = Axis(code);
        else if (!next.given() || score[code] > score[next]) next = Axis(code);
    }
    if (!format.up.given()) {
        if (!(score[rests] > 0)) return Axis::Y;  // assimp's own convention, which needs no saying
        *rule = formatted(IMPORT_AXES_RESTS, axisName(rests), score[rests], score[next], axisName(next));
        return rests;
    }
    const Axis up = format.up;
    const Axis rival = rests == up ? next : rests;  // the best other than the file's
    const int normal = format.byHabit ? mirrorNormal(mesh) : -1;
    // A plate or a profile lies flat as written, mirrored top to bottom too:
    // it lies on its side only where it also rests at least as well the
    // other convention's way up.
    const bool topples = format.byHabit && score[up] < TOPPLES;
    const bool onItsSide = normal == up.index() && format.other.given() && score[format.other] >= score[up];
    if (topples || onItsSide) {
        const std::string why = topples ? formatted(IMPORT_AXES_WOULD_TOPPLE, format.name, axisName(up), score[up])
                                        : formatted(IMPORT_AXES_ON_ITS_SIDE, format.name, axisName(up));
        const Axis other = format.other;
        if (other.given() && score[other] >= TOPPLES && other.index() != normal) {
            *rule = formatted(IMPORT_AXES_OTHER_CONVENTION, axisName(other), score[other]) + why;
            return other;
        }
        Axis best;
        for (int code = 0; code < 6; code++)
            if (Axis(code) != up && Axis(code).index() != normal && (!best.given() || score[code] > score[best]))
                best = Axis(code);
        if (score[best] >= STABLE) {
            *rule = formatted(IMPORT_AXES_RESTS_INSTEAD, axisName(best), score[best]) + why;
            return best;
        }
    }
    *rule = formatted(score[up] < TOPPLES ? IMPORT_AXES_FORMAT_NO_BASE : IMPORT_AXES_FORMAT_STANDS, format.name,
                      axisName(up), score[up], score[rival], axisName(rival));
    return up;
}

}  // namespace

AxesChoice chooseAxes(const TriMesh& mesh, const char* path) {
    AxesChoice c;
    c.up = chooseUp(mesh, formatUp(path), &c.rule);
    std::string frontRule;
    c.front = fromFrame(c.up, frontInFrame(inFrame(mesh, c.up), &c.sideOn, &frontRule));
    if (!frontRule.empty()) c.rule += (c.rule.empty() ? "" : ", ") + frontRule;
    return c;
}
