// startup_picture.h - one picture of a model slot drawn from the viewer's
// start-up state into memory, as finlines-shot --model MESH --size WxH
// --menu MODE --set ... draws its final frame: what finlines-batch draws
// for a job and the Python module for render() and save(). finlines-shot's
// own final frame, after whatever events it was given, is drawFinalFrame.
//
// A picture depends on its arguments alone: the process-wide state
// (ViewerState, the palette, the host's hooks) is put back to the
// start-up's, and every GL attribute the frame may change is saved before
// and restored after, so that the context is left as it was found (a
// fresh one's state, when every picture in it is drawn here). The models
// already in the store are drawn as they are.
#pragma once

#include <string>

#include "mesh/model_store.h"
#include "picture/picture_options.h"
#include "picture/png_image.h"

struct StartupPicture {
    int slot = MESH_SLOT;  // the model shown, chosen by its row's menu entry (MODEL_SLOTS)
    int mode = -1;         // the display mode's menu value (the mode table's); -1: the viewer's default
    // The size (width and height; --size or not, 640x480 by default), the
    // supersampling, the palette and the settings, the view among them
    // (rotX, rotY, panX, panY, panZ), applied in their order after the mode,
    // then the camera, when one is asked for. The drawing area has the
    // picture's size from the start, so every mode projects alike.
    const PictureOptions* options = nullptr;
    bool tagged = false;     // each pixel's kind tag in alpha: the context has an alpha channel
    bool immediate = false;  // immediate mode instead of the tools' vertex arrays (the same pixels)
};

// Why `options` cannot be a picture of the slot chosen for it, or "": a
// currentModel among the settings would show another slot (in the batch
// and the Python module an empty one, a blank picture).
std::string startupSettingsFault(const PictureOptions& options);

// Draws the picture in the current offscreen context, whose colour buffer
// has alpha exactly when `tagged`, and gives it at the supersampled size
// (RGBA with the kind tags when `tagged`). The context's buffer becomes the
// final drawing area. `frameSeconds` gets the time of the frame alone.
// Returns false with a reason when the buffer cannot take that size.
bool drawStartupPicture(const StartupPicture& picture, RgbImage* drawn, double* frameSeconds, std::string* why);

// The final frame at `supersample` times the drawing area: every width of
// the method is in object units and the aspect ratio is the same, so it
// shows the same picture with n times the pixels (the buffer resized to it
// first, as a window's drawable follows the window). Read into `drawn`,
// RGBA when `tagged`; an empty drawing area is read as one pixel. Returns
// false when the buffer cannot take that size.
bool drawFinalFrame(int supersample, bool tagged, RgbImage* drawn, double* frameSeconds);

// The camera the picture of `options` is drawn with, without drawing or a
// context: the base copy's view and the projection of near plane 1
// (render/projection.h's viewMatrix and projectionMatrix, column-major),
// for the drawing area's size. A model point p of the slot is drawn at
// window position ((x/w + 1) / 2 * width, (1 - y/w) / 2 * height) from the
// top left, (x, y, z, w) = projection * view * p. Mode 7's near plane 10
// and the recipes' depth shifts change depths only. The viewer's state is
// left as it was.
void pictureMatrices(const PictureOptions& options, double view[16], double projection[16]);
