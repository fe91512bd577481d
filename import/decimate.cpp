// decimate.cpp - quadric-error edge collapse (after Garland and Heckbert).
//
// Each vertex carries the sum of the squared distances to the planes of the
// triangles around it (area weighted); collapsing an edge merges the two
// sums and places the vertex where the merged sum is least. The cheapest
// edge goes first. A collapse is refused when it would fold a triangle over,
// pinch the surface into a non-manifold shape, or shrink a triangle to a
// sliver, since the viewer's fins and silhouettes show every such fault.
// Open borders carry extra planes at right angles to their triangles, so
// they keep their outline.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <string>
#include <utility>

#include "import/import_messages.h"
#include "import/tri_mesh.h"

namespace {

constexpr double BORDER_WEIGHT = 10.0;
constexpr double MIN_NORMAL_AGREEMENT = 0.2;  // cosine between old and new normal
// A vertex with more neighbours than this is not grown further: such fans
// draw badly, and every collapse at one queues each of its edges again,
// which on degenerate input (thousands of triangles on a line) fills the
// queue quadratically.
constexpr size_t MAX_VALENCE = 48;
// The queue is cleared of stale candidates when it holds more than this
// many a live triangle (a sound mesh has one and a half edges a triangle).
constexpr size_t QUEUE_PER_TRIANGLE = 4;

struct Quadric {
    double a[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // xx xy xz xw yy yz yw zz zw ww

    void addPlane(double nx, double ny, double nz, double d, double w) {
        const double p[4] = {nx, ny, nz, d};
        int k = 0;
        for (int i = 0; i < 4; i++)
            for (int j = i; j < 4; j++) a[k++] += w * p[i] * p[j];
    }
    void add(const Quadric& o) {
        for (int i = 0; i < 10; i++) a[i] += o.a[i];
    }
    double error(const Point& p) const {
        const double x = p.x, y = p.y, z = p.z;
        return a[0] * x * x + 2 * a[1] * x * y + 2 * a[2] * x * z + 2 * a[3] * x + a[4] * y * y +
               2 * a[5] * y * z + 2 * a[6] * y + a[7] * z * z + 2 * a[8] * z + a[9];
    }
    // The point of least error, when the 3x3 system is well posed.
    bool best(Point* out) const {
        const double m00 = a[0], m01 = a[1], m02 = a[2], m11 = a[4], m12 = a[5], m22 = a[7];
        const double b0 = -a[3], b1 = -a[6], b2 = -a[8];
        const double c00 = m11 * m22 - m12 * m12, c01 = m02 * m12 - m01 * m22, c02 = m01 * m12 - m02 * m11;
        const double det = m00 * c00 + m01 * c01 + m02 * c02;
        const double scale = std::fabs(m00) + std::fabs(m11) + std::fabs(m22);
        if (!(std::fabs(det) > 1e-9 * scale * scale * scale)) return false;
        const double c11 = m00 * m22 - m02 * m02, c12 = m01 * m02 - m00 * m12, c22 = m00 * m11 - m01 * m01;
        *out = {(c00 * b0 + c01 * b1 + c02 * b2) / det, (c01 * b0 + c11 * b1 + c12 * b2) / det,
                (c02 * b0 + c12 * b1 + c22 * b2) / det};
        return std::isfinite(out->x) && std::isfinite(out->y) && std::isfinite(out->z);
    }
};

Point sub(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point cross(const Point& a, const Point& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Point& a) { return std::sqrt(dot(a, a)); }

// Twice the area over the longest edge squared: 0.87 for an equilateral
// triangle, near 0 for a sliver.
constexpr double MIN_SHAPE = 1e-3;
double longestSquared(const Point* p) {
    const Point e0 = sub(p[1], p[0]), e1 = sub(p[2], p[1]), e2 = sub(p[0], p[2]);
    return std::max(dot(e0, e0), std::max(dot(e1, e1), dot(e2, e2)));
}

struct Candidate {
    double cost;
    int a, b;
    unsigned stampA, stampB;
    bool operator>(const Candidate& o) const { return cost > o.cost; }
};

// The queue of candidates, with a way to drop the stale ones in place.
struct CandidateQueue : std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> {
    template <class Stale>
    void dropStale(Stale stale) {
        c.erase(std::remove_if(c.begin(), c.end(), stale), c.end());
        std::make_heap(c.begin(), c.end(), comp);
    }
};

struct Collapser {
    std::vector<Point> pos;
    std::vector<int> tri;  // three per triangle
    std::vector<char> triAlive;
    std::vector<std::vector<int>> around;  // triangles at each vertex (dead ones pruned lazily)
    std::vector<int> liveAround;           // live triangles at each vertex
    std::vector<Quadric> quadric;
    std::vector<unsigned> stamp;  // bumped whenever a vertex moves or gains triangles
    std::vector<char> vertexAlive;
    CandidateQueue heap;
    int liveVertices = 0, liveTriangles = 0;

    // Scratch, kept to avoid allocating per collapse.
    std::vector<int> ringA, ringB, shared;

    Point target(int a, int b, double* cost) const {
        Quadric q = quadric[a];
        q.add(quadric[b]);
        Point p;
        const Point mid = {(pos[a].x + pos[b].x) / 2, (pos[a].y + pos[b].y) / 2, (pos[a].z + pos[b].z) / 2};
        // The optimum may lie far off for nearly flat regions; stay near the edge.
        if (q.best(&p) && length(sub(p, mid)) <= length(sub(pos[a], pos[b]))) {
            *cost = q.error(p);
            return p;
        }
        const Point options[3] = {pos[a], pos[b], mid};
        int pick = 0;
        double least = q.error(options[0]);
        for (int i = 1; i < 3; i++) {
            const double e = q.error(options[i]);
            if (e < least) least = e, pick = i;
        }
        *cost = least;
        return options[pick];
    }

    void push(int a, int b) {
        double cost;
        target(a, b, &cost);
        heap.push({std::max(cost, 0.0), a, b, stamp[a], stamp[b]});
    }

    void prune(int v) {
        auto& list = around[v];
        list.erase(std::remove_if(list.begin(), list.end(), [&](int t) { return !triAlive[t]; }), list.end());
    }

    void neighbours(int v, std::vector<int>* out) {
        out->clear();
        for (int t : around[v])
            for (int i = 0; i < 3; i++) {
                const int w = tri[3 * t + i];
                if (w != v) out->push_back(w);
            }
        std::sort(out->begin(), out->end());
        out->erase(std::unique(out->begin(), out->end()), out->end());
    }

    void dropVertex(int v) {
        vertexAlive[v] = 0;
        liveVertices--;
    }

    bool hasVertex(int t, int v) const { return tri[3 * t] == v || tri[3 * t + 1] == v || tri[3 * t + 2] == v; }

    // Would moving vertex `v` of the triangles around it to `p` keep each
    // of them facing as before and of sound shape? Triangles on the edge
    // (v, other) vanish and are not asked.
    bool keepsShape(int v, int other, const Point& p) const {
        for (int t : around[v]) {
            if (hasVertex(t, other)) continue;
            Point q[3], r[3];
            for (int i = 0; i < 3; i++) {
                const int w = tri[3 * t + i];
                q[i] = pos[w];
                r[i] = w == v ? p : pos[w];
            }
            const Point before = cross(sub(q[1], q[0]), sub(q[2], q[1]));
            const Point after = cross(sub(r[1], r[0]), sub(r[2], r[1]));
            const double lb = length(before), la = length(after);
            if (!(lb > 0)) continue;  // already without area: nothing to spoil
            if (!(la > 0) || dot(before, after) < MIN_NORMAL_AGREEMENT * lb * la) return false;
            // A new sliver: area tiny against its longest edge squared.
            if (la / longestSquared(r) < std::min(MIN_SHAPE, lb / longestSquared(q))) return false;
        }
        return true;
    }

    bool collapse(const Candidate& c) {
        const int a = c.a, b = c.b;
        // A hub (thousands of triangles at one vertex) is left alone before
        // any work on its lists, which would cost as much as the hub is big
        // for each of its edges.
        if (around[a].size() + around[b].size() > 4 * MAX_VALENCE) return false;
        prune(a);
        prune(b);
        shared.clear();
        for (int t : around[a])
            if (hasVertex(t, b)) shared.push_back(t);
        if (shared.empty()) return false;  // no longer an edge
        // Link condition: the vertices next to both ends must be exactly the
        // far corners of the triangles on the edge, else the collapse glues
        // two sheets together.
        neighbours(a, &ringA);
        neighbours(b, &ringB);
        size_t common = 0;
        for (size_t i = 0, j = 0; i < ringA.size() && j < ringB.size();) {
            if (ringA[i] < ringB[j])
                i++;
            else if (ringB[j] < ringA[i])
                j++;
            else
                common++, i++, j++;
        }
        if (common != shared.size() || shared.size() > 2) return false;
        if (ringA.size() + ringB.size() - common - 2 > MAX_VALENCE) return false;
        // Both ends of valence three around two triangles: the part is a
        // tetrahedron, which would fold into two coincident triangles.
        if (shared.size() == 2 && ringA.size() == 3 && ringB.size() == 3) return false;

        double cost;
        const Point p = target(a, b, &cost);
        if (!keepsShape(a, b, p) || !keepsShape(b, a, p)) return false;

        // The far corners of the vanished triangles may have had no others
        // (a triangle on its own loses all three of its vertices): such a
        // vertex is gone too, or a soup of separate triangles would be
        // emptied before it seemed to fit. Counted, not looked up: a far
        // corner may be a hub.
        for (int t : shared) {
            triAlive[t] = 0;
            for (int i = 0; i < 3; i++) liveAround[tri[3 * t + i]]--;
        }
        for (int t : shared)
            for (int i = 0; i < 3; i++) {
                const int w = tri[3 * t + i];
                if (w != a && w != b && vertexAlive[w] && liveAround[w] == 0) dropVertex(w);
            }
        for (int t : around[b]) {
            if (!triAlive[t]) continue;
            for (int i = 0; i < 3; i++)
                if (tri[3 * t + i] == b) tri[3 * t + i] = a;
            around[a].push_back(t);
            liveAround[a]++;
        }
        around[b].clear();
        around[b].shrink_to_fit();
        dropVertex(b);
        pos[a] = p;
        quadric[a].add(quadric[b]);
        stamp[a]++;
        prune(a);
        liveTriangles -= (int)shared.size();
        if (liveAround[a] == 0) {
            dropVertex(a);
            return true;
        }
        neighbours(a, &ringA);
        for (int w : ringA) push(a, w);
        return true;
    }

    void pushAllEdges() {
        heap = decltype(heap)();
        std::vector<uint64_t> keys;
        keys.reserve(tri.size());
        for (size_t t = 0; t < triAlive.size(); t++) {
            if (!triAlive[t]) continue;
            for (int i = 0; i < 3; i++) keys.push_back(edgeKey(tri[3 * t + i], tri[3 * t + (i + 1) % 3]));
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (uint64_t k : keys) push((int)(k >> 32), (int)(uint32_t)k);
    }
};

// Drops triangles with a repeated index (no area, no edges to collapse) and
// vertices no triangle uses.
void compact(TriMesh* mesh) {
    std::vector<int> kept;
    kept.reserve(mesh->corners.size());
    for (size_t t = 0; t + 2 < mesh->corners.size(); t += 3) {
        const int a = mesh->corners[t], b = mesh->corners[t + 1], c = mesh->corners[t + 2];
        if (a != b && b != c && c != a) kept.insert(kept.end(), {a, b, c});
    }
    std::vector<int> remap(mesh->points.size(), -1);
    std::vector<Point> points;
    for (int& index : kept) {
        if (remap[index] < 0) {
            remap[index] = (int)points.size();
            points.push_back(mesh->points[index]);
        }
        index = remap[index];
    }
    mesh->points.swap(points);
    mesh->corners.swap(kept);
}

double seconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The processor and elapsed time a simplification may take, from its start.
struct TimeLimit {
    DecimateLimits limits;
    double cpuStart = seconds(CLOCK_THREAD_CPUTIME_ID), wallStart = seconds(CLOCK_MONOTONIC);

    // Whether the time is up (with the reason), asked every few thousand steps.
    bool over(std::string* why) const {
        if (limits.cpuSeconds > 0 && seconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart > limits.cpuSeconds) {
            *why = formatReason(DECIMATE_CPU_TIME, limits.cpuSeconds);
            return true;
        }
        if (limits.wallSeconds > 0 && seconds(CLOCK_MONOTONIC) - wallStart > limits.wallSeconds) {
            *why = formatReason(DECIMATE_LATE, limits.wallSeconds);
            return true;
        }
        return false;
    }
};

// The collapser takes the mesh's points and triangles, with every
// triangle listed at its corners.
void load(Collapser* c, TriMesh* mesh) {
    const int nv = mesh->vertexCount(), nt = mesh->triangleCount();
    c->pos.swap(mesh->points);
    c->tri.swap(mesh->corners);
    c->triAlive.assign(nt, 1);
    c->around.resize(nv);
    c->liveAround.assign(nv, 0);
    c->quadric.resize(nv);
    c->stamp.assign(nv, 0);
    c->vertexAlive.assign(nv, 1);
    c->liveVertices = nv;
    c->liveTriangles = nt;
    for (int t = 0; t < nt; t++)
        for (int i = 0; i < 3; i++) {
            c->around[c->tri[3 * t + i]].push_back(t);
            c->liveAround[c->tri[3 * t + i]]++;
        }
}

// Each vertex's quadric: the planes of its triangles, area weighted, and
// for a border edge (an edge of one triangle only) a plane at right angles
// to its triangle, which keeps the outline.
void addPlanes(Collapser* c) {
    const int nt = (int)c->triAlive.size();
    // Every edge once per triangle on it, sorted: an edge found once is a
    // border.
    std::vector<uint64_t> edgeUse;
    edgeUse.reserve(3 * (size_t)nt);
    for (int t = 0; t < nt; t++) {
        const Point& p0 = c->pos[c->tri[3 * t]];
        const Point n = cross(sub(c->pos[c->tri[3 * t + 1]], p0), sub(c->pos[c->tri[3 * t + 2]], p0));
        const double area2 = length(n);
        for (int i = 0; i < 3; i++) edgeUse.push_back(edgeKey(c->tri[3 * t + i], c->tri[3 * t + (i + 1) % 3]));
        if (!(area2 > 0)) continue;
        const Point u = {n.x / area2, n.y / area2, n.z / area2};
        Quadric q;
        q.addPlane(u.x, u.y, u.z, -dot(u, p0), area2 / 2);
        for (int i = 0; i < 3; i++) c->quadric[c->tri[3 * t + i]].add(q);
    }
    std::sort(edgeUse.begin(), edgeUse.end());
    auto onlyOnce = [&](uint64_t key) {
        const auto range = std::equal_range(edgeUse.begin(), edgeUse.end(), key);
        return range.second - range.first == 1;
    };
    for (int t = 0; t < nt; t++) {
        const Point& p0 = c->pos[c->tri[3 * t]];
        const Point n = cross(sub(c->pos[c->tri[3 * t + 1]], p0), sub(c->pos[c->tri[3 * t + 2]], p0));
        for (int i = 0; i < 3; i++) {
            const int a = c->tri[3 * t + i], b = c->tri[3 * t + (i + 1) % 3];
            if (!onlyOnce(edgeKey(a, b))) continue;
            const Point e = sub(c->pos[b], c->pos[a]);
            Point m = cross(e, n);
            const double lm = length(m);
            if (!(lm > 0)) continue;
            m = {m.x / lm, m.y / lm, m.z / lm};
            Quadric q;
            q.addPlane(m.x, m.y, m.z, -dot(m, c->pos[a]), BORDER_WEIGHT * dot(e, e));
            c->quadric[a].add(q);
            c->quadric[b].add(q);
        }
    }
}

// What a run of collapses aims at and how far it has come.
struct Progress {
    int fromVertices, fromTriangles;
    int maxVertices, maxTriangles;
    void (*report)(int percent, void* context);
    void* context;
    int reported = 0;

    bool needMore(const Collapser& c) const {
        return c.liveVertices > maxVertices || c.liveTriangles > maxTriangles;
    }
    // The share done is that of the vertices or triangles still to go,
    // whichever is further from its limit.
    int percentDone(const Collapser& c) const {
        const double vertexWork = fromVertices > maxVertices ? fromVertices - maxVertices : 0;
        const double triangleWork = fromTriangles > maxTriangles ? fromTriangles - maxTriangles : 0;
        const double v = vertexWork > 0 ? (fromVertices - c.liveVertices) / vertexWork : 1;
        const double t = triangleWork > 0 ? (fromTriangles - c.liveTriangles) / triangleWork : 1;
        return (int)(100 * std::min(1.0, std::min(v, t)));
    }
    void tell(const Collapser& c) {
        if (report && percentDone(c) != reported) report(reported = percentDone(c), context);
    }
};

// Collapses the cheapest edges until the mesh fits, no collapse is sound
// any more, or the time is up (false, with the reason). Rounds: a collapse
// refused now may become sound once its surroundings have changed, so the
// edges are queued afresh until a round gains none.
bool collapseRounds(Collapser* c, Progress* progress, const TimeLimit& time, std::string* why) {
    bool gained = true;
    if (time.over(why)) return false;
    unsigned long steps = 0;
    while (gained && progress->needMore(*c)) {
        gained = false;
        c->pushAllEdges();
        while (!c->heap.empty() && progress->needMore(*c)) {
            if (++steps % 4096 == 0 && time.over(why)) return false;
            const Candidate top = c->heap.top();
            c->heap.pop();
            if (!c->vertexAlive[top.a] || !c->vertexAlive[top.b]) continue;
            if (top.stampA != c->stamp[top.a] || top.stampB != c->stamp[top.b]) continue;
            if (c->collapse(top)) gained = true;
            // Stale entries are skipped when they come up. A sound mesh keeps
            // a few of them per edge; a queue far longer than that is mostly
            // stale and is cleared of them, which keeps degenerate input
            // within bounded memory.
            if (c->heap.size() > QUEUE_PER_TRIANGLE * (size_t)c->liveTriangles + (1u << 20))
                c->heap.dropStale([&](const Candidate& e) {
                    return !c->vertexAlive[e.a] || !c->vertexAlive[e.b] || e.stampA != c->stamp[e.a] ||
                           e.stampB != c->stamp[e.b];
                });
            progress->tell(*c);
        }
    }
    return true;
}

// The live triangles back into the mesh, without the vertices left unused.
void unload(Collapser* c, TriMesh* mesh) {
    mesh->points.swap(c->pos);
    mesh->corners.clear();
    for (size_t t = 0; t < c->triAlive.size(); t++)
        if (c->triAlive[t]) mesh->corners.insert(mesh->corners.end(), {c->tri[3 * t], c->tri[3 * t + 1], c->tri[3 * t + 2]});
    compact(mesh);
}

}  // namespace

long decimateMegabytes(long vertices, long triangles) {
    // Per vertex its position, quadric, stamp and list of triangles; per
    // triangle its corners, its entries in those lists, its edges while the
    // borders are found and its share of the queue (which is cleared of
    // stale entries at QUEUE_PER_TRIANGLE candidates a triangle), with the
    // growth of the vectors. Measured on closed and open meshes of 100k to
    // 4M triangles, this errs on the high side by a tenth to a fifth.
    const double bytes = 160.0 * (double)vertices + 120.0 * (double)triangles + (double)(24 << 20);
    return (long)(bytes / (1 << 20)) + 1;
}

int decimate(TriMesh* mesh, int maxVertices, int maxTriangles, void (*progress)(int percent, void* context),
             void* context, const DecimateLimits& limits, std::string* why) {
    std::string ignored;
    if (!why) why = &ignored;
    why->clear();
    compact(mesh);
    const int nv = mesh->vertexCount(), nt = mesh->triangleCount();
    if (nv <= maxVertices && nt <= maxTriangles) return 1;
    const long needed = decimateMegabytes(nv, nt);
    if (limits.memoryMegabytes > 0 && needed > limits.memoryMegabytes) {
        *why = formatReason(DECIMATE_MEMORY, nv, nt, needed, limits.memoryMegabytes);
        return 0;
    }
    if (progress) progress(0, context);
    TimeLimit time;
    time.limits = limits;
    Collapser c;
    load(&c, mesh);
    addPlanes(&c);
    Progress share = {nv, nt, maxVertices, maxTriangles, progress, context};
    const bool inTime = collapseRounds(&c, &share, time, why);
    unload(&c, mesh);
    if (!inTime) {
        *why += formatReason(DECIMATE_STOPPED_AT, share.percentDone(c));
        return 0;
    }
    return mesh->vertexCount() <= maxVertices && mesh->triangleCount() <= maxTriangles;
}
