// event_log.h - the events that reach the viewer's handlers, on file.
//
// finlines --record FILE writes one line per event, as the handlers got it:
//   reshape W H       mouse BUTTON STATE X Y     display
//   menu VALUE        motion X Y
//   key CODE X Y      (CODE the character's number: 97 is 'a')
//   special CODE X Y  (GLUT's number of a function key, arrow or modifier:
//                     2 is F2; only with a MESH, which has that handler)
// finlines-shot --replay FILE reads them back and runs them through the
// same handlers, so that the frames of the run are drawn again.
//
// Before its first event a recording says what the session showed:
//   models bundled     the four model files (no MESH)
// or, with a MESH, three lines in this order:
//   mesh NAME          MESH as it was given on the command line
//   mesh-file PATH     its absolute path: what a replay opens
//   mesh-options --up U --front F [--keep-winding]
//                      the axes it was opened with, and its winding option
// A turn by F2 or F3 comes later as a special event, so that the events
// before it replay with the axes they had. NAME and PATH are the name's
// bytes with a backslash written as \\ and a control character (a line end,
// a tab) as \xHH. --allow-outside-references is not written: a recording
// is no permission to read beyond a mesh's folder. Recordings made before
// these lines have none; they replay on the models as before. A second
// session joined to the end of one (its own first lines after events) ends
// the replay's events there, as an Escape does.
#pragma once

#include <string>
#include <vector>

#include "app/viewer.h"

// A name as a recording's first lines hold it, and as every message that
// shows a name taken from a recording prints it: its bytes, but a
// backslash as \\ and a control character (a line end, a tab, ESC, BEL,
// DEL) as \xHH, so that no name can end a line, forge another or reach a
// terminal as an escape sequence.
std::string printableName(const std::string& name);

// The most lines one recording may hold: about a day of dragging, and a
// bound on what a replay holds in memory.
constexpr long MAX_RECORDING_LINES = 10000000;

// --- recording (the window program) ---
// Whether FILE may be recorded to, before anything is written: a new file,
// an empty one, a device or a FIFO, or a recording (a cut one too). Any
// other existing file is refused, so that a mistyped command line never
// empties a mesh or a model file; `why` then says so in one line.
bool mayRecordTo(const char* path, std::string* why);
// Opens FILE for the events (emptying a recording that was there). Returns
// false and prints why on standard error when it cannot be written. From
// then on every line is written whole or not at all: when a write fails
// (a full disk, a file-size limit, a closed pipe) one line on standard
// error says so, the file keeps the complete lines before it, the viewer
// goes on without recording, and the process ends with status 1.
bool startRecording(const char* path);
bool recordingStopped();  // a write failed
// The handlers of viewer.h, each writing its event first.
void recordedDisplay();
void recordedReshape(int width, int height);
void recordedKeyboard(unsigned char key, int x, int y);
void recordedMenu(int value);
void recordedMouse(int button, int state, int x, int y);
void recordedMotion(int x, int y);
void recordedSpecial(int key, int x, int y);

// --- replay (the tools) ---
// LOGGED_SESSION stands where another session's first lines begin.
enum LoggedKind {
    LOGGED_RESHAPE,
    LOGGED_MENU,
    LOGGED_KEY,
    LOGGED_MOUSE,
    LOGGED_MOTION,
    LOGGED_DISPLAY,
    LOGGED_SPECIAL,
    LOGGED_SESSION
};

struct LoggedEvent {
    LoggedKind kind;
    int a = 0, b = 0, c = 0, d = 0;  // the handler's arguments, in order
    // A display after another display of the same recording (set by
    // prepareReplay): replayEvent may leave it undrawn.
    bool repeatsFrame = false;
    // An F2 or F3 that another F2 or F3 follows (set by prepareReplay):
    // replayEvent composes it with the turns after it, so that a run of
    // turns costs one pass over the slot (app/mesh_turns.h).
    bool turnFollows = false;
};

// What a recording's first lines say the session showed.
struct RecordedModels {
    enum Shown { UNSAID, BUNDLED, MESH };
    Shown shown = UNSAID;       // UNSAID: a recording without those lines
    std::string given, path;    // MESH: the name as given, and the absolute path
    MeshOptions options;        // MESH: the axes it was opened with, --keep-winding
};

// Reads a recording: a regular file only (a pipe or a device could go on
// for ever), at most `maxLines` lines. Returns false and fills `error`
// ("FILE:LINE: reason" or "FILE: reason") for a file that cannot be read,
// one that is too long or a line that is not one of the forms above. A
// last line without its line end (the recording was cut short) is left
// out and `warning` says so; the lines before it are used. With `events`
// nullptr the file is only checked. `shown`, when given, gets what the
// lines before the first event say.
bool readEventLog(const std::string& path, std::vector<LoggedEvent>* events, std::string* error,
                  std::string* warning = nullptr, long maxLines = MAX_RECORDING_LINES,
                  RecordedModels* shown = nullptr);
// Readies read events for a replay that a final frame follows: they end
// at the first Escape key, as the viewer did, or where another session
// begins, every display after the first is marked as one that may be
// skipped, and every F2 or F3 followed by another as one to compose.
void prepareReplay(std::vector<LoggedEvent>* events);
// Runs one event through its handler. A display marked by prepareReplay
// is drawn only if it can change what a later frame shows: when something
// that the frame's drawing depends on or leaves behind changed since the
// replay's previous display, or in a mode whose frames step (mode 11's
// moving copy). Any other frame would only have put a picture on the
// screen that the next one replaces.
void replayEvent(const LoggedEvent& event);
