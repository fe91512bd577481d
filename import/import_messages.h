// import_messages.h - the reasons reading, preparing and opening a mesh
// file give (the program puts the file's name before them): texts, and
// printf formats where they have numbers.
#pragma once

// Reading a file through assimp (read_scene.cpp); a prefix is followed by
// the system's or the importer's own words.
constexpr const char* IMPORT_UNREADABLE = "cannot be read: ";
constexpr const char* IMPORT_FOLDER = "is a folder, not a mesh file";
constexpr const char* IMPORT_NOT_A_MESH = "cannot be read as a mesh: ";
constexpr const char* IMPORT_NO_SCENE = "holds no scene to convert";
constexpr const char* IMPORT_NO_FACES = "holds no faces";
constexpr const char* IMPORT_POINT_CLOUD = "holds only points (a point cloud), no faces to draw";
constexpr const char* IMPORT_POINTS_AND_LINES = "holds only points and lines, no faces";
constexpr const char* IMPORT_FACE_WITHOUT_CORNERS = "a face has no corners (is the file cut short?)";
constexpr const char* IMPORT_FACE_OUTSIDE = "a face refers to a vertex the file does not have";

// Preparing it for a slot (prepare.cpp).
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
