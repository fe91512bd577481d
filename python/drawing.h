// drawing.h - the module's meshes and pictures, without Python: a mesh made
// ready for the bunny's slot as finlines-shot's --model makes it, and the
// final picture drawn as finlines-shot draws it.
//
// One offscreen context per process, made on the first picture (and made
// again in a process forked from one that had it). Pictures are drawn one
// at a time: a call from a second thread waits for the first to end.
#pragma once

#include <string>

#include "core/viewer_state.h"
#include "import/import.h"
#include "picture/picture_options.h"
#include "picture/png_image.h"

// How the file's coordinates became the slot's: slot = scale * turn(p -
// centre), with turn the signed permutation of import/turn.cpp (up to +z,
// front to -x; none: not turned) and scale the sizing times the slot's load
// scale. The centre is the middle of the box of the file's used vertices,
// which a mesh simplified to fit the slot keeps only nearly.
struct SlotPlacement {
    MeshAxes axes;          // the turn made, chosen or given (none: not turned)
    bool chosen = false;    // the axes chosen from the mesh, not given
    Point centre = {0, 0, 0};
    double scale = 1;
};

struct SlotMesh {
    TriMesh file;   // as given: the file's (or the arrays') coordinates
    TriMesh ready;  // turned, wound, reduced and sized, as the slot takes it
    SlotPlacement placement;
    long id = 0;    // which mesh the slot holds
};

// Makes `mesh->ready` from `mesh->file` as openMeshFile makes it from the
// file at `path` ("" for arrays; a .dat file is in the viewer's axes
// already, and a format has a say in the axes chosen). Returns false with a
// reason.
bool prepareSlotMesh(SlotMesh* mesh, const std::string& path, const MeshFileOptions& options, std::string* why);

// The picture: finlines-shot --model MESH --size WxH --menu MODE, then
// --set for each setting (the view first), with the figure options, drawn
// by drawStartupPicture (picture/startup_picture.h).
// The display mode a picture is drawn in unless another is asked for: the
// viewer's own at start-up.
const int DEFAULT_PICTURE_MODE = ViewerState{}.displayMode;

struct PictureRequest {
    int mode = DEFAULT_PICTURE_MODE;
    PictureOptions options;
    // The driver's report (finlines-shot --verbose) on standard output,
    // once a process; the module is quiet otherwise.
    bool verbose = false;
};

// The drawn picture, at `supersample` times the size, RGBA with the kind
// tags when `tagged` (for transparency and SVG). Returns false with a reason.
bool drawPicture(const SlotMesh& mesh, const PictureRequest& request, bool tagged, RgbImage* drawn,
                 std::string* why);

// The request's camera, as drawPicture draws it (pictureMatrices,
// picture/startup_picture.h), with the other pictures' lock held.
void drawingMatrices(const PictureRequest& request, double view[16], double projection[16]);

// The largest drawing area (width and height) the driver draws; false with
// a reason when there is no offscreen OpenGL.
bool drawingLimit(int* width, int* height, std::string* why);

// True while a picture is being drawn (for the tests of the serialising).
bool drawingBusy();

struct DrawingCounts {
    int mostAtOnce;      // pictures drawn at the same time, at most
    int waited;          // calls that found another picture being drawn
    double frameSeconds;  // the last frame alone (display())
    int displaysStarted;  // times this process started the driver's display
};
DrawingCounts drawingCounts();

// The handlers of pthread_atfork: no context survives a fork.
void drawingBeforeFork();
void drawingAfterForkInParent();
void drawingAfterForkInChild();
