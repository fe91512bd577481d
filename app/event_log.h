// event_log.h - the events that reach the viewer's handlers, on file.
//
// finlines --record FILE writes one line per event, as the handlers got it:
//   reshape W H       mouse BUTTON STATE X Y     display
//   menu VALUE        motion X Y
//   key CODE X Y      (CODE the character's number: 97 is 'a')
// finlines-shot --replay FILE reads them back and runs them through the
// same handlers, so that the frames of the run are drawn again.
#pragma once

#include <string>
#include <vector>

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

// --- replay (the tools) ---
enum LoggedKind { LOGGED_RESHAPE, LOGGED_MENU, LOGGED_KEY, LOGGED_MOUSE, LOGGED_MOTION, LOGGED_DISPLAY };

struct LoggedEvent {
    LoggedKind kind;
    int a = 0, b = 0, c = 0, d = 0;  // the handler's arguments, in order
    // A display after another display of the same recording (set by
    // prepareReplay): replayEvent may leave it undrawn.
    bool repeatsFrame = false;
};

// Reads a recording: a regular file only (a pipe or a device could go on
// for ever), at most `maxLines` lines. Returns false and fills `error`
// ("FILE:LINE: reason" or "FILE: reason") for a file that cannot be read,
// one that is too long or a line that is not one of the forms above. A
// last line without its line end (the recording was cut short) is left
// out and `warning` says so; the lines before it are used. With `events`
// nullptr the file is only checked.
bool readEventLog(const std::string& path, std::vector<LoggedEvent>* events, std::string* error,
                  std::string* warning = nullptr, long maxLines = MAX_RECORDING_LINES);
// Readies read events for a replay that a final frame follows: they end
// at the first Escape key, as the viewer did, and every display after the
// first is marked as one that may be skipped.
void prepareReplay(std::vector<LoggedEvent>* events);
// Runs one event through its handler. A display marked by prepareReplay
// is drawn only if it can change what a later frame shows: when something
// that the frame's drawing depends on or leaves behind changed since the
// replay's previous display, or in a mode whose frames step (mode 11's
// moving copy). Any other frame would only have put a picture on the
// screen that the next one replaces.
void replayEvent(const LoggedEvent& event);
