// hostile_support.cpp - see hostile_support.h.
#include "tests/hostile/hostile_support.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

bool makeHostileFile(const MadeCase& c, const std::string& path, std::string* why) {
    switch (c.kind) {
        case MADE_SPARSE: {
            // Written at their offsets, the bytes between are a hole.
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const size_t head = std::strlen(c.head), tail = std::strlen(c.tail);
            // ftruncate sets the length to c.size and the tail is then written from that offset,
            // so the finished file is c.size plus the tail long. A size below the head's length
            // would cut the head.
            const bool ok = fd >= 0 && write(fd, c.head, head) == (ssize_t)head &&
                            ftruncate(fd, (off_t)c.size) == 0 &&
                            pwrite(fd, c.tail, tail, (off_t)c.size) == (ssize_t)tail;
            if (fd >= 0) close(fd);
            if (!ok) *why = std::string("cannot make a sparse file: ") + std::strerror(errno);
            return ok;
        }
        case MADE_FIFO:
            if (mkfifo(path.c_str(), 0644) == 0) return true;
            *why = std::string("mkfifo: ") + std::strerror(errno);
            return false;
        case MADE_LINK: {
            std::string target = c.target;
            // Only the word "fifo" is special: it makes a pipe beside the link and points to that.
            // Other targets are used as given and need not exist, because symlink does not check
            // them.
            if (target == "fifo") {
                target = path + ".fifo";
                if (mkfifo(target.c_str(), 0644) != 0) {
                    *why = std::string("mkfifo: ") + std::strerror(errno);
                    return false;
                }
            }
            if (symlink(target.c_str(), path.c_str()) == 0) return true;
            *why = std::string("symlink: ") + std::strerror(errno);
            return false;
        }
        case MADE_ZERO_NODE:
            // On Linux, device 1,5 is the zero device, whose reads never reach an end of file.
            if (mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) return true;
            *why = std::string("mknod (needs root): ") + std::strerror(errno);
            return false;
    }
    return false;
}

const char* const ONE_TRIANGLE = "3\n0.0 0.0 0.0\n1.0 0.0 0.0\n0.0 1.0 0.0\n1\n0 1 2\n";

const ModelFile (&MODEL_FILES)[MODEL_SLOT_COUNT] = MODEL_SLOTS;

// A null `replaced` writes every slot's file; otherwise the named file is left untouched.
void writeOneTriangleModels(const std::string& folder, const char* replaced) {
    for (const ModelFile& m : MODEL_FILES)
        if (!replaced || std::strcmp(replaced, m.file) != 0) writeBytes(folder + "/" + m.file, ONE_TRIANGLE);
}

namespace {

// Appends `part` moved by `offset` and scaled by `scale`, keeping its faces.
void append(FixtureMesh* mesh, const FixtureMesh& part, Vec3 offset, Vec3 scale) {
    // Taken before the vertices are added: after 8 existing vertices, a face 0 1 2 becomes 8 9 10.
    // `part` must not be *mesh itself, since growing the vector would break the loop over it.
    const int base = (int)mesh->vertices.size();
    for (const Vec3& v : part.vertices)
        mesh->vertices.push_back({v.x * scale.x + offset.x, v.y * scale.y + offset.y, v.z * scale.z + offset.z});
    for (int i : part.indices) mesh->indices.push_back(base + i);
}

// A closed cylinder along y of radius 1 and half-length 1, outward faces.
FixtureMesh makeWheel(int sides) {
    FixtureMesh mesh;
    for (int side = 0; side < 2; side++)
        for (int i = 0; i < sides; i++) {
            const double a = 2 * M_PI * i / sides;
            mesh.vertices.push_back({(float)std::cos(a), side ? 1.0f : -1.0f, (float)std::sin(a)});
        }
    mesh.vertices.push_back({0, -1, 0});
    mesh.vertices.push_back({0, 1, 0});
    // The rings take indices 0 to 2 * sides - 1, so with 48 sides the cap centres are 96 and 97.
    const int low = 2 * sides, high = low + 1;
    for (int i = 0; i < sides; i++) {
        // Wraps the last side to the first vertex, 47 to 0, which closes the ring.
        const int j = (i + 1) % sides;
        mesh.indices.insert(mesh.indices.end(), {i, j, sides + j, i, sides + j, sides + i});
        mesh.indices.insert(mesh.indices.end(), {low, j, i, high, sides + i, sides + j});
    }
    return mesh;
}

FixtureMesh scaled(const FixtureMesh& mesh, float factor) {
    FixtureMesh out;
    append(&out, mesh, {0, 0, 0}, {factor, factor, factor});
    return out;
}

}  // namespace

FixtureMesh makeJeepLike() {
    FixtureMesh jeep;
    const FixtureMesh box = makeCube(1.0f);
    append(&jeep, box, {0.0f, 0.0f, 0.0f}, {0.45f, 0.2f, 0.12f});     // body
    append(&jeep, box, {-0.1f, 0.0f, 0.2f}, {0.2f, 0.18f, 0.08f});    // cabin
    append(&jeep, makeSphere(1.0f, 16, 8), {0.3f, 0.0f, 0.15f}, {0.08f, 0.08f, 0.08f});  // spare
    const FixtureMesh wheel = makeWheel(48);
    for (float x : {-0.3f, 0.3f})
        for (float y : {-0.22f, 0.22f}) append(&jeep, wheel, {x, y, -0.1f}, {0.11f, 0.05f, 0.11f});
    return jeep;
}

FixtureMesh makeBlob() {
    FixtureMesh blob = makeSphere(0.3f, 48, 24);
    for (Vec3& v : blob.vertices) {
        // The factor stays between 0.75 and 1.25, so points move along their ray from the origin
        // and never cross it. It is computed from the old coordinates before any is overwritten.
        const double bump = 1.0 + 0.15 * std::sin(5.0 * v.x / 0.3) * std::cos(4.0 * v.y / 0.3) +
                            0.1 * std::sin(7.0 * v.z / 0.3);
        v = {(float)(v.x * bump), (float)(v.y * bump), (float)(v.z * bump)};
    }
    return blob;
}

void writeStandInModels(const std::string& folder) {
    // face.dat, slot 3, no scale: two spheres that cross.
    FixtureMesh face;
    const FixtureMesh sphere = makeSphere(1.0f, 32, 16);
    // With radii 90 and 70 and centres about 92 apart, the surfaces intersect.
    append(&face, sphere, {-40, 0, 0}, {90, 90, 90});
    append(&face, sphere, {50, 0, 20}, {70, 70, 70});
    writeModelFile(face, (folder + "/face.dat").c_str());
    // venus.dat, slot 0, x36: a cube with a sphere on it.
    FixtureMesh venus;
    append(&venus, makeCube(1.0f), {0, 0, -1.5f}, {2.5f, 2.5f, 1.5f});
    append(&venus, scaled(sphere, 2.0f), {0, 0, 1.5f}, {1, 1, 1});
    writeModelFile(venus, (folder + "/venus.dat").c_str());
    writeModelFile(makeJeepLike(), (folder + "/lrover.dat").c_str());
    writeModelFile(makeBlob(), (folder + "/sparks.dat").c_str());
}

std::string gltfOneTriangle(const std::string& uri) {
    // Without indices the three vertices are taken in order; 36 bytes is 3 vertices of 3 four-byte
    // floats. `uri` is inserted verbatim, so it must already be valid inside a JSON string.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"buffers":[{"uri":")" +
           uri + R"(","byteLength":36}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],)"
                 R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
                 R"("min":[0,0,0],"max":[1,1,0]}]})";
}

const std::string ONE_TRIANGLE_BUFFER = [] {
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The explicit length is needed because the floats contain zero bytes, which would end a C
    // string early.
    return std::string((const char*)xyz, sizeof xyz);
}();
