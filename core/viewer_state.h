// viewer_state.h - every process-wide variable of the viewer, in one place.
//
// Sections:
//   ViewerState   the view, the settings and the small bits of state that
//                 the passes share; each field documents its default
//   Palette       the colours the passes draw with, one per kind of pixel
//   ViewerHost    what the embedding program (window or headless tool)
//                 provides: redisplay request and buffer swap
//
// Every layer reads ViewerState directly; only the input handlers, the
// frame cycle and the mode bodies named beside a field write it.
#pragma once

#include "core/vecmath.h"

struct ViewerState {
    // --- view (written by the mouse and the , . keys) ---
    float rotY = 90.0f;   // degrees about Y; left drag in x
    float rotX = -90.0f;  // degrees about X; left drag in y
    float panX = 0.0f;    // middle drag in x
    float panY = 0.0f;    // middle drag in y
    float panZ = 0.0f;    // keys , and .

    // --- camera (finlines-shot, finlines-batch and the Python module's
    // --azimuth, --elevation and --fit; no input of the viewer writes it) ---
    // With `camera` 1 the view turns by azimuth and elevation about the
    // mesh's up (the model's +z, which the default view shows as the
    // screen's up) in place of rotY and rotX, so that up stays vertical on
    // the screen at every elevation; the pan applies as before.
    int camera = 0;          // flag: 0 rotY and rotX (the viewer's own view)
    float azimuth = 0.0f;    // degrees about the up axis; 0 the default view, 90 from the picture's right
    float elevation = 0.0f;  // degrees above the horizontal; 90 looks straight down
    int cameraFit = 0;       // flag: the distance of cameraDistance() (render/projection.h); 0: the base view's 500

    // --- what is drawn (written by the menu and some keys) ---
    int currentModel = 1;  // slot 0..3 of models[]; 1 is the jeep
    int displayMode = 9;   // value of the display-mode table; 9 is "Sil and Ridges"
    int showObject = 1;    // flag: 0 draws the surface into depth only
    int charcoalMode = 0;  // flag: grey silhouettes; mode 0 forces it on and leaves it off
    int withRidges = 0;    // flag: ridges in mode 6 and in the valley recipe; mode 10 leaves it 0

    // --- stepped settings (keyboard; never clamped, may go negative) ---
    float lineWidth = 0.7f;             // ridge and valley fin length, object units
    float scaleT = 0.05f;               // silhouette fin width scale
    float sharpThreshold = 0.7853982f;  // fin lean, radians (45 degrees): marks folds above 90 degrees - it
    float offsetUnits = 0.1f;           // depth shift = offsetUnits * 0.0001
    float z_near = 1.12f;               // echoed by z/Z, read by no pass
    float offsetFactor = 0.0f;          // echoed by o/O, read by no pass

    // --- line widths in screen pixels (render/fin_geometry.h) ---
    // Drawn pixels; 0 (the default) is off: every width is then in object
    // units as above and every picture is as it always was. Above 0 each
    // silhouette shows this many pixels beyond its edge and each ridge or
    // valley band half of it on either side of its edge, whatever the
    // depth and the tessellation. Set by the picture tools (--line-width-px
    // W, W x the supersampling factor), after resetViewerState.
    float lineWidthPx = 0.0f;

    // --- window and drag anchor ---
    int windowWidth = 640;   // drawing area; may be 0 while a window is minimised
    int windowHeight = 480;
    int mouseButton = 0;     // button of the last press or release
    int mouseX = 0;          // pointer at the last press or release
    int mouseY = 0;

    // --- how the passes send their vertices (render/sender.h) ---
    // flag: 0 immediate mode, one GL call per vertex (the window, and the
    // default); 1 vertex arrays, one glDrawArrays per batch, the same
    // fragments in the same order. Set by finlines-shot, finlines-batch
    // and `finlines --fast`, after resetViewerState.
    int fastSender = 0;

    // --- state kept by the passes ---
    int intersectOffset = 100;  // second-copy step of mode 11: 100, 99, ..., -99, 100, ...
    float backfaceThreshold = 0.0f;  // written per triangle by the silhouette pass
    unsigned int randomState = 1;    // perturbation generator; never reseeded

    // --- constants ---
    Vec3 lightDirection = {0.7f, 0.7f, 0.0f};  // eye space, deliberately not unit length
    Vec3 eyeOrigin = {0.0f, 0.0f, 0.0f};
};

extern ViewerState viewer;

// Put every field back to its default (tests and tools that run many
// sequences in one process).
void resetViewerState();

// --- Palette ----------------------------------------------------------------
// Every colour the passes draw with, by the kind of pixel it makes: the
// passes read it, so a tool can recolour one kind without guessing kinds from
// colours (the charcoal greys can equal the ridge grey). The defaults are
// the viewer's own colours. The fourth number is the kind's tag, n / 255 for
// the n-th field: the window has no alpha channel, so it changes no pixel,
// while a tool that draws into an RGBA buffer reads each pixel's kind from
// its alpha (0 where nothing was drawn).
constexpr float kindTag(int n) { return (float)n / 255.0f; }

struct Palette {
    float background[4] = {1.0f, 1.0f, 1.0f, kindTag(0)};    // clear colour, white
    float object[4] = {1.0f, 1.0f, 0.0f, kindTag(1)};        // surface under the lines, yellow
    float silhouette[4] = {0.0f, 0.0f, 0.0f, kindTag(2)};    // silhouette fins, black
    float charcoal[4] = {1.0f, 1.0f, 1.0f, kindTag(3)};      // multiplied by each fin's grey shade
    float ridge[4] = {0.2f, 0.2f, 0.2f, kindTag(4)};         // ridge fins, dark grey
    float valley[4] = {0.0f, 0.0f, 0.2f, kindTag(5)};        // valley paint, dark blue
    float crossing[4] = {0.0f, 0.0f, 0.0f, kindTag(6)};      // valley-and-intersect paint, black
    float intersection[4] = {0.0f, 0.0f, 1.0f, kindTag(7)};  // intersection curve, blue
    float prepass[4] = {1.0f, 0.0f, 0.0f, kindTag(8)};       // intersection pre-pass, red
    float mesh[4] = {0.8f, 0.8f, 1.0f, kindTag(9)};          // mode 1 surface, light blue
    float wirefill[4] = {0.99f, 0.99f, 1.0f, kindTag(10)};   // mode 3 back faces, near white
    float wire[4] = {0.0f, 0.0f, 0.0f, kindTag(11)};         // modes 2 and 3 edges, black
};
constexpr int PALETTE_KIND_COUNT = 12;

extern Palette palette;

// The embedding program fills these in before the first event. The frame
// and the handlers call them instead of GLUT so that the same code serves
// the window and the headless tools. Unset hooks do nothing.
struct ViewerHost {
    void (*requestRedisplay)() = nullptr;
    void (*swapBuffers)() = nullptr;
};

extern ViewerHost host;

void requestRedisplay();
void swapBuffers();
