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

// --- recording (the window program) ---
// Removes "--record FILE" from the command line and returns FILE, or
// nullptr when the option is absent. A missing FILE ends the process with
// status 2 and a message on standard error.
const char* takeRecordOption(int* argc, char** argv);
// Opens FILE for the events. Returns false and prints why on standard
// error when it cannot be written.
bool startRecording(const char* path);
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
};

// Reads a recording. Returns false and fills `error` ("FILE:LINE: reason"
// or "FILE: reason") for a file that cannot be read or a line that is not
// one of the forms above.
bool readEventLog(const std::string& path, std::vector<LoggedEvent>* events, std::string* error);
// Runs one event through its handler.
void replayEvent(const LoggedEvent& event);
