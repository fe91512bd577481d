// drawing.cpp - see drawing.h.
//
// Sections: the mesh for the slot, the context, the picture.
#include "python/drawing.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

#include "app/viewer.h"
#include "mesh/model_store.h"
#include "picture/offscreen.h"
#include "picture/picture_messages.h"
#include "picture/startup_picture.h"

namespace {

constexpr int FIRST_WIDTH = 640, FIRST_HEIGHT = 480;  // the viewer's first window

// --- process-wide state, all behind `drawLock` ---------------------------------
std::mutex drawLock;
std::atomic<bool> busy{false};
pid_t contextProcess = 0;  // the process whose display is up (0: none, or ended before a fork)
int contextAlpha = -1;     // its colour buffer has alpha
int limitWidth = 0, limitHeight = 0;
long slotHolds = 0;        // the SlotMesh::id in the slot (0: none)
pid_t reportedIn = 0;      // the process that printed the driver's report (finlines.verbose)
std::atomic<long> lastId{0};
// What the tests and the benchmark read: how many pictures were drawn at
// once at most, how many calls found another drawing and waited, and the
// time of the last frame alone.
std::atomic<int> inside{0}, mostAtOnce{0}, waited{0}, displaysStarted{0};
double lastFrameSeconds = 0;

// The context for this process and this kind of buffer, current in this
// thread. A plain picture keeps the window's RGB buffer, as finlines-shot's
// does; the kind tags need alpha.
bool useContext(bool alpha, std::string* why) {
    if (contextProcess != getpid()) {
        if (!queryOffscreenLimit(&limitWidth, &limitHeight)) {
            *why = PICTURE_NO_CONTEXT;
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
            *why = PICTURE_NO_CONTEXT;
            return false;
        }
        contextAlpha = alpha;
        return true;
    }
    if (!attachOffscreenContext()) {
        *why = PICTURE_CONTEXT_NOT_CURRENT;
        return false;
    }
    return true;
}

// The picture from a fresh context's state (drawStartupPicture leaves the
// context as it found it), the mesh in the bunny's slot.
bool drawLocked(const SlotMesh& mesh, const PictureRequest& request, bool tagged, RgbImage* drawn,
                std::string* why) {
    if (!useContext(tagged, why)) return false;
    if (request.verbose && reportedIn != getpid()) {
        reportDriver();
        std::fflush(stdout);  // before Python's own buffered lines
        reportedIn = getpid();
    }
    // The caller has checked the size against drawingLimit.
    if (slotHolds != mesh.id) {
        fillSlot(mesh.ready, MESH_SLOT);
        slotHolds = mesh.id;
    }
    StartupPicture picture;
    picture.slot = MESH_SLOT;
    picture.mode = request.mode;
    picture.options = &request.options;
    picture.tagged = tagged;
    const bool ok = drawStartupPicture(picture, drawn, &lastFrameSeconds, why);
    detachOffscreenContext();
    return ok;
}

}  // namespace

// --- the mesh for the slot -------------------------------------------------------

bool prepareSlotMesh(SlotMesh* mesh, const std::string& path, const MeshFileOptions& options, std::string* why) {
    mesh->ready = mesh->file;
    MeshFileReport done;
    if (!prepareMeshFile(path.c_str(), options, &mesh->ready, &done, why)) return false;
    SlotPlacement& place = mesh->placement;
    place.axes = {done.done.up, done.done.front, options.axes.keepWinding};
    place.chosen = !options.axes.up.given() && !options.axes.front.given() && done.done.up.given();
    place.scale = slotScale(options.slot);
    if (done.done.scaled) {
        // centreAndScale's centre, in the file's axes (a turn moves the box
        // with the points).
        const Bounds b = meshBounds(mesh->file);
        place.centre = {(b.low.x + b.high.x) / 2, (b.low.y + b.high.y) / 2, (b.low.z + b.high.z) / 2};
        place.scale *= done.done.factor;
    }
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

void drawingMatrices(const PictureRequest& request, double view[16], double projection[16]) {
    std::lock_guard<std::mutex> hold(drawLock);
    pictureMatrices(request.options, view, projection);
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
