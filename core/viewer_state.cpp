// viewer_state.cpp - the one instance of the process-wide state.
#include "core/viewer_state.h"

ViewerState viewer;
Palette palette;
ViewerHost host;

void resetViewerState() { viewer = ViewerState{}; }

void requestRedisplay() {
    if (host.requestRedisplay) host.requestRedisplay();
}

void swapBuffers() {
    if (host.swapBuffers) host.swapBuffers();
}
