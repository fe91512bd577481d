// hostile_support.h - running the tools as a user would, on files made to
// break them, and the meshes those runs draw.
#pragma once

#include <string>
#include <vector>

#include "mesh/model_store.h"
#include "tests/hostile/corpus_cases.h"
#include "tests/support/fixture_meshes.h"

// What a finished (or stopped) child process left.
struct ProcessResult {
    int exitCode = -1;      // 0..255 when it exited, -1 otherwise
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timedOut = false;  // killed after the time limit: it hung
    long maxResidentKb = 0; // the most memory it (or a child it waited for) held
    std::string out, err;
};

// Exit statuses of the child before the program runs.
constexpr int CANNOT_GIVE_UP_ROOT = 123;  // asUnprivileged, but setuid failed
constexpr int CANNOT_EXECUTE = 124;       // e.g. user nobody cannot reach the program

struct RunOptions {
    std::string cwd;            // working folder of the child ("" = ours)
    bool asUnprivileged = false;  // run as user nobody (root reads every file)
    int timeoutSeconds = 120;   // a generous bound; reaching it means a hang
    bool stdoutClosed = false;  // stdout a pipe whose reader has gone (| head -1); `out` stays empty
};

ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// "exit 255" / "signal 11" / "timed out", for failure messages.
std::string describe(const ProcessResult& result);

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes away.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeBytes(const std::string& path, const std::string& bytes);
std::string readBytes(const std::string& path);
std::vector<std::string> splitLines(const std::string& text);
// `text` as a regular expression that matches exactly it.
std::string regexQuote(const std::string& text);

// Makes the file of `c` at `path`. Returns false when it cannot be made
// here (a device node without root), with the reason in *why.
bool makeHostileFile(const MadeCase& c, const std::string& path, std::string* why);

// The one-triangle model, the smallest file every slot accepts.
extern const char* const ONE_TRIANGLE;

// The four files the viewer loads, in its load order, with their slots.
using ModelFile = ModelSlot;
extern const ModelFile (&MODEL_FILES)[MODEL_SLOT_COUNT];  // face 3, venus 0, lrover 1, sparks 2

// Fills `folder` with the four model files, each ONE_TRIANGLE, except
// `replaced` (a file name), which the caller writes itself.
void writeOneTriangleModels(const std::string& folder, const char* replaced = nullptr);

// A jeep-like mesh in the units of lrover.dat (about -0.5 to 0.5, which the
// x300 slot scale turns into viewer units): a body, a cabin and four wheels,
// closed and with sharp edges, about 1500 triangles.
FixtureMesh makeJeepLike();
// A lumpy closed blob in the units of sparks.dat, to stand in for the bunny.
FixtureMesh makeBlob();
// Four models, one per slot in the file's units, written as face.dat,
// venus.dat, lrover.dat and sparks.dat: two crossing spheres (intersections),
// a fold-rich cube and sphere pair, the jeep-like mesh and the blob.
void writeStandInModels(const std::string& folder);
