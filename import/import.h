// import.h - reading any mesh file safely, and making it ready for a slot.
//
// assimp is a large library we do not control: some hostile files crash
// it, hang it or make it take all the memory there is. So it runs in a
// child process under limits, hands the triangles back through a pipe, and
// what comes back is checked before anyone believes it.
#pragma once

#include <string>

#include "import/tri_mesh.h"

// What the importer's child process may use and reach. A real 1M-triangle
// mesh takes about 320 MB and 2 s, so these refuse nothing real.
struct ImportLimits {
    int memoryMegabytes = 1024;  // address space (RLIMIT_AS)
    int cpuSeconds = 30;         // processor time (RLIMIT_CPU)
    int wallSeconds = 65;        // elapsed time, kept by this process
    // Files the mesh file names may lie outside its folder (they must be
    // regular files all the same).
    bool allowOutsideReferences = false;
};

// The largest mesh taken from the importer at all; decimation holds a
// few hundred bytes a triangle.
constexpr long MAX_IMPORT_TRIANGLES = 4000000;
constexpr long MAX_IMPORT_VERTICES = 4000000;

// Whether the memory limit is in force in this build (not under
// AddressSanitizer, whose shadow memory needs terabytes of address space).
bool importMemoryLimited();

// Runs `work` in a child process under `limits`. The child writes its
// answer to the file descriptor it is given and ends; the parent gets the
// bytes in `answer`. Returns 1 when the child ended normally (status 0), else 0 with
// the reason in `why` ("the importer crashed on it (Segmentation fault)",
// "... more than 1536 MB of memory", "... more than 30 s", ...).
int runGuarded(const ImportLimits& limits, void (*work)(int fd, void* context), void* context,
               std::string* answer, size_t maxAnswer, std::string* why);

// Any format assimp reads, through the guard; refuses what is not a
// regular file, what declares more than its size can hold (declared_counts),
// and whatever comes back that does not hold together.
int readSceneGuarded(const char* path, const ImportLimits& limits, TriMesh* mesh, ReadNotes* notes,
                     std::string* why);

// The child's answer: what readSceneFile gave, written to `fd` in the one
// encoding of import/mesh_wire.h, which decodeSceneAnswer takes apart
// within the import's limits. The decoding believes nothing: a header
// that is not ours, counts beyond the import's, corners that are not whole
// triangles, an index outside the vertices or bytes missing or left over
// are refused with a reason (0), and `mesh` is left empty.
void writeSceneAnswer(int fd, int ok, const TriMesh& mesh, const ReadNotes& notes, const std::string& why);
int decodeSceneAnswer(const std::string& answer, TriMesh* mesh, ReadNotes* notes, std::string* why);
// The most bytes an answer may take.
size_t maxSceneAnswer();

// The file as its format declares it, checked before the importer sees it:
// PLY element counts and list lengths against the bytes present, OFF counts
// and indices, Collada index lists without negative numbers. Returns 0 with
// a reason when the file promises what it does not hold. It reads at most
// 256 MB and walks at most 16M rows or lines of the file, and passes a file
// that takes more (the importer's limits then decide).
int checkDeclaredCounts(const char* path, std::string* why);

// --- making a mesh ready for a slot ---------------------------------------

// WINDING_OUTWARD turns closed parts outward (--orient); WINDING_OUTWARD_ALL
// also open parts that face inward (a mesh file's default).
enum WindingChoice { WINDING_OUTWARD, WINDING_OUTWARD_ALL, WINDING_KEEP, WINDING_FLIP };

struct PrepareOptions {
    int slot = -1;        // size for this slot (its load scale undone); -1: no slot
    double size = 0;      // largest extent after the slot's scale; 0: 300 with a slot, else unsized
    int up = -1;          // the file's up axis (parseAxis); -1: not turned
    int front = -1;       // the file's front; -1 with `up` given: side-on
    // With neither `up` nor `front`: the file whose axes chooseAxes chooses
    // (its name tells the format); nullptr: not turned.
    const char* chooseFor = nullptr;
    WindingChoice winding = WINDING_KEEP;
    bool decimate = false;  // simplify a mesh above a slot's capacity, else refuse it
    // The simplification runs in the caller's process, bounded by twice the
    // importer's processor and elapsed time and by its memory (estimated
    // from the counts, before it starts).
    ImportLimits limits;
    // Called now and then while decimating, with the share done (0..100).
    void (*progress)(int percent, void* context) = nullptr;
    void* progressContext = nullptr;
};

struct PrepareReport {
    int up = -1, front = -1;  // the turn made (-1: none)
    bool sideOn = false;      // front chosen from the extents
    std::string rule;         // what chose the axes (chooseAxes), else empty
    int fromVertices = 0, fromTriangles = 0;  // before decimation (0: none)
    bool flipped = false, oriented = false;
    OrientReport orient;
    bool scaled = false;
    double factor = 1;
};

// The options every front end opens a mesh file with for the viewer's slot,
// from its --up, --front (parseAxis, -1: not given) and --keep-winding: with
// neither axis chooseAxes decides from `path`; a front alone keeps y up (z
// when the front lies along y); parts are wound outward unless kept; a
// finlines model file (`modelFile`) is in the viewer's axes and winding
// already. Simplified to fit the slot.
PrepareOptions meshFileOptions(const char* path, int up, int front, bool keepWinding, bool modelFile);

// Checks, decimates, turns, winds and sizes `mesh` as asked, in that order,
// so that the extent sized is the extent written. Returns 0 with a reason.
int prepareMesh(TriMesh* mesh, const PrepareOptions& options, PrepareReport* report, std::string* why);

// The front that shows a mesh side-on to the default view when `up` is
// turned to up: the axis across which it is thinnest.
int sideOnFront(const TriMesh& mesh, int up);

// The axes of a mesh file when the command line gives none: `up` and
// `front` for turnUpright, and the rule that chose them, one line for the
// console (empty for assimp's y-up convention, which needs no saying).
struct AxesChoice {
    int up = -1, front = -1;
    bool sideOn = false;  // the front from the extents (sideOnFront)
    std::string rule;
};
AxesChoice chooseAxes(const TriMesh& mesh, const char* path);

// How well the mesh rests with axis `up` (0..5) up: 0 when the centre of
// its surface is not over its base, else the share of the footprint the
// base covers times how far it can lean before it tips (the tangent of
// that angle, at most 1): 0..1.
double restingScore(const TriMesh& mesh, int up);

// How far the mesh is from its mirror image across the plane through the
// middle of its box with normal `axis` (0..2: x, y, z): the mean distance
// from a mirrored vertex to the nearest vertex, in hundredths of the box's
// diagonal, at most 1 (0: a perfect mirror).
double mirrorMismatch(const TriMesh& mesh, int axis);

// The slot's largest extent when it is filled as the bundled models are.
constexpr double SLOT_EXTENT = 300.0;

// Fills slot `slot` of the model store with `mesh`, exactly as the viewer's
// reader fills it from a model file that holds the mesh's 32-bit
// positions. The mesh must fit the slot.
void fillSlot(const TriMesh& mesh, int slot);
