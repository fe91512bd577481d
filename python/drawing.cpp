// drawing.cpp - see drawing.h.
//
// Sections: the mesh for the slot, the context, the picture.
#include "python/drawing.h"

#include <GL/gl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>

#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "picture/offscreen.h"
#include "picture/state_names.h"

namespace {

constexpr int FIRST_WIDTH = 640, FIRST_HEIGHT = 480;  // the viewer's first window

// --- process-wide state, all behind `drawLock` ---------------------------------
std::mutex drawLock;
std::atomic<bool> busy{false};
pid_t contextProcess = 0;  // the process whose display is up (0: none, or ended before a fork)
int contextAlpha = -1;     // its colour buffer has alpha
int limitWidth = 0, limitHeight = 0;
long slotHolds = 0;        // the SlotMesh::id in the slot (0: none)
std::atomic<long> lastId{0};
// What the tests and the benchmark read: how many pictures were drawn at
// once at most, how many calls found another drawing and waited, and the
// time of the last frame alone.
std::atomic<int> inside{0}, mostAtOnce{0}, waited{0}, displaysStarted{0};
double lastFrameSeconds = 0;

void noSwap() {}

// The context for this process and this kind of buffer, current in this
// thread. A plain picture keeps the window's RGB buffer, as finlines-shot's
// does; the kind tags need alpha.
bool useContext(bool alpha, std::string* why) {
    if (contextProcess != getpid()) {
        if (!queryOffscreenLimit(&limitWidth, &limitHeight)) {
            *why = "no offscreen OpenGL context (EGL on Mesa's surfaceless platform)";
            return false;
        }
        contextAlpha = -1;
        contextProcess = getpid();
        displaysStarted++;
    }
    if (contextAlpha != (int)alpha) {
        if (contextAlpha >= 0) releaseOffscreenContext();
        contextAlpha = -1;
        if (!createOffscreenContext(FIRST_WIDTH, FIRST_HEIGHT, alpha)) {
            *why = "no offscreen OpenGL context (EGL on Mesa's surfaceless platform)";
            return false;
        }
        contextAlpha = alpha;
        return true;
    }
    if (!attachOffscreenContext()) {
        *why = "the offscreen OpenGL context cannot be made current";
        return false;
    }
    return true;
}

bool resize(int width, int height, std::string* why) {
    if (resizeOffscreenSurface(width, height)) return true;
    *why = "no offscreen buffer of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
}

// finlines-shot's start-up, events and final frame, from the state a fresh
// context has: every attribute is pushed before and popped after.
bool drawLocked(const SlotMesh& mesh, const PictureRequest& request, bool tagged, RgbImage* drawn,
                std::string* why) {
    const PictureOptions& o = request.options;
    const int n = o.supersample;
    if (!useContext(tagged, why)) return false;
    // The caller has checked the size against drawingLimit.
    resetViewerState();
    viewer.fastSender = 1;  // as finlines-shot draws: the window's pixels in fewer driver calls
    host.swapBuffers = noSwap;
    host.requestRedisplay = nullptr;
    applyPicturePalette(o);
    if (slotHolds != mesh.id) {
        fillSlot(mesh.ready, MESH_SLOT);
        slotHolds = mesh.id;
    }
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    initialiseGraphics();
    initialiseView();
    reshape(FIRST_WIDTH, FIRST_HEIGHT);
    bool ok = resize(o.width, o.height, why);
    if (ok) {
        reshape(o.width, o.height);
        menu(modelSlot(MESH_SLOT)->menuValue);
        menu(request.mode);
        for (const Assignment& s : o.settings) {
            char error[512];
            setStateByName(s.name.c_str(), s.value.c_str(), &viewer, error, sizeof error);
        }
        if (n > 1) {
            ok = resize(o.width * n, o.height * n, why);
            if (ok) reshape(o.width * n, o.height * n);
        }
    }
    if (ok) {
        const auto start = std::chrono::steady_clock::now();
        display();
        lastFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        drawn->width = o.width * n;
        drawn->height = o.height * n;
        drawn->channels = tagged ? 4 : 3;
        drawn->pixels = readPixelsTopDown(drawn->width, drawn->height, drawn->channels);
    }
    glPopClientAttrib();
    glPopAttrib();
    detachOffscreenContext();
    return ok;
}

}  // namespace

// --- the mesh for the slot -------------------------------------------------------

bool prepareSlotMesh(SlotMesh* mesh, const MeshAxes& axes, std::string* why) {
    PrepareOptions o = meshFileOptions(axes.path.c_str(), axes.up, axes.front, axes.keepWinding, axes.modelFile);
    o.decimate = axes.decimate;
    mesh->ready = mesh->file;
    PrepareReport done;
    if (!prepareMesh(&mesh->ready, o, &done, why)) return false;
    mesh->id = ++lastId;
    return true;
}

// --- the picture -------------------------------------------------------------------

bool drawPicture(const SlotMesh& mesh, const PictureRequest& request, bool tagged, RgbImage* drawn,
                 std::string* why) {
    std::unique_lock<std::mutex> hold(drawLock, std::try_to_lock);
    if (!hold.owns_lock()) {
        waited++;
        hold.lock();
    }
    const int now = ++inside;
    if (now > mostAtOnce) mostAtOnce = now;
    busy = true;
    const bool ok = drawLocked(mesh, request, tagged, drawn, why);
    busy = false;
    inside--;
    return ok;
}

bool drawingLimit(int* width, int* height, std::string* why) {
    // The driver's, found with the first context; the same after a fork.
    static std::atomic<int> knownWidth{0}, knownHeight{0};
    if (knownWidth == 0) {
        std::lock_guard<std::mutex> hold(drawLock);
        if (!useContext(contextAlpha == 1, why)) return false;
        detachOffscreenContext();
        knownHeight = limitHeight;
        knownWidth = limitWidth;
    }
    *width = knownWidth;
    *height = knownHeight;
    return true;
}

bool drawingBusy() { return busy; }

DrawingCounts drawingCounts() { return {mostAtOnce, waited, lastFrameSeconds, displaysStarted}; }

// The driver's threads are not copied by fork, and a driver whose threads
// are gone hangs on its first use: before a fork, the display is ended
// (waiting for a picture being drawn), so that neither side inherits
// anything but the loaded library; each starts afresh on its next picture.
void drawingBeforeFork() {
    drawLock.lock();
    if (contextProcess == getpid()) {
        destroyOffscreenContext();
        contextProcess = 0;
        contextAlpha = -1;
    }
}

void drawingAfterForkInParent() { drawLock.unlock(); }

void drawingAfterForkInChild() {
    new (&drawLock) std::mutex;
    busy = false;
    inside = 0;
}
