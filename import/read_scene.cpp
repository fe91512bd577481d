// read_scene.cpp - every mesh format assimp knows, flattened to one
// indexed triangle list.
//
// Many importers (OFF, STL, OBJ with normals or texture coordinates) give
// each face corner a vertex of its own. The viewer needs only positions, and
// --orient needs triangles that share their edges, so vertices that land on
// the same 32-bit position after the node transform are merged into one.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <unordered_map>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "import/contained_io.h"
#include "import/import_messages.h"
#include "import/tri_mesh.h"

namespace {

struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& o) const {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
};

struct PositionHash {
    size_t operator()(const PositionKey& k) const {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t b : k.bits) h = (h ^ b) * 1099511628211ull;
        return (size_t)h;
    }
};

PositionKey keyOf(const aiVector3D& p) {
    PositionKey key;
    const float xyz[3] = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};  // -0 and +0 alike
    std::memcpy(key.bits, xyz, sizeof key.bits);
    return key;
}

struct Flattener {
    const aiScene* scene;
    TriMesh* mesh;
    ReadNotes* notes;
    std::unordered_map<PositionKey, int, PositionHash> seen;
    std::vector<int> local;  // this mesh's vertex -> merged index
    int corners = 0;         // vertices the scene gave before merging
    bool badIndex = false;

    void addMesh(const aiMesh* m, const aiMatrix4x4& transform) {
        local.assign(m->mNumVertices, -1);
        bool any = false;
        for (unsigned f = 0; f < m->mNumFaces; f++) {
            const aiFace& face = m->mFaces[f];
            if (face.mNumIndices != 3) {
                notes->skipped++;
                continue;
            }
            for (int i = 0; i < 3; i++) {
                const unsigned v = face.mIndices[i];
                if (v >= m->mNumVertices) {
                    badIndex = true;
                    return;
                }
                if (local[v] < 0) local[v] = merged(transform * m->mVertices[v]);
            }
            for (int i = 0; i < 3; i++) mesh->corners.push_back(local[face.mIndices[i]]);
            any = true;
        }
        if (any) notes->meshes++;
    }

    int merged(const aiVector3D& p) {
        corners++;
        auto found = seen.emplace(keyOf(p), (int)mesh->points.size());
        if (found.second) mesh->points.push_back({p.x + 0.0, p.y + 0.0, p.z + 0.0});
        return found.first->second;
    }

    void walk(const aiNode* node, const aiMatrix4x4& parent) {
        const aiMatrix4x4 transform = parent * node->mTransformation;
        for (unsigned i = 0; i < node->mNumMeshes && !badIndex; i++) {
            const unsigned which = node->mMeshes[i];
            if (which < scene->mNumMeshes) addMesh(scene->mMeshes[which], transform);
        }
        for (unsigned i = 0; i < node->mNumChildren && !badIndex; i++) walk(node->mChildren[i], transform);
    }
};

// Every face has corners, and every corner is a vertex of its mesh.
bool facesAreSound(const aiScene* scene, std::string* why) {
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; f++) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices == 0 || !face.mIndices) {
                *why = IMPORT_FACE_WITHOUT_CORNERS;
                return false;
            }
            for (unsigned i = 0; i < face.mNumIndices; i++)
                if (face.mIndices[i] >= mesh->mNumVertices) {
                    *why = IMPORT_BAD_INDEX;
                    return false;
                }
        }
    }
    return true;
}

}  // namespace

int readSceneFile(const char* path, TriMesh* mesh, ReadNotes* notes, std::string* why, bool allowOutsideReferences) {
    Assimp::Importer importer;
    // Every file the importer opens, the mesh file and what it names, goes
    // through this (the importer owns it).
    ContainedIO* io = new ContainedIO(path, allowOutsideReferences);
    importer.SetIOHandler(io);
    // Normals, texture coordinates and colours are of no use here; dropping
    // them keeps the validation step from tripping over broken ones.
    importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS,
                                aiComponent_NORMALS | aiComponent_TANGENTS_AND_BITANGENTS |
                                    aiComponent_COLORS | aiComponent_TEXCOORDS | aiComponent_BONEWEIGHTS |
                                    aiComponent_ANIMATIONS | aiComponent_TEXTURES | aiComponent_LIGHTS |
                                    aiComponent_CAMERAS | aiComponent_MATERIALS);
    struct stat info;
    if (stat(path, &info) != 0) {
        *why = std::string(IMPORT_UNREADABLE) + std::strerror(errno);
        return 0;
    }
    if (S_ISDIR(info.st_mode)) {
        *why = IMPORT_IS_FOLDER;
        return 0;
    }
    const aiScene* scene = nullptr;
    try {
        scene = importer.ReadFile(path, 0);
        // A reference refused is the reason, whatever the format's reader
        // made of its absence.
        if (!io->refusal().empty()) {
            *why = io->refusal();
            return 0;
        }
        // A scene without meshes fails validation with a message about
        // assimp's data structures; say it plainly instead.
        if (scene && scene->mNumMeshes == 0) {
            *why = IMPORT_NO_FACES;
            return 0;
        }
        // Nor is "contains no faces" the way to say that the file is a
        // point cloud.
        bool anyFaces = false;
        for (unsigned m = 0; scene && m < scene->mNumMeshes; m++) 
            anyFaces = anyFaces || (scene->mMeshes[m] && scene->mMeshes[m]->mNumFaces > 0);
        if (scene && !anyFaces) {
            *why = IMPORT_POINT_CLOUD;
            return 0;
        }
        if (scene) scene = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
        // Faces without corners (a PLY file cut short gives them) or with
        // corners past the vertex list make the triangulation abort the whole
        // process; the validation has been seen to let the first kind pass,
        // so the faces are checked here, between the two.
        if (scene && !facesAreSound(scene, why)) return 0;
        if (scene) scene = importer.ApplyPostProcessing(aiProcess_RemoveComponent | aiProcess_Triangulate);
    } catch (const std::exception& e) {
        *why = std::string(IMPORT_NOT_READ_AS_MESH) + e.what();
        return 0;
    }
    if (!scene) {
        *why = std::string(IMPORT_NOT_READ_AS_MESH) + importer.GetErrorString();
        return 0;
    }
    if (!scene->mRootNode) {
        *why = IMPORT_NO_SCENE;
        return 0;
    }
    Flattener flat{scene, mesh, notes, {}, {}, 0, false};
    flat.walk(scene->mRootNode, aiMatrix4x4());
    if (flat.badIndex) {
        *why = IMPORT_BAD_INDEX;
        return 0;
    }
    notes->merged = flat.corners - mesh->vertexCount();
    if (mesh->triangleCount() == 0) {
        *why = notes->skipped ? IMPORT_POINTS_AND_LINES : IMPORT_NO_FACES;
        return 0;
    }
    return 1;
}
