// import_messages.h - the reasons the preparation and the opening of a mesh
// file give, printf formats (the program puts the file's name before them).
#pragma once

constexpr const char* IMPORT_NOT_FINITE = "vertex %d has a coordinate that is not a finite number";
constexpr const char* IMPORT_NO_TRIANGLES = "holds no triangles";
constexpr const char* IMPORT_MORE_THAN_SLOT =
    "%d vertices and %d triangles are more than a viewer slot holds (%d vertices, %d triangles); --decimate "
    "simplifies it to fit";
constexpr const char* IMPORT_NOTHING_KEPT =
    "nothing can be kept: none of its %d triangles has an area (its vertices lie at one point or on one line)";
constexpr const char* IMPORT_NOTHING_LEFT = "nothing is left to draw once it is simplified to fit a viewer slot";
constexpr const char* IMPORT_STUCK = "cannot be simplified to fit a viewer slot: stuck at %d vertices and %d triangles";
constexpr const char* IMPORT_NO_EXTENT = "has no extent to scale: all its vertices are at one point";
constexpr const char* IMPORT_TOO_LARGE = "its coordinates are too large for the model format's 32-bit numbers";
