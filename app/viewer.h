// viewer.h - the viewer's callbacks and start-up steps, shared by the window
// program and the headless tools. None of them calls GLUT: redisplay and
// buffer swap go through `host` (viewer_state.h).
#pragma once

#include <string>

// --- frame cycle ---
void display();
void reshape(int width, int height);

// --- input handlers ---
void keyboard(unsigned char key, int x, int y);
void menu(int value);
void mouse(int button, int state, int x, int y);
void motion(int x, int y);
// The keys GLUT calls special (function keys, arrows), with a MESH only:
// F2 and F3 turn it (mesh_turns.h); the others do nothing.
void specialKey(int key, int x, int y);

// --- start-up, in the order main runs them ---
void printBanner();
void waitForEnter();
// Queries the stencil depth, prints the driver report and, below 6 bits,
// the warning. Needs a current GL context. Returns the stencil bit count.
int reportDriver();
void reportStencilBits(int stencilBits);  // the warning part alone
// Initial GL state, the four models, usage lines, background, projection
// and base view. Ends the process with status -1 if a model file is missing.
// The tools leave the usage lines out unless asked (usageLines false).
void initialiseScene(bool usageLines = true);
// Its steps, for tests that fill the store themselves.
void initialiseGraphics();  // the initial enables, disables and pixel transfer
void loadModels();          // every row of MODEL_SLOTS, in its order
void printUsage();
void initialiseView();      // white background, projection near 1.0, base view

// --- a mesh named on the command line (slot 2, in place of sparks.dat) ---
// Takes --up AXIS, --front AXIS, --keep-winding and
// --allow-outside-references at argv[*i] (advancing
// *i past a value); returns 0 for any other argument.
int modelOption(int argc, char** argv, int* i);
// (A missing or bad axis is kept for modelOptionsFault.) The same for a
// program that reports usage faults as it meets them: a missing or bad
// axis goes into `fault` (the argument is still taken).
int modelOption(int argc, char** argv, int* i, std::string* fault);
// What the options taken so far ask that cannot be (up and front along
// one line), or "".
std::string modelOptionsFault();
// Why `axis` is no axis name, or "" (x, y, z, -x, -y, -z); and why two
// names cannot be a mesh's up and front (both needed, at right angles).
std::string axisFault(const std::string& axis);
std::string axesFault(const std::string& up, const std::string& front);
// Why a MESH was not opened: a fault of the command line (`usage`: the
// axes) or the file's refusal, one line without the path.
struct MeshRefusal {
    bool usage = false;
    std::string why;
};
// Reads the mesh (any format the converter reads), turns, winds, reduces
// and sizes it, and fills slot 2. Run it before the graphics context
// exists. Returns false with why it could not in `refusal` (when given).
bool openModelArgument(const char* path, MeshRefusal* refusal = nullptr);
// Prints what a program says of a refused MESH (the usage fault on standard
// error, the file's refusal "MESH: reason" on the console) and returns the
// status its main ends with: 2 for a usage fault, -1 for the file.
int reportMeshRefusal(const char* path, const MeshRefusal& refusal);
bool meshOptionsGiven();  // --up, --front, --keep-winding or --allow-outside-references taken
int modelArgumentOpened();
const char* modelArgumentName();  // the MESH as given, or nullptr
// A mesh's options as the command line gives them.
struct MeshOptions {
    std::string up, front;     // axis names ("z", "-x"); "" when not given
    bool keepWinding = false;  // --keep-winding
};
// The opened mesh's axes now (after any turn by F2 or F3; --up z --front -x
// for a model file shown as it is) and its winding option.
MeshOptions meshOptionsNow();
// Takes `options` as if they were given on the command line (before
// openModelArgument).
void useMeshOptions(const MeshOptions& options);
// Whether the keys F2 and F3 can turn the opened mesh: a MESH is open and
// this build takes axes (it has the importer).
bool meshTurnable();
// Turns the mesh by F2 (`upKey`) or F3 and prints the axes it has now, as
// the options take them: "--up z --front -x".
void turnMeshArgument(bool upKey);
// loadModels with a mesh opened: the other three slots (from the working
// folder or the bundled data folder), the mesh's summary, and slot 2 shown.
void loadModelsAroundArgument();
