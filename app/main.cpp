// main.cpp - finlines, the interactive viewer in a GLUT window.
#include <GL/glut.h>
#include <cstdio>
#include <cstring>

#include "app/messages.h"
#include "app/viewer.h"
#include "app/viewer_state.h"

static void postRedisplay() { glutPostRedisplay(); }
static void swapWindowBuffers() { glutSwapBuffers(); }

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(MSG_VIEWER_HELP, stdout);
        return 0;
    }
    // Console output must appear in order with what GLUT and GL print,
    // also when it goes to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    printBanner();
    waitForEnter();

    glutInit(&argc, argv);
    openViewerArguments(argc, argv);  // before any graphics driver thread exists
    glutInitWindowSize(viewer.windowWidth, viewer.windowHeight);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutCreateWindow(MSG_WINDOW_TITLE);
    host.requestRedisplay = postRedisplay;
    host.swapBuffers = swapWindowBuffers;
    glutDisplayFunc(display);
    glutKeyboardFunc(keyboard);
    glutReshapeFunc(reshape);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);

    reportDriver();

    glutCreateMenu(menu);
    for (const MenuEntry& entry : menuEntries) glutAddMenuEntry(entry.label, entry.value);
    glutAttachMenu(GLUT_RIGHT_BUTTON);

    initialiseScene();
    glutMainLoop();
    return 0;
}
