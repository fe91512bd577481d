// main.cpp - finlines, the interactive viewer in a GLUT window.
#include <GL/glut.h>
#include <cstdio>

#include "app/event_log.h"
#include "app/messages.h"
#include "app/viewer.h"
#include "app/viewer_state.h"

static void postRedisplay() { glutPostRedisplay(); }
static void swapWindowBuffers() { glutSwapBuffers(); }

int main(int argc, char** argv) {
    // Console output must appear in order with what GLUT and GL print,
    // also when it goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* recording = takeRecordOption(&argc, argv);
    if (recording && !startRecording(recording)) return 1;
    printBanner();
    waitForEnter();

    glutInit(&argc, argv);
    glutInitWindowSize(viewer.windowWidth, viewer.windowHeight);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutCreateWindow(MSG_WINDOW_TITLE);
    host.requestRedisplay = postRedisplay;
    host.swapBuffers = swapWindowBuffers;
    glutDisplayFunc(recording ? recordedDisplay : display);
    glutKeyboardFunc(recording ? recordedKeyboard : keyboard);
    glutReshapeFunc(recording ? recordedReshape : reshape);
    glutMouseFunc(recording ? recordedMouse : mouse);
    glutMotionFunc(recording ? recordedMotion : motion);

    reportDriver();

    glutCreateMenu(recording ? recordedMenu : menu);
    for (const MenuEntry& entry : menuEntries) glutAddMenuEntry(entry.label, entry.value);
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    initialiseScene();
    glutMainLoop();
    return 0;
}
