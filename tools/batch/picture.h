// picture.h - one job's picture: drawn from the viewer's start-up state by
// drawStartupPicture (picture/startup_picture.h) in the worker's offscreen
// context, written to a partial file and renamed.
#pragma once

#include <string>
#include <vector>

#include "mesh/model_store.h"
#include "picture/png_image.h"
#include "tools/batch/jobs.h"

// The model slot job meshes are loaded into: the bunny's, as the viewer
// shows a mesh it is given.
constexpr int JOB_SLOT = MESH_SLOT;

// The hidden name beside `output` that process `pid` writes it to before
// it is renamed into place (".NAME.PID.part"): each worker's own, so that
// two processes never write or remove each other's.
std::string partialName(const std::string& output, long pid);

// Removes the partial files of these outputs that processes of an earlier
// batch left when they were killed outright (those of processes still
// running are another batch's, and stay).
void removeStalePartials(const std::vector<std::string>& outputs);

// True when `output` is a regular file holding a PNG of the job's size that
// decodes to its end (a picture cut short is not complete).
bool pictureComplete(const Job& job);

// PNG files compressed as finlines-shot writes them (the same bytes, about
// five times the encoding time) instead of libpng's fast setting (the same
// pixels, files about twice the size). Set before the workers start.
void setSmallPng(bool small);

// Immediate mode and a fresh context per picture, as the batch drew before
// its vertex-array sender and kept context (the same pixels; for
// measurements). Set before the workers start.
void setImmediateSender(bool immediate);

// Checks that this process can get an offscreen context (and loads the
// driver). Returns false with a reason.
bool startDrawing(std::string* why);

// Draws the job from the viewer's start-up state (its mesh already in
// JOB_SLOT) and writes it. `frameSeconds` gets the time of the frame
// alone. Returns false with a reason.
bool drawJobPicture(const Job& job, double* frameSeconds, std::string* why);

// drawJobPicture in two steps: the picture drawn and read back, then its
// files written. The second touches no GL state and no model, so it may
// run on another thread while the next picture draws.
bool drawJobImage(const Job& job, RgbImage* drawn, double* frameSeconds, std::string* why);
bool writeJobFiles(const Job& job, const RgbImage& drawn, std::string* why);

// Whether the pictures are drawn with --immediate (setImmediateSender).
bool immediateSenderSet();
