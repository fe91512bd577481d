// input.cpp - keyboard, menu and mouse. Only ViewerState changes here,
// apart from the key p (perturbation), Escape (end of the process) and
// F2 and F3 (the opened mesh turned). With a MESH the wheel zooms.
#include <cstdio>
#include <cstdlib>

#include "core/messages.h"
#include "core/projection.h"
#include "app/mode_table.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "mesh/perturb.h"

constexpr int KEY_ESCAPE = 27;
constexpr int BUTTON_LEFT = 0;    // GLUT_LEFT_BUTTON
constexpr int BUTTON_MIDDLE = 1;  // GLUT_MIDDLE_BUTTON
// freeglut reports each notch of the wheel as a press and a release of
// these buttons (away from the user, towards the user).
constexpr int BUTTON_WHEEL_AWAY = 3;
constexpr int BUTTON_WHEEL_TOWARDS = 4;
constexpr int STATE_DOWN = 0;  // GLUT_DOWN
// panZ per notch: ten presses of ',' or '.', a fiftieth of the default
// distance, so that a few notches frame a detail.
constexpr float WHEEL_STEP = 10.0f;
constexpr int SPECIAL_KEY_F2 = 2;  // GLUT_KEY_F2
constexpr int SPECIAL_KEY_F3 = 3;  // GLUT_KEY_F3

// Steps a float setting in double precision and echoes the unrounded
// double, as users have always seen it.
static void step(float* setting, double amount, const char* echo) {
    const double value = (double)*setting + amount;
    *setting = (float)value;
    std::printf(echo, value);
}

static void stepThreshold(double amount) {
    const double value = (double)viewer.sharpThreshold + amount;
    viewer.sharpThreshold = (float)value;
    std::printf(MSG_SHARP_THRESHOLD, value * 180.0 / 3.1415928);
}

void keyboard(unsigned char key, int x, int y) {
    (void)x;
    (void)y;
    switch (key) {
        case KEY_ESCAPE: std::fflush(stdout); std::exit(0);
        case ',': viewer.panZ += 1.0f; break;
        case '.': viewer.panZ -= 1.0f; break;
        case 'c':
            viewer.charcoalMode = 1 - viewer.charcoalMode;
            std::printf(MSG_CHARCOAL, viewer.charcoalMode);
            break;
        case 'm': viewer.withRidges = 1 - viewer.withRidges; break;
        case 'p':
            perturbModel();
            std::printf("%s", MSG_PERTURBED);
            break;
        case 'l': step(&viewer.lineWidth, 0.1, MSG_LINE_WIDTH); break;
        case 'L': step(&viewer.lineWidth, -0.1, MSG_LINE_WIDTH); break;
        case 's': step(&viewer.scaleT, 0.01, MSG_SCALE_T); break;
        case 'S': step(&viewer.scaleT, -0.01, MSG_SCALE_T); break;
        case 't': stepThreshold(0.01); break;
        case 'T': stepThreshold(-0.01); break;
        case 'u': step(&viewer.offsetUnits, 0.1, MSG_OFFSET_UNITS); break;
        case 'U': step(&viewer.offsetUnits, -0.1, MSG_OFFSET_UNITS); break;
        case 'o': step(&viewer.offsetFactor, 0.1, MSG_OFFSET_FACTOR); break;
        case 'O': step(&viewer.offsetFactor, -0.1, MSG_OFFSET_FACTOR); break;
        case 'z': step(&viewer.z_near, 0.01, MSG_Z_NEAR); break;
        case 'Z': step(&viewer.z_near, -0.01, MSG_Z_NEAR); break;
        default: break;
    }
    requestRedisplay();
}

void specialKey(int key, int x, int y) {
    (void)x;
    (void)y;
    // Only a viewer with a MESH has this handler; a replay without one
    // does here what the window without one does: nothing.
    if (!meshTurnable() || (key != SPECIAL_KEY_F2 && key != SPECIAL_KEY_F3)) return;
    turnMeshArgument(key == SPECIAL_KEY_F2);
    requestRedisplay();
}

static const ModelSlot* modelOfMenuValue(int value) {
    for (const ModelSlot& row : MODEL_SLOTS)
        if (row.menuValue == value) return &row;
    return nullptr;
}

void menu(int value) {
    if (findDisplayMode(value)) {
        viewer.displayMode = value;
    } else if (const ModelSlot* row = modelOfMenuValue(value)) {
        viewer.currentModel = row->slot;
        if (row->endsCharcoal) viewer.charcoalMode = 0;
    } else if (value == MENU_TOGGLE_OBJECT) {
        viewer.showObject = 1 - viewer.showObject;
    } else if (value == MENU_TOGGLE_CHARCOAL) {
        viewer.charcoalMode = 1 - viewer.charcoalMode;
        viewer.displayMode = 6;
        std::printf(MSG_CHARCOAL, viewer.charcoalMode);
    }
    // the reminder entries only redraw
    requestRedisplay();
}

void mouse(int button, int state, int x, int y) {
    // With a MESH the wheel moves the model nearer (away) or farther
    // (towards), as ',' and '.' do. Without one the viewer takes the wheel's
    // buttons as it always has: as any other button, which turns nothing.
    if (meshTurnable() && (button == BUTTON_WHEEL_AWAY || button == BUTTON_WHEEL_TOWARDS)) {
        if (state == STATE_DOWN) {
            viewer.panZ += button == BUTTON_WHEEL_AWAY ? WHEEL_STEP : -WHEEL_STEP;
            requestRedisplay();
        }
        return;
    }
    viewer.mouseX = x;
    viewer.mouseY = y;
    viewer.mouseButton = button;
}

void motion(int x, int y) {
    // Measured from the last button event, not the previous motion: the
    // view keeps turning while the pointer moves away from the press point.
    // Wider than int: positions at the ends of int (a window system may
    // report any) must not overflow, and every smaller one gives the same.
    const long long dx = (long long)x - viewer.mouseX;
    const long long dy = (long long)y - viewer.mouseY;
    if (viewer.mouseButton == BUTTON_LEFT) {
        viewer.rotY = (float)(viewer.rotY + (double)dx * 10.0 / drawingWidth());
        viewer.rotX = (float)(viewer.rotX + (double)dy * 10.0 / drawingHeight());
    } else if (viewer.mouseButton == BUTTON_MIDDLE) {
        viewer.panX += (float)((dx * 5) / 40);
        viewer.panY -= (float)((dy * 5) / 40);
    }
    requestRedisplay();
}
