// model_store.h - the four model slots and the model file reader.
//
// The store is static and of fixed capacity: nothing is allocated while the
// program runs. Normals and centroids are computed when a slot is filled
// (and after a perturbation), never per frame.
#pragma once

#include <cstdio>

#include "core/vecmath.h"

constexpr int MAX_MODEL_VERTICES = 70000;    // per slot
constexpr int MAX_MODEL_TRIANGLES = 140000;  // per slot
constexpr int MODEL_SLOT_COUNT = 4;

// --- The model slots, in the order the viewer loads them at start-up ------
struct ModelSlot {
    const char* file;   // in the working folder (or the bundled data folder)
    int slot;           // index in models[]
    float loadScale;    // the reader multiplies every coordinate by it
    int menuValue;      // the menu entry that shows it
    const char* name;   // mesh2dat's --slot name
    const char* label;  // the menu label
    bool endsCharcoal;  // choosing it from the menu turns charcoal off
};

constexpr ModelSlot MODEL_SLOTS[MODEL_SLOT_COUNT] = {
    {"face.dat", 3, 1.0f, 15, "face", "Model - Face", false},
    {"venus.dat", 0, 36.0f, 16, "venus", "Model - Venus", false},
    {"lrover.dat", 1, 300.0f, 17, "jeep", "Model - Jeep", true},
    {"sparks.dat", 2, 300.0f, 18, "bunny", "Model - Bunny", true},
};

// The slot a mesh file given to a program is shown in: the bunny's, so that
// it starts in the bunny's view and scale.
constexpr int MESH_SLOT = 2;

// The row of slot `slot`, or nullptr.
const ModelSlot* modelSlot(int slot);

struct ModelTriangle {
    int vertexA, vertexB, vertexC;  // indices in file order
    Vec3 normal;    // normalise((P1 - P0) x (P2 - P1)); zero when degenerate
    Vec3 centroid;  // (P2 + (P0 + P1)) * 0.33333334
};

struct Model {
    int vertexCount;
    Vec3 vertices[MAX_MODEL_VERTICES];  // handed to glVertex3fv as they are
    int triangleCount;
    ModelTriangle triangles[MAX_MODEL_TRIANGLES];
};

extern Model models[MODEL_SLOT_COUNT];  // indexed by ModelSlot::slot

// The load scale of a slot (1 for a number that is no slot).
float slotScale(int slot);

// Normal and centroid of triangle t from the slot's current positions.
void updateTriangleGeometry(Model* model, int t);

// The viewer's loader: prints "<path> \t: Vertices : N \t| Triangles : M \n";
// a file that cannot be opened or breaks the format ends the process with
// status -1 after one line saying why.
void loadModel(const char* path, int slot);

// The same reader without ending the process. Returns 1 when the file was
// read into the slot, 0 when it was refused; then `why` holds the one-line
// reason (without a line end) and the slot is left empty. With report 1 it
// prints what loadModel prints, the reason included.
int readModel(const char* path, int slot, int report, char* why, int whySize);
// The same reader into `model`, a buffer of the caller's (not a slot), each
// coordinate times `scale`. A coordinate a line lacks keeps the value the
// buffer held.
int readModelInto(const char* path, Model* model, float scale, int report, char* why, int whySize);

// Opens `path` for reading if it is a regular file (a symbolic link is
// followed); nullptr for a folder, a FIFO or a device (never opened in a
// way that blocks) and for a file that cannot be opened.
FILE* openRegularFile(const char* path);
