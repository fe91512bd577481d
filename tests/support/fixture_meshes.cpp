// fixture_meshes.cpp - see fixture_meshes.h.
#include "tests/support/fixture_meshes.h"

#include <cmath>
#include <cstdio>

void FixtureMesh::add(Vec3 a, Vec3 b, Vec3 c) {
    const int base = (int)vertices.size();
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.push_back(base);
    indices.push_back(base + 1);
    indices.push_back(base + 2);
}

void putInSlot(const FixtureMesh& mesh, int slot) {
    Model* m = &models[slot];
    m->vertexCount = (int)mesh.vertices.size();
    for (int i = 0; i < m->vertexCount; i++) m->vertices[i] = mesh.vertices[i];
    m->triangleCount = (int)mesh.indices.size() / 3;
    for (int t = 0; t < m->triangleCount; t++) {
        m->triangles[t].vertexA = mesh.indices[3 * t];
        m->triangles[t].vertexB = mesh.indices[3 * t + 1];
        m->triangles[t].vertexC = mesh.indices[3 * t + 2];
        updateTriangleGeometry(m, t);
    }
}

void writeModelFile(const FixtureMesh& mesh, const char* path) {
    FILE* f = std::fopen(path, "w");
    std::fprintf(f, "%d\n", (int)mesh.vertices.size());
    for (const Vec3& v : mesh.vertices) std::fprintf(f, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
    std::fprintf(f, "%d\n", (int)mesh.indices.size() / 3);
    for (size_t i = 0; i < mesh.indices.size(); i += 3)
        std::fprintf(f, "%d %d %d\n", mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]);
    std::fclose(f);
}

FixtureMesh makeSphere(float radius, int slices, int stacks) {
    FixtureMesh mesh;
    for (int i = 0; i <= stacks; i++) {
        const double theta = M_PI * i / stacks;
        for (int j = 0; j < slices; j++) {
            const double phi = 2 * M_PI * j / slices;
            mesh.vertices.push_back({(float)(radius * std::sin(theta) * std::cos(phi)),
                                     (float)(radius * std::sin(theta) * std::sin(phi)),
                                     (float)(radius * std::cos(theta))});
        }
    }
    for (int i = 0; i < stacks; i++)
        for (int j = 0; j < slices; j++) {
            const int a = i * slices + j, b = i * slices + (j + 1) % slices;
            const int c = (i + 1) * slices + j, d = (i + 1) * slices + (j + 1) % slices;
            if (i > 0) mesh.indices.insert(mesh.indices.end(), {a, c, b});
            if (i < stacks - 1) mesh.indices.insert(mesh.indices.end(), {b, c, d});
        }
    return mesh;
}

FixtureMesh makeCube(float h) {
    FixtureMesh mesh;
    mesh.vertices = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                     {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    mesh.indices = {0, 2, 1, 0, 3, 2,   // z = -h
                    4, 5, 6, 4, 6, 7,   // z = +h
                    0, 1, 5, 0, 5, 4,   // y = -h
                    3, 7, 6, 3, 6, 2,   // y = +h
                    0, 4, 7, 0, 7, 3,   // x = -h
                    1, 2, 6, 1, 6, 5};  // x = +h
    return mesh;
}

void addGrid(FixtureMesh* mesh, Vec3 origin, Vec3 s, Vec3 t, int n) {
    const int base = (int)mesh->vertices.size();
    for (int i = 0; i <= n; i++)
        for (int j = 0; j <= n; j++) {
            const float a = (float)i / n, b = (float)j / n;
            mesh->vertices.push_back({origin.x + a * s.x + b * t.x, origin.y + a * s.y + b * t.y,
                                      origin.z + a * s.z + b * t.z});
        }
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            const int p = base + i * (n + 1) + j, q = p + (n + 1);
            mesh->indices.insert(mesh->indices.end(), {p, q, q + 1, p, q + 1, p + 1});
        }
}

FixtureMesh makeSheet(float size, int n) {
    // s along -y, t along +z: (s x t) points to -x, towards the default eye.
    FixtureMesh mesh;
    addGrid(&mesh, {0, size / 2, -size / 2}, {0, -size, 0}, {0, 0, size}, n);
    return mesh;
}

FixtureMesh makeFold(float angleDegrees, bool convex, float width, float height, int n) {
    // Each strip is tilted by half the angle out of the plane x = 0, about
    // the z axis; a convex fold's strips fall back (towards +x) away from
    // the fold line, a concave one's come forward.
    const double half = angleDegrees * M_PI / 360.0;
    const float back = (float)(width * std::sin(half)) * (convex ? 1.0f : -1.0f);
    const float across = (float)(width * std::cos(half));
    FixtureMesh mesh;
    const Vec3 up = {0, 0, height};
    // Right strip (screen right is -y... the default view): from the fold
    // towards -y, and the left strip towards +y, both facing -x.
    addGrid(&mesh, {0, 0, -height / 2}, {back, -across, 0}, up, n);
    addGrid(&mesh, {back, across, -height / 2}, {-back, -across, 0}, up, n);
    return mesh;
}
