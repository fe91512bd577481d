// sender.cpp - see sender.h.
#include "render/sender.h"

#include <cmath>
#include <cstring>

#include "core/viewer_state.h"

namespace {
// The batch being collected (vertex arrays only).
Vec3 positions[SENDER_CAPACITY];
float colours[SENDER_CAPACITY][4];
GLenum batchMode = GL_TRIANGLES;
int batchCount = 0;
int coloured = 0;    // colours[] holds a colour for every vertex of the batch
int colourSent = 0;  // sendColour ran since the last draw: make `colour` current after it
float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // what the next vertices get
int colourKnown = 0;  // `colour` is GL's current colour; forgotten at the end of a
                      // pass, since the recipes set colours between passes
int mayClip = 1;    // set by sendWithin for the pass that follows
int immediate = 1;     // the block being sent goes straight to GL
long arrayVertices = 0;  // drawn from the arrays since the start, for the tests and the bench

void drawBatch() {
    if (batchCount > 0) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions);
        if (coloured) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, 0, colours);
        }
        glDrawArrays(batchMode, 0, batchCount);
        // llvmpipe bins a frame's triangles into a scene and rasterises the
        // scene on its threads only when it is full or flushed; a small mesh's
        // frame fits one scene, rasterised only at the frame's end, after all
        // the binning. Flushed after each batch, the threads rasterise it
        // while the next is binned: the same fragments in the same order
        // (a flush changes no state), and a small mesh's frame about a sixth
        // faster (docs/performance.md).
        glFlush();
        arrayVertices += batchCount;
        if (coloured) glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    // The current colour is undefined after a draw with a colour array.
    if (colourSent) {
        glColor4fv(colour);
        colourKnown = 1;
    }
    batchCount = 0;
    coloured = 0;
    colourSent = 0;
}

// Whether every point within `reach` + `reachPerDistance` x (its distance
// from the eye) of the model's vertices lies inside the clip volume of the
// current modelview and projection, with a margin for the driver's float
// arithmetic. First the box around the vertices (convex, as are the
// distance from the eye and the clip volume in homogeneous coordinates, so
// eight corners tell); a box that reaches out, as the corners of a round
// model do, then each vertex against the six planes of the clip volume.
int insideClipVolume(const Model* model, float reach, float reachPerDistance) {
    if (model->vertexCount == 0) return 1;
    double low[3], high[3];
    for (int k = 0; k < 3; k++) low[k] = high[k] = (&model->vertices[0].x)[k];
    for (int v = 1; v < model->vertexCount; v++)
        for (int k = 0; k < 3; k++) {
            const double c = (&model->vertices[v].x)[k];
            if (c < low[k]) low[k] = c;
            if (c > high[k]) high[k] = c;
        }
    float modelview[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    double clipFromObject[16];  // column-major, as GL's
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            double sum = 0.0;
            for (int k = 0; k < 4; k++) sum += (double)projection[4 * k + r] * modelview[4 * c + k];
            clipFromObject[4 * c + r] = sum;
        }
    double farthest = 0.0;
    for (int corner = 0; corner < 8; corner++) {
        const double p[3] = {corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1],
                             corner & 4 ? high[2] : low[2]};
        double eye[3];
        for (int i = 0; i < 3; i++)
            eye[i] = modelview[i] * p[0] + modelview[4 + i] * p[1] + modelview[8 + i] * p[2] + modelview[12 + i];
        farthest = std::fmax(farthest, std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]));
    }
    const double grow = (std::fabs((double)reach) + std::fabs((double)reachPerDistance) * farthest) * 1.01 + 1e-3;
    if (!(grow < 1e30)) return 0;  // NaN or infinite settings

    // The planes w + x >= 0, w - x >= 0, ... in object space, each with the
    // margin a point `grow` away needs.
    double planes[6][4], margin[6];
    for (int i = 0; i < 6; i++) {
        const int axis = i / 2;
        const double sign = i % 2 ? -1.0 : 1.0;
        double length = 0.0;
        for (int k = 0; k < 4; k++) planes[i][k] = clipFromObject[4 * k + 3] + sign * clipFromObject[4 * k + axis];
        for (int k = 0; k < 3; k++) length += planes[i][k] * planes[i][k];
        margin[i] = grow * std::sqrt(length);
    }
    auto inside = [&](double x, double y, double z) {
        const double w = clipFromObject[3] * x + clipFromObject[7] * y + clipFromObject[11] * z + clipFromObject[15];
        for (int i = 0; i < 6; i++) {
            const double value = planes[i][0] * x + planes[i][1] * y + planes[i][2] * z + planes[i][3];
            if (!(value > margin[i] + 1e-4 * std::fabs(w))) return false;
        }
        return true;
    };
    int boxInside = 1;
    for (int corner = 0; corner < 8 && boxInside; corner++)
        boxInside = inside(corner & 1 ? high[0] : low[0], corner & 2 ? high[1] : low[1], corner & 4 ? high[2] : low[2]);
    if (boxInside) return 1;
    for (int v = 0; v < model->vertexCount; v++) {
        const Vec3& p = model->vertices[v];
        if (!inside(p.x, p.y, p.z)) return 0;
    }
    return 1;
}
}  // namespace

void sendWithin(const Model* model, float reach, float reachPerDistance) {
    mayClip = viewer.fastSender ? !insideClipVolume(model, reach, reachPerDistance) : 1;
}

int sendsFromArrays(const Model* model, float reach, float reachPerDistance) {
    return viewer.fastSender && insideClipVolume(model, reach, reachPerDistance);
}

void sendBegin(GLenum mode) {
    immediate = !viewer.fastSender || mayClip;
    if (batchCount > 0 && (immediate || mode != batchMode)) drawBatch();
    if (immediate) {
        glBegin(mode);
        return;
    }
    batchMode = mode;
}

void sendVertex(const Vec3* v) {
    if (immediate) {
        glVertex3fv(&v->x);
        return;
    }
    if (batchCount == SENDER_CAPACITY) drawBatch();  // on a primitive's boundary
    positions[batchCount] = *v;
    if (coloured) std::memcpy(colours[batchCount], colour, sizeof colour);
    batchCount++;
}

void sendVertices(const Vec3* v, int count) {
    if (immediate) {
        for (int i = 0; i < count; i++) glVertex3fv(&v[i].x);
        return;
    }
    // As count calls of sendVertex: a full batch is drawn where it fills,
    // which is a primitive's boundary.
    while (count > 0) {
        if (batchCount == SENDER_CAPACITY) drawBatch();
        const int room = SENDER_CAPACITY - batchCount;
        const int n = count < room ? count : room;
        std::memcpy(&positions[batchCount], v, sizeof(Vec3) * (size_t)n);
        if (coloured)
            for (int i = 0; i < n; i++) std::memcpy(colours[batchCount + i], colour, sizeof colour);
        batchCount += n;
        v += n;
        count -= n;
    }
}

void sendColour(const float rgba[4]) {
    if (immediate) {
        glColor4fv(rgba);
        return;
    }
    if (!coloured) {
        // Nothing collected yet: the colour can be made current at once.
        if (batchCount == 0) {
            glColor4fv(rgba);
            std::memcpy(colour, rgba, sizeof colour);
            colourKnown = 1;
            return;
        }
        if (colourKnown && std::memcmp(colour, rgba, sizeof colour) == 0) return;
        // A new colour: the vertices collected so far keep the current one.
        float current[4];
        if (colourKnown)
            std::memcpy(current, colour, sizeof current);
        else
            glGetFloatv(GL_CURRENT_COLOR, current);
        for (int i = 0; i < batchCount; i++) std::memcpy(colours[i], current, sizeof current);
        coloured = 1;
    }
    std::memcpy(colour, rgba, sizeof colour);
    colourSent = 1;
}

void sendEnd() {
    if (immediate) glEnd();
}

void sendFlush() {
    drawBatch();
    colourKnown = 0;
    mayClip = 1;
    immediate = 1;
}

long verticesSentFromArrays() { return arrayVertices; }
