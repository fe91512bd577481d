// perturb.h - the key p: a smooth random displacement of the current model.
#pragma once

// One draw of the process-wide generator (state in viewer.randomState):
// state = state * 214013 + 2531011 mod 2^32, result bits 16..30.
// The first draw of a run is 41.
int drawRandom();

// Moves every vertex of models[viewer.currentModel] by at most 0.33 per
// coordinate and recomputes every normal and centroid of that slot.
void perturbModel();
