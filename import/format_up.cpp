// format_up.cpp - the up axis each format gives its files, as assimp hands
// them back (choose_axes.h).
#include <cctype>
#include <cstring>
#include <string>

#include "import/choose_axes.h"

namespace {

struct FormatRow {
    const char* extension;
    Axis up;
    bool byHabit;  // a habit of the tools that write it, not a rule of the format
    const char* name;
};
// y-up by the habit of the tools that write them: OBJ (Blender, Sweet Home
// 3D, most game tools), AC3D, LightWave, DirectX, Irrlicht; 3DS and MD2 are
// written z-up by 3ds Max and Quake's tools, and assimp turns them y-up. By
// their own definition: glTF, X3D and VRML; Collada and FBX say their axes
// and assimp turns them to y-up. A rule of the format is never overruled
// (a truck whose wheels barely touch still stands on them), a habit is. STL, 3MF and AMF are z-up by the habit of
// the CAD tools and printers that write them. OFF and PLY (scanners, CGAL,
// mesh libraries) have no habit: their up comes from the geometry alone.
const FormatRow FORMATS[] = {
    {"obj", Axis::Y, true, "OBJ files"},        {"3ds", Axis::Y, true, "3DS files"},       {"md2", Axis::Y, true, "MD2 files"},
    {"ac", Axis::Y, true, "AC3D files"},        {"ac3d", Axis::Y, true, "AC3D files"},     {"lwo", Axis::Y, true, "LightWave files"},
    {"x", Axis::Y, true, "DirectX files"},      {"irrmesh", Axis::Y, true, "Irrlicht files"},
    {"gltf", Axis::Y, false, "glTF files"},     {"glb", Axis::Y, false, "glTF files"},     {"x3d", Axis::Y, false, "X3D files"},
    {"x3dv", Axis::Y, false, "X3D files"},      {"wrl", Axis::Y, false, "VRML files"},     {"dae", Axis::Y, false, "Collada files"},
    {"fbx", Axis::Y, false, "FBX files"},
    {"stl", Axis::Z, true, "STL files"},        {"3mf", Axis::Z, true, "3MF files"},       {"amf", Axis::Z, true, "AMF files"},
};

std::string lowerExtension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::strrchr(path, '/');
    if (!dot || (slash && dot < slash)) return "";
    std::string e = dot + 1;
    for (char& ch : e) ch = (char)std::tolower((unsigned char)ch);
    return e;
}

}  // namespace

FormatUp formatUp(const char* path) {
    // A mesh no file gave (the Python module's arrays) holds what a mesh
    // file holds as assimp hands it back, y up.
    if (!*path) return {Axis::Y, true, "meshes given as arrays"};
    const std::string extension = lowerExtension(path);
    for (const FormatRow& r : FORMATS)
        if (extension == r.extension) return {r.up, r.byHabit, r.name};
    return {};
}
