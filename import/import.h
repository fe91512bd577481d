// import.h - reading any mesh file safely, and making it ready for a slot.
//
// assimp is a large library we do not control: some hostile files crash
// it, hang it or make it take all the memory there is. So it runs in a
// child process under limits, hands the triangles back through a pipe, and
// what comes back is checked before anyone believes it.
#pragma once

#include <string>

#include "import/tri_mesh.h"
#include "mesh/model_store.h"

// What the importer's child process may use and reach. A real 1M-triangle
// mesh takes about 320 MB and 2 s, so these refuse nothing real.
struct ImportLimits {
    int memoryMegabytes = 1024;  // address space (RLIMIT_AS) beyond mappedBefore
    // Bytes of address space the importer's process has mapped before it
    // reads (what a server forked from a big process inherited), not counted
    // against memoryMegabytes; 0 for a small program.
    long long mappedBefore = 0;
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

// --- one way to open a mesh file for a slot ------------------------------------
//
// Every program that takes a mesh (the viewer's MESH, finlines-shot
// --model, finlines-batch, mesh2dat, the Python module) opens it with
// openMeshFile and one MeshFileOptions, so that the same options give the
// same slot everywhere. The Python module reads in one process and prepares
// in another: readMeshFile and prepareMeshFile are the entry's two halves.

// WINDING_USUAL is what MeshAxes::keepWinding says: kept with it, else for
// a mesh file parts wound outward, open parts that face inward too
// (WINDING_OUTWARD_ALL), and a finlines model file kept as it is.
// WINDING_OUTWARD turns closed parts outward (--orient), also in a model file.
enum WindingChoice { WINDING_OUTWARD, WINDING_OUTWARD_ALL, WINDING_KEEP, WINDING_FLIP, WINDING_USUAL };

struct MeshFileOptions {
    // The file's up and front (none: not given). Neither: chosen from the
    // file (chooseAxes); a model file is in the viewer's axes already and
    // stays. Up alone: shown side-on, the front across its thinnest
    // horizontal extent (sideOnFront). Front alone: y up (z when the front
    // lies along y). They must be at right angles (atRightAngles).
    // --keep-winding as keepWinding.
    MeshAxes axes;
    WindingChoice winding = WINDING_USUAL;
    int slot = MESH_SLOT;   // sized for this slot (its load scale undone); -1: no slot
    double size = 0;        // largest extent after the slot's scale; 0: 300 with a slot, else unsized
    bool decimate = true;   // simplify a mesh above a slot's capacity, else refuse it
    ImportLimits limits;    // the importer's, and the simplification's (PrepareOptions)
    // Called once, before the preparation, when the mesh read holds more
    // than a slot does and has triangles; then `progress` while it is
    // simplified, with the share done (0..100).
    void (*tooLarge)(int vertices, int triangles, void* context) = nullptr;
    void (*progress)(int percent, void* context) = nullptr;
    void* progressContext = nullptr;
};

// --- the preparation's steps ------------------------------------------------------

struct PrepareOptions {
    int slot = -1;        // size for this slot (its load scale undone); -1: no slot
    double size = 0;      // largest extent after the slot's scale; 0: 300 with a slot, else unsized
    Axis up, front;       // the file's up and front; up none: not turned; front none: side-on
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
    Axis up, front;           // the turn made (none: none)
    bool sideOn = false;      // front chosen from the extents
    std::string rule;         // what chose the axes (chooseAxes), else empty
    int twins = 0;            // triangles dropped back to back on their twins
    int fromVertices = 0, fromTriangles = 0;  // before decimation (0: none)
    bool flipped = false, oriented = false;
    OrientReport orient;
    bool scaled = false;
    double factor = 1;
};

// What opening did, for the programs' summaries.
struct MeshFileReport {
    ReadNotes notes;     // what reading did (all 0 for a model file)
    PrepareReport done;  // what the preparation did
};

// The file as read: a finlines model file (".dat", isModelFileName) through
// the viewer's reader, any other format through the guarded importer under
// `limits`. Returns 0 with the one-line reason (without the path).
int readMeshFile(const char* path, const ImportLimits& limits, TriMesh* mesh, ReadNotes* notes, std::string* why);

// A mesh read from `path` ("" for one that no file gave) made ready for
// the slot as `options` say. Returns 0 with the reason.
int prepareMeshFile(const char* path, const MeshFileOptions& options, TriMesh* mesh, MeshFileReport* report,
                    std::string* why);

// Both: the file at `path` read and made ready. Returns 0 with the reason.
int openMeshFile(const char* path, const MeshFileOptions& options, TriMesh* mesh, MeshFileReport* report,
                 std::string* why);

// The preparation's steps for a mesh file's options: the rules described
// at MeshFileOptions, for the file `path`.
PrepareOptions prepareOptionsFor(const char* path, const MeshFileOptions& options);
// The same with the defaults (the viewer's slot) and up, front and
// --keep-winding, for a file that is a model file when `modelFile` says so.
PrepareOptions meshFileOptions(const char* path, Axis up, Axis front, bool keepWinding, bool modelFile);

// Checks, decimates, turns, winds and sizes `mesh` as asked, in that order,
// so that the extent sized is the extent written. Returns 0 with a reason.
int prepareMesh(TriMesh* mesh, const PrepareOptions& options, PrepareReport* report, std::string* why);

// The front that shows a mesh side-on to the default view when `up` is
// turned to up: the axis across which it is thinnest.
Axis sideOnFront(const TriMesh& mesh, Axis up);

// The axes of a mesh file when the command line gives none: `up` and
// `front` for turnUpright, and the rule that chose them, one line for the
// console (empty for assimp's y-up convention, which needs no saying).
struct AxesChoice {
    Axis up, front;
    bool sideOn = false;  // the front from the extents (sideOnFront)
    std::string rule;
};
AxesChoice chooseAxes(const TriMesh& mesh, const char* path);

// How well the mesh rests with axis `up` up: 0 when the centre of
// its surface is not over its base, else the share of the footprint the
// base covers times how far it can lean before it tips (the tangent of
// that angle, at most 1): 0..1.
double restingScore(const TriMesh& mesh, Axis up);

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
