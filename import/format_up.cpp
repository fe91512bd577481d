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
    Axis other;    // FormatUp::other
};
// y-up by the habit of the tools that write them: OBJ (Blender, Sweet Home
// 3D, most game tools), AC3D, LightWave, DirectX, Irrlicht; 3DS and MD2 are
// written z-up by 3ds Max and Quake's tools, and assimp turns them y-up. By
// their own definition: glTF, X3D and VRML; Collada and FBX say their axes
// and assimp turns them to y-up. A rule of the format is never overruled
// (a truck whose wheels barely touch still stands on them), a habit is.
// STL, 3MF and AMF are z-up by the habit of the CAD tools and printers that
// write them. OFF and PLY (scanners, CGAL, mesh libraries) have no habit:
// their up comes from the geometry alone.
const FormatRow FORMATS[] = {
    {"obj", Axis::Y, true, "OBJ files", Axis::Z},
    {"3ds", Axis::Y, true, "3DS files", Axis::MINUS_Z},
    {"md2", Axis::Y, true, "MD2 files", Axis::MINUS_Z},
    {"ac", Axis::Y, true, "AC3D files", Axis::Z},
    {"ac3d", Axis::Y, true, "AC3D files", Axis::Z},
    {"lwo", Axis::Y, true, "LightWave files", Axis::Z},
    {"x", Axis::Y, true, "DirectX files", Axis::Z},
    {"irrmesh", Axis::Y, true, "Irrlicht files", Axis::Z},
    {"gltf", Axis::Y, false, "glTF files", Axis::NONE},
    {"glb", Axis::Y, false, "glTF files", Axis::NONE},
    {"x3d", Axis::Y, false, "X3D files", Axis::NONE},
    {"x3dv", Axis::Y, false, "X3D files", Axis::NONE},
    {"wrl", Axis::Y, false, "VRML files", Axis::NONE},
    {"dae", Axis::Y, false, "Collada files", Axis::NONE},
    {"fbx", Axis::Y, false, "FBX files", Axis::NONE},
    {"stl", Axis::Z, true, "STL files", Axis::Y},
    {"3mf", Axis::Z, true, "3MF files", Axis::Y},
    {"amf", Axis::Z, true, "AMF files", Axis::Y},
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
    if (!*path) return {Axis::Y, true, "meshes given as arrays", Axis::Z};
    const std::string extension = lowerExtension(path);
    for (const FormatRow& r : FORMATS)
        if (extension == r.extension) return {r.up, r.byHabit, r.name, r.other};
    return {};
}
