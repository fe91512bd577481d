// hostile_support.h - running the tools as a user would, on files made to
// break them, and the meshes those runs draw.
#pragma once

#include <string>
#include <vector>

#include "mesh/model_store.h"
#include "tests/hostile/corpus_cases.h"
#include "tests/support/fixture_meshes.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_folder.h"

// The converter, where the test program was given its path (MESH2DAT; the
// build has no mesh2dat without assimp). A test that needs it starts with
// NEED_CONVERTER().
#ifdef MESH2DAT
constexpr const char* CONVERTER = MESH2DAT;
#else
constexpr const char* CONVERTER = nullptr;
#endif

#define NEED_CONVERTER() \
    if (!CONVERTER) GTEST_SKIP() << "mesh2dat is not built here (it needs assimp, libassimp-dev)"

// Makes the file of `c` at `path`. Returns false when it cannot be made
// here (a device node without root), with the reason in *why.
bool makeHostileFile(const MadeCase& c, const std::string& path, std::string* why);

// The one-triangle model, the smallest file every slot accepts.
extern const char* const ONE_TRIANGLE;

// A glTF file whose one triangle (0 0 0, 1 0 0, 0 1 0) lies in the buffer
// file `uri`, and the 36 bytes of that buffer.
std::string gltfOneTriangle(const std::string& uri);
extern const std::string ONE_TRIANGLE_BUFFER;

// The four files the viewer loads, in its load order, with their slots.
using ModelFile = ModelSlot;
extern const ModelFile (&MODEL_FILES)[MODEL_SLOT_COUNT];  // face 3, venus 0, lrover 1, sparks 2

// Fills `folder` with the four model files, each ONE_TRIANGLE, except
// `replaced` (a file name), which the caller writes itself.
void writeOneTriangleModels(const std::string& folder, const char* replaced = nullptr);

// A jeep-like mesh in the units of lrover.dat (about -0.5 to 0.5, which the
// x300 slot scale turns into viewer units): a body, a cabin and four wheels,
// closed and with sharp edges, about 1500 triangles.
FixtureMesh makeJeepLike();
// A lumpy closed blob in the units of sparks.dat, to stand in for the bunny.
FixtureMesh makeBlob();
// Four models, one per slot in the file's units, written as face.dat,
// venus.dat, lrover.dat and sparks.dat: two crossing spheres (intersections),
// a fold-rich cube and sphere pair, the jeep-like mesh and the blob.
void writeStandInModels(const std::string& folder);
