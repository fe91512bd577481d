// convert_support.h - running mesh2dat as a user does, in a scratch folder,
// and looking at what the viewer's reader makes of its output.
#pragma once

#include <string>
#include <vector>

#include "mesh/model_store.h"
#include "tests/support/process_runner.h"
#include "tests/support/scratch_folder.h"

// Runs the converter with these arguments (no shell between).
ProcessResult runConverter(const std::vector<std::string>& args);

// A model file read into `slot` by the viewer's reader; an empty `why` on
// success.
struct Loaded {
    const Model* model = nullptr;
    std::string why;
};
Loaded readIntoSlot(const std::string& path, int slot);

struct Box {
    Vec3 low, high;
    float largest() const;
};
Box boundsOf(const Model* model);

// Triangles whose stored normal is exactly zero.
int zeroNormals(const Model* model);

// 6 x signed volume of the model, and the same for every part (triangles
// joined by shared edges): a part is closed when each of its edges carries
// two triangles running along it in opposite directions.
struct PartReport {
    int closedOutward = 0, closedInward = 0, open = 0;
};
PartReport partsOf(const Model* model);
