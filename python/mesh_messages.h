// mesh_messages.h - the texts of the module's meshes (finlines.Mesh,
// finlines.load): printf formats, raised as ValueError or TypeError.
#pragma once

constexpr const char* PY_MESH_NEEDS_ARRAYS =
    "Mesh() needs vertices and triangles, or an object with .vertices and .faces (or .triangles), not %s";
constexpr const char* PY_MESH_WRONG_KIND = "%s must hold %s, not %s";
constexpr const char* PY_MESH_INTEGERS = "integers";
constexpr const char* PY_MESH_NUMBERS = "numbers";
constexpr const char* PY_MESH_WRONG_SHAPE = "%s must be an array of shape (N, 3), not %s";
constexpr const char* PY_MESH_TOO_LARGE = "%lld vertices and %lld triangles are more than finlines takes at all (%ld and %ld)";
constexpr const char* PY_MESH_NOT_NUMBERS = "the arrays cannot be read as numbers";
constexpr const char* PY_MESH_INDEX_OUTSIDE = "triangle %lld has the index %lld, outside the %lld vertices";
constexpr const char* PY_MESH_INDEX_OUTSIDE_UNSIGNED = "triangle %lld has the index %llu, outside the %lld vertices";
// An axis keyword: "up: an axis is ..." (MSG_MESH_BAD_AXIS after it).
constexpr const char* PY_MESH_BAD_AXIS = "%s: %s%s";
