// choose_axes.cpp - which way a mesh file is up and which side to show,
// when the command line does not say.
#include "import/import.h"

AxesChoice chooseAxes(const TriMesh& mesh, const char* path) {
    (void)path;
    AxesChoice c;
    c.up = parseAxis("y");
    c.front = sideOnFront(mesh, c.up);
    c.sideOn = true;
    return c;
}
