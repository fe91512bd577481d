// mesh_turns.h - the axes a mesh is shown with, and the quarter turns of the
// keys F2 and F3 (a MESH named on the command line only).
//
// Axes are mesh/axis.h's, in the order of their codes: x, -x, y, -y, z,
// -z. A mesh shown with up U and front F has U turned to the
// screen's up and F towards the viewer (import/turn.cpp), so U x F is on the
// screen's right.
//   F2  up to the next of the six directions, in that order (x, -x, y, -y,
//       z, -z, x, ...). The front stays where it is when it is at right
//       angles to the new up; when the new up is the front or its opposite,
//       the mesh tips a quarter turn about the screen's horizontal instead
//       (up F: the front becomes the old down; up -F: the old up).
//   F3  a quarter turn about the up axis, the way a left drag to the right
//       turns the view: the side on the screen's left comes to the front,
//       the front goes to the right (F becomes F x U).
// Every step is a rotation (no mirror), so the mesh keeps its winding, and
// the mesh after any steps is the one `--up U --front F` shows.
#pragma once

#include "mesh/axis.h"
#include "mesh/model_store.h"

// The axes a mesh is shown with now: both given, at right angles.
using TurnedAxes = MeshAxes;

// UNTURNED_AXES (mesh/axis.h) by name, as the options write them.
constexpr const char* UNTURNED_UP = "z";
constexpr const char* UNTURNED_FRONT = "-x";

TurnedAxes axesAfterF2(TurnedAxes axes);
TurnedAxes axesAfterF3(TurnedAxes axes);

// Turns a slot filled for the axes `from` into the slot filled for `to`:
// the coordinates change places and signs (exactly, nothing is rounded),
// and every triangle's normal and centroid are computed again from them.
// What the slot holds besides the turn (a perturbation) turns with it.
void turnSlot(Model* model, TurnedAxes from, TurnedAxes to);

// --- the opened MESH's turns, composed (app/open_mesh.cpp) ---
// There are only 24 orientations, so a run of turns with no frame between
// them (a replay's) needs one pass over the slot, not one a turn:
// composeMeshTurn takes F2 (`upKey`) or F3 as turnMeshArgument does (the
// axes change and are printed) but leaves the slot's coordinates; the next
// turnMeshArgument turns the slot once, to the axes of every turn since.
// Nothing but turns may come between them.
void composeMeshTurn(bool upKey);
