// command_line.h - the viewer's command line, checked whole before the
// banner, so that a mistake costs no keystroke and touches no file.
#pragma once

struct ViewerCommandLine {
    const char* record = nullptr;   // --record FILE
    const char* dataDir = nullptr;  // --data DIR
    const char* mesh = nullptr;     // MESH
    bool fast = false;              // --fast: the tools' vertex-array sender (render/sender.h)
};

// Takes the viewer's own arguments out of argv and leaves GLUT's options
// (-display DISPLAY, -geometry G, -iconic, ...) there for glutInit; --up,
// --front and --keep-winding go to modelOption. Returns -1 when start-up
// goes on, else the status to end with: 0 after --help or --version (on
// standard output), 2 after a fault of the command line (one line
// "finlines: ..." on standard error).
int parseViewerCommandLine(int* argc, char** argv, ViewerCommandLine* line);
