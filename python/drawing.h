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

// How the mesh's file is read and made ready.
struct MeshAxes {
    int up = -1, front = -1;   // parseAxis values; -1: the default guess
    bool keepWinding = false;  // keep the file's winding (else closed parts outward)
    bool decimate = false;     // reduce a mesh above the slot's capacity (else refuse it)
    bool modelFile = false;    // a finlines .dat file: in the viewer's axes already
    std::string path;          // the file, whose format has a say in the guess ("": arrays)
};

struct SlotMesh {
    TriMesh file;   // as given: the file's (or the arrays') coordinates
    TriMesh ready;  // turned, wound, reduced and sized, as the slot takes it
    long id = 0;    // which mesh the slot holds
};

// Makes `mesh->ready` from `mesh->file`. Returns false with a reason.
bool prepareSlotMesh(SlotMesh* mesh, const MeshAxes& axes, std::string* why);

// The picture: finlines-shot --model MESH --size WxH --menu MODE, then
// --set for each setting (the view first), with the figure options, drawn
// by drawStartupPicture (picture/startup_picture.h).
// The display mode a picture is drawn in unless another is asked for: the
// viewer's own at start-up.
const int DEFAULT_PICTURE_MODE = ViewerState{}.displayMode;

struct PictureRequest {
    int mode = DEFAULT_PICTURE_MODE;
    PictureOptions options;
};

// The drawn picture, at `supersample` times the size, RGBA with the kind
// tags when `tagged` (for transparency and SVG). Returns false with a reason.
bool drawPicture(const SlotMesh& mesh, const PictureRequest& request, bool tagged, RgbImage* drawn,
                 std::string* why);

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
