// mesh_wire.cpp - see mesh_wire.h.
#include "import/mesh_wire.h"

#include <cstring>

#include "import/fd_io.h"

namespace {

// Turns a mesh, or the reason there is none, into one run of bytes and back, over a file
// descriptor or a string. Writing goes through putMeshWire and reading through getMeshWire; both
// see only a callback and its context, so the transports share one layout and one set of checks.
// The order is fixed: header, reason, points, corners. Reading checks the header before sizing
// anything from it, and checks the corners against the points last.
constexpr uint32_t WIRE_MAGIC = 0x6d657368;

// Fixed-size fields in an order with no padding, so that no byte of the
// header is left to chance; `axes` also keeps the counts on eight bytes.
struct WireHeader {
    uint32_t magic;
    int32_t kind;
    int32_t slot;
    int32_t merged, skipped, meshes;
    uint32_t reasonBytes;
    uint32_t axes;
    int64_t points, corners;
};
static_assert(sizeof(WireHeader) == 48, "the header has no padding");

// The header's length and the bytes sent both come from this cut, so a 5000-byte reason goes out
// as 4096 and still passes checkHeader.
size_t reasonBytes(const MeshWireInfo& info) {
    return info.reason.size() < MAX_WIRE_REASON ? info.reason.size() : MAX_WIRE_REASON;
}

// For a refusal or a stop the counts are 0 even if `mesh` holds points, as checkHeader demands.
// The values are positional and must follow the field order of WireHeader.
WireHeader headerOf(const MeshWireInfo& info, const TriMesh& mesh) {
    const bool withMesh = info.kind == WIRE_MESH;
    return {WIRE_MAGIC,
            info.kind,
            info.slot,
            info.notes.merged,
            info.notes.skipped,
            info.notes.meshes,
            (uint32_t)reasonBytes(info),
            (uint32_t)axesPairCode(info.up, info.front),
            withMesh ? (int64_t)mesh.points.size() : 0,
            withMesh ? (int64_t)mesh.corners.size() : 0};
}

// The header's own checks, in the order that decides which one a header
// breaking several is refused for: the limits before the shape, so that a
// count far too big is told as that.
MeshWireVerdict checkHeader(const WireHeader& h, const MeshWireLimits& limits) {
    if (h.magic != WIRE_MAGIC || h.axes > (uint32_t)MAX_AXES_PAIR_CODE) return WIRE_NOT_OURS;
    if (h.kind != WIRE_REFUSED && h.kind != WIRE_MESH && h.kind != WIRE_STOPPED) return WIRE_NOT_OURS;
    if (h.reasonBytes > MAX_WIRE_REASON) return WIRE_REASON_TOO_LONG;
    // The division rounds down: with a limit of 4000000 triangles, 12000002 corners pass here and
    // fall to the remainder test below, as do negative counts.
    if (h.points > limits.maxVertices || h.corners / 3 > limits.maxTriangles) return WIRE_TOO_BIG;
    if (h.points < 0 || h.corners < 0 || h.corners % 3 != 0) return WIRE_NOT_OURS;
    // getMeshWire stops after the reason for these kinds, so announced points would stay unread.
    if (h.kind != WIRE_MESH && (h.points != 0 || h.corners != 0)) return WIRE_NOT_OURS;
    return WIRE_TAKEN;
}

bool allIndicesIn(const TriMesh& mesh) {
    const int count = mesh.vertexCount();
    for (int index : mesh.corners)
        if (index < 0 || index >= count) return false;
    return true;
}

// Hands the verdict back so that a failing path can clear the mesh and return in one statement.
MeshWireVerdict emptied(TriMesh* mesh, MeshWireVerdict verdict) {
    mesh->points.clear();
    mesh->corners.clear();
    return verdict;
}

bool toFd(void* context, const void* data, size_t size) { return writeAll(*(const int*)context, data, size); }
bool fromFd(void* context, void* data, size_t size) { return readAll(*(const int*)context, data, size); }

struct Bytes {
    const std::string* bytes;
    size_t at;
};

bool fromBytes(void* context, void* data, size_t size) {
    Bytes* b = (Bytes*)context;
    // Compares with what remains, since `at` + `size` could wrap; `at` never passes the end, so
    // the subtraction cannot. With 4 bytes left, a request for 8 fails and moves nothing.
    if (b->bytes->size() - b->at < size) return false;
    std::memcpy(data, b->bytes->data() + b->at, size);
    b->at += size;
    return true;
}

}  // namespace

bool putMeshWire(WireSink sink, void* context, const MeshWireInfo& info, const TriMesh& mesh) {
    const WireHeader h = headerOf(info, mesh);
    // The first failing sink call ends the chain, and empty parts make no call.
    return sink(context, &h, sizeof h) && (h.reasonBytes == 0 || sink(context, info.reason.data(), h.reasonBytes)) &&
           (h.points == 0 || sink(context, mesh.points.data(), (size_t)h.points * sizeof(Point))) &&
           (h.corners == 0 || sink(context, mesh.corners.data(), (size_t)h.corners * sizeof(int)));
}

bool writeMeshWire(int fd, const MeshWireInfo& info, const TriMesh& mesh) {
    return putMeshWire(toFd, &fd, info, mesh);
}

// One triangle on three points without a reason takes 48 + 72 + 12 = 132 bytes.
uint64_t meshWireBytes(const MeshWireInfo& info, const TriMesh& mesh) {
    const WireHeader h = headerOf(info, mesh);
    return sizeof h + h.reasonBytes + (uint64_t)h.points * sizeof(Point) + (uint64_t)h.corners * sizeof(int);
}

uint64_t maxMeshWireBytes(const MeshWireLimits& limits) {
    // Widened to 64 bits before multiplying, so that large limits do not overflow a narrower type.
    return sizeof(WireHeader) + MAX_WIRE_REASON + (uint64_t)limits.maxVertices * sizeof(Point) +
           3 * (uint64_t)limits.maxTriangles * sizeof(int);
}

MeshWireVerdict getMeshWire(WireSource source, void* context, const MeshWireLimits& limits, MeshWireInfo* info,
                            TriMesh* mesh) {
    // Cleared first, so that the early returns below leave no earlier mesh behind.
    emptied(mesh, WIRE_TAKEN);
    *info = MeshWireInfo();
    WireHeader h;
    if (!source(context, &h, sizeof h)) return WIRE_NO_HEADER;
    const MeshWireVerdict header = checkHeader(h, limits);
    if (header != WIRE_TAKEN) return header;
    info->kind = h.kind;
    info->slot = h.slot;
    info->notes.merged = h.merged;
    info->notes.skipped = h.skipped;
    info->notes.meshes = h.meshes;
    const MeshAxes axes = axesOfPairCode(h.axes);
    info->up = axes.up;
    info->front = axes.front;
    info->reason.assign(h.reasonBytes, '\0');
    if (h.reasonBytes > 0 && !source(context, &info->reason[0], h.reasonBytes)) return WIRE_NO_REASON;
    // A refusal is also WIRE_TAKEN, so callers must look at info->kind before using the mesh.
    if (h.kind != WIRE_MESH) return WIRE_TAKEN;
    mesh->points.resize((size_t)h.points);
    mesh->corners.resize((size_t)h.corners);
    if ((h.points > 0 && !source(context, mesh->points.data(), (size_t)h.points * sizeof(Point))) ||
        (h.corners > 0 && !source(context, mesh->corners.data(), (size_t)h.corners * sizeof(int))))
        return emptied(mesh, WIRE_CUT_SHORT);
    if (!allIndicesIn(*mesh)) return emptied(mesh, WIRE_BAD_INDEX);
    return WIRE_TAKEN;
}

MeshWireVerdict readMeshWire(int fd, const MeshWireLimits& limits, MeshWireInfo* info, TriMesh* mesh) {
    return getMeshWire(fromFd, &fd, limits, info, mesh);
}

MeshWireVerdict decodeMeshWire(const std::string& bytes, const MeshWireLimits& limits, MeshWireInfo* info,
                               TriMesh* mesh) {
    Bytes from = {&bytes, 0};
    const MeshWireVerdict verdict = getMeshWire(fromBytes, &from, limits, info, mesh);
    // Only a string has a known end to compare with; readMeshWire leaves whatever follows the
    // answer unread.
    if (verdict == WIRE_TAKEN && from.at != bytes.size()) return emptied(mesh, WIRE_LEFT_OVER);
    return verdict;
}
