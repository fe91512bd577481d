// event_log.cpp - see event_log.h.
//
// Sections: the line forms (and the names in the first lines); recording
// (the target check, whole-line writes, the first lines); reading; replay
// (which frames need drawing).
#include "app/event_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/mesh_turns.h"
#include "app/mode_table.h"
#include "app/model_folders.h"
#include "app/viewer.h"
#include "core/messages.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"

namespace {

// --- The line forms ---------------------------------------------------------
// One table for both directions: the word and how many numbers follow.
struct LogForm {
    LoggedKind kind;
    const char* word;
    int numbers;
};

const LogForm FORMS[] = {
    {LOGGED_RESHAPE, "reshape", 2}, {LOGGED_MENU, "menu", 1},     {LOGGED_KEY, "key", 3},
    {LOGGED_MOUSE, "mouse", 4},     {LOGGED_MOTION, "motion", 2}, {LOGGED_DISPLAY, "display", 0},
    {LOGGED_SPECIAL, "special", 3},
};

// The first lines' words.
constexpr const char* WORD_MODELS = "models";
constexpr const char* WORD_BUNDLED = "bundled";
constexpr const char* WORD_MESH = "mesh";
constexpr const char* WORD_MESH_FILE = "mesh-file";
constexpr const char* WORD_MESH_OPTIONS = "mesh-options";
constexpr const char* OPTION_UP = "--up";
constexpr const char* OPTION_FRONT = "--front";
constexpr const char* OPTION_KEEP_WINDING = "--keep-winding";

constexpr int KEY_ESCAPE = 27;
// GLUT's numbers of F2 and F3, as special events hold them.
constexpr int SPECIAL_F2 = 2, SPECIAL_F3 = 3;

bool turnEvent(const LoggedEvent& e) { return e.kind == LOGGED_SPECIAL && (e.a == SPECIAL_F2 || e.a == SPECIAL_F3); }

// The shortest line ("menu 1\n"): a file of N bytes holds at most N / 7 lines.
constexpr long SHORTEST_LINE = 7;
// The longest event line, its line end included; a longer one is no event.
constexpr size_t MAX_EVENT_LINE = 255;
// The longest line at all: a name of the first lines, every byte written
// as \xHH, of a working folder and a relative name each up to PATH_MAX.
constexpr size_t MAX_LINE = 8 * PATH_MAX + 64;

}  // namespace

std::string printableName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        char code[8];
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(code, sizeof code, "\\x%02x", c);
            out += code;
        } else {
            out += (char)c;
        }
    }
    return out;
}

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The name printableName wrote; false for anything it cannot have written
// (another escape, a raw control character, a NUL, nothing at all).
bool unescapedName(const char* text, std::string* name) {
    name->clear();
    for (const char* c = text; *c; c++) {
        const unsigned char byte = (unsigned char)*c;
        if (byte < 0x20 || byte == 0x7f) return false;
        if (byte != '\\') {
            *name += (char)byte;
        } else if (c[1] == '\\') {
            *name += '\\';
            c++;
        } else if (c[1] == 'x' && hexDigit(c[2]) >= 0 && hexDigit(c[3]) >= 0) {
            const int value = 16 * hexDigit(c[2]) + hexDigit(c[3]);
            if (value == 0) return false;
            *name += (char)value;
            c += 3;
        } else {
            return false;
        }
    }
    return !name->empty();
}

// --- Recording ----------------------------------------------------------------
// The file is written with one write() per line and never buffered, so that
// it holds every event handled when the viewer ends by exit() from a key
// handler, by the window system or by a crash.
struct Recording {
    int fd = -1;
    const char* path = nullptr;
    off_t kept = 0;         // bytes of the complete lines written
    bool regular = false;   // a file that can be cut back to `kept`
    bool stopped = false;   // a write failed: nothing more is recorded
    dev_t device = 0;       // the file mayRecordTo found there (0, 0: none)
    ino_t inode = 0;
};

Recording recording;

void stopRecording(int error) {
    // A line written in part (a size limit reached inside it) is taken back.
    // (If that fails too, the replay leaves the torn line out.)
    if (recording.regular && ftruncate(recording.fd, recording.kept) != 0) {
    }
    close(recording.fd);
    recording.fd = -1;
    recording.stopped = true;
    std::fprintf(stderr, MSG_RECORDING_STOPPED, recording.path, std::strerror(error));
}

// One whole line, `n` bytes with its line end.
void writeLine(const char* line, size_t n) {
    if (recording.fd < 0) return;
    for (size_t done = 0; done < n;) {
        const ssize_t w = write(recording.fd, line + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            stopRecording(w < 0 ? errno : EIO);
            return;
        }
        done += (size_t)w;
    }
    recording.kept += (off_t)n;
}

void record(LoggedKind kind, int a = 0, int b = 0, int c = 0, int d = 0) {
    if (recording.fd < 0) return;
    const int values[4] = {a, b, c, d};
    char line[96];
    int n = std::snprintf(line, sizeof line, "%s", FORMS[kind].word);
    for (int i = 0; i < FORMS[kind].numbers; i++) n += std::snprintf(line + n, sizeof line - n, " %d", values[i]);
    line[n++] = '\n';
    writeLine(line, (size_t)n);
}

void recordText(const std::string& line) {
    const std::string whole = line + "\n";
    writeLine(whole.data(), whole.size());
}

// What the session shows, before its first event: the MESH (opened by
// now), as given and from the root, with the axes it was opened with.
void recordWhatIsShown() {
    const char* mesh = modelArgumentName();
    if (!mesh) {
        recordText(std::string(WORD_MODELS) + " " + WORD_BUNDLED);
        return;
    }
    const MeshOptions options = meshOptionsNow();
    recordText(std::string(WORD_MESH) + " " + printableName(mesh));
    recordText(std::string(WORD_MESH_FILE) + " " + printableName(absolutePath(mesh)));
    recordText(std::string(WORD_MESH_OPTIONS) + " " + OPTION_UP + " " + options.up + " " + OPTION_FRONT + " " +
               options.front + (options.keepWinding ? std::string(" ") + OPTION_KEEP_WINDING : ""));
}

// The viewer ends by exit() wherever it ends (Escape, the window closed or
// gone); a recording that stopped makes that status 1. Run last of the
// exit handlers (registered before the window system's), so only the
// streams are left to flush.
void endOfRecording() {
    if (!recording.stopped) return;
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

bool parseNumber(const char* text, int* value) {
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = (int)v;
    return true;
}

// One printf text, whatever its length (a path may be long).
std::string formatted(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    va_end(args);
    return text;
}

bool readLog(const std::string& path, std::vector<LoggedEvent>* events, std::string* error, std::string* warning,
             long maxLines, long* complete, RecordedModels* shown);

}  // namespace

bool mayRecordTo(const char* path, std::string* why) {
    struct stat info;
    // Not there (or not a file): opening it will tell.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return true;
    recording.device = info.st_dev;
    recording.inode = info.st_ino;
    if (info.st_size == 0) return true;
    std::string error, warning;
    long complete = 0;
    // Some complete line must be an event: a file of one unfinished line is
    // no recording of anything.
    if (readLog(path, nullptr, &error, &warning, MAX_RECORDING_LINES, &complete, nullptr) && complete > 0) return true;
    if (error.empty()) error = warning;
    *why = formatted(MSG_RECORD_NOT_A_RECORDING, path, error.c_str());
    return false;
}

bool startRecording(const char* path) {
    // Not emptied by open(): the file is checked to be the one mayRecordTo
    // saw first. A FIFO without a reader is refused instead of waited on.
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat info;
    int error = errno;
    bool ok = fd >= 0 && fstat(fd, &info) == 0;
    if (fd >= 0 && !ok) error = errno;
    if (ok && S_ISREG(info.st_mode) && info.st_size > 0 &&
        (info.st_dev != recording.device || info.st_ino != recording.inode)) {
        ok = false;
        error = EEXIST;  // another file took its place since the check
    }
    if (ok && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) ok = false, error = errno;
    const int flags = ok ? fcntl(fd, F_GETFL) : -1;
    if (ok && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) ok = false, error = errno;
    if (!ok) {
        if (fd >= 0) close(fd);
        std::fprintf(stderr, MSG_RECORD_FAILED, path, std::strerror(error));
        return false;
    }
    recording.fd = fd;
    recording.path = path;
    recording.regular = S_ISREG(info.st_mode);
    recording.kept = 0;
    // A file-size limit makes a write fail (EFBIG) instead of killing the
    // viewer with SIGXFSZ in the middle of a line.
    signal(SIGXFSZ, SIG_IGN);
    std::atexit(endOfRecording);
    recordWhatIsShown();
    return true;
}

bool recordingStopped() { return recording.stopped; }

void recordedDisplay() {
    record(LOGGED_DISPLAY);
    display();
}

void recordedReshape(int width, int height) {
    record(LOGGED_RESHAPE, width, height);
    reshape(width, height);
}

void recordedKeyboard(unsigned char key, int x, int y) {
    record(LOGGED_KEY, key, x, y);
    keyboard(key, x, y);
}

void recordedMenu(int value) {
    record(LOGGED_MENU, value);
    menu(value);
}

void recordedMouse(int button, int state, int x, int y) {
    record(LOGGED_MOUSE, button, state, x, y);
    mouse(button, state, x, y);
}

void recordedMotion(int x, int y) {
    record(LOGGED_MOTION, x, y);
    motion(x, y);
}

void recordedSpecial(int key, int x, int y) {
    record(LOGGED_SPECIAL, key, x, y);
    specialKey(key, x, y);
}

// --- Reading ------------------------------------------------------------------

namespace {

// Where the reader is in a session's first lines.
enum FirstLinesStep {
    AT_START,       // what the session shows may be said, or the events begin
    AFTER_MESH,     // mesh-file must follow
    AFTER_MESH_FILE // mesh-options must follow
};

// The words of the options line: --up U --front F [--keep-winding].
bool parseMeshOptions(char* text, MeshOptions* options, std::string* why) {
    const char* words[6];
    int count = 0;
    for (char* word = std::strtok(text, " \t"); word && count < 6; word = std::strtok(nullptr, " \t"))
        words[count++] = word;
    const bool keep = count == 5 && std::strcmp(words[4], OPTION_KEEP_WINDING) == 0;
    if ((count != 4 && !keep) || std::strcmp(words[0], OPTION_UP) != 0 || std::strcmp(words[2], OPTION_FRONT) != 0) {
        *why = MSG_RECORDING_BAD_OPTIONS;
        return false;
    }
    *why = axesFault(words[1], words[3]);
    options->up = words[1];
    options->front = words[3];
    options->keepWinding = keep;
    return why->empty();
}

// One of the first lines (`word` and the rest of the line, `value`):
// whether it is one, and when it is, `why` is "" or what is wrong with it.
// A session's account is complete at "models" or "mesh-options".
bool firstLine(const std::string& word, char* value, FirstLinesStep* step, RecordedModels* account, bool* complete,
               std::string* why) {
    *complete = false;
    why->clear();
    const bool models = word == WORD_MODELS, mesh = word == WORD_MESH, file = word == WORD_MESH_FILE,
               options = word == WORD_MESH_OPTIONS;
    if (!models && !mesh && !file && !options) return false;
    const FirstLinesStep expected = models || mesh ? AT_START : file ? AFTER_MESH : AFTER_MESH_FILE;
    if (*step != expected) {
        *why = MSG_RECORDING_FIRST_LINES_ORDER;
    } else if (models) {
        if (std::strcmp(value, WORD_BUNDLED) != 0) *why = MSG_RECORDING_BAD_MODELS;
        *account = RecordedModels();
        account->shown = RecordedModels::BUNDLED;
        *complete = true;
    } else if (mesh) {
        *account = RecordedModels();
        account->shown = RecordedModels::MESH;
        if (!unescapedName(value, &account->given)) *why = MSG_RECORDING_BAD_NAME;
        *step = AFTER_MESH;
    } else if (file) {
        if (!unescapedName(value, &account->path)) *why = MSG_RECORDING_BAD_NAME;
        else if (account->path[0] != '/') *why = MSG_RECORDING_NOT_ABSOLUTE;
        *step = AFTER_MESH_FILE;
    } else {
        parseMeshOptions(value, &account->options, why);
        *step = AT_START;
        *complete = true;
    }
    return true;
}

// What the reader knows of the recording so far.
struct LogReader {
    const std::string& path;
    std::vector<LoggedEvent>* events;  // nullptr: only checked
    RecordedModels* shown;             // nullptr: not asked
    long* complete;                    // the complete lines taken
    long number = 0;                   // of the line being read
    FirstLinesStep step = AT_START;
    RecordedModels account;            // of the session whose first lines are being read
    bool eventsSeen = false, sessionMarked = false;
};

// The recording opened, when it is a regular file, with room made in
// `events` for as many as it can hold. nullptr with the error otherwise.
FILE* openLog(const std::string& path, std::vector<LoggedEvent>* events, long maxLines, std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = formatted(MSG_RECORDING_NOT_A_FILE, path.c_str());
        return nullptr;
    }
    FILE* file = openRegularFile(path.c_str());
    if (!file) {
        *error = formatted(MSG_RECORDING_UNREAD, path.c_str(), std::strerror(errno));
        return nullptr;
    }
    if (events && fstat(fileno(file), &info) == 0) {
        const long most = (long)(info.st_size / SHORTEST_LINE) + 1;
        events->reserve(events->size() + (size_t)(most < maxLines ? most : maxLines));
    }
    return file;
}

enum LineTaken {
    LINE_READ,     // a whole line, its line end removed
    LINE_NONE,     // the end of the file, or a last line cut short (the warning says so)
    LINE_REFUSED,  // one line too many, or one too long (the error says which)
};

// The next line into `buffer`, without its line end (LF or CRLF), and its length.
LineTaken takeLine(FILE* file, std::vector<char>* buffer, long maxLines, LogReader* r, size_t* length,
                   std::string* warning, std::string* error) {
    char* line = buffer->data();
    if (!std::fgets(line, (int)buffer->size(), file)) return LINE_NONE;
    r->number++;
    *length = std::strlen(line);
    const bool whole = *length > 0 && line[*length - 1] == '\n';
    if (!whole && std::feof(file) && *length + 1 < buffer->size()) {
        // Cut short where the recording stopped: its event is unknown.
        if (warning) *warning = formatted(MSG_RECORDING_CUT_SHORT, r->path.c_str(), r->number);
        return LINE_NONE;
    }
    if (r->number > maxLines) {
        *error = formatted(MSG_RECORDING_TOO_LONG, r->path.c_str(), maxLines);
        return LINE_REFUSED;
    }
    if (!whole) {
        *error = formatted(MSG_RECORDING_BAD_LINE, r->path.c_str(), r->number);
        return LINE_REFUSED;
    }
    line[--*length] = '\0';
    if (*length > 0 && line[*length - 1] == '\r') line[--*length] = '\0';  // a CRLF line end
    return LINE_READ;
}

// One of a session's first lines: false when `line` is none. When it is
// one, `ok` says whether it was good (the error otherwise); a first line
// after events begins another session, which ends the replay's events.
bool takeFirstLine(char* line, LogReader* r, bool* ok, std::string* error) {
    const size_t wordLength = std::strcspn(line, " \t");
    const std::string word(line, wordLength);
    std::string why;
    bool accountComplete = false;
    char* value = line + wordLength + (line[wordLength] ? 1 : 0);
    if (!firstLine(word, value, &r->step, &r->account, &accountComplete, &why)) return false;
    if (!why.empty()) {
        *error = formatted(MSG_RECORDING_BAD_FIRST_LINE, r->path.c_str(), r->number, why.c_str());
        *ok = false;
        return true;
    }
    ++*r->complete;
    if (r->eventsSeen && !r->sessionMarked && r->events) {
        LoggedEvent marker;
        marker.kind = LOGGED_SESSION;
        r->events->push_back(marker);
    }
    r->sessionMarked = r->sessionMarked || r->eventsSeen;
    if (accountComplete && !r->eventsSeen && r->shown) *r->shown = r->account;
    return true;
}

// An event line ("mouse 0 1 20 30", at most MAX_EVENT_LINE bytes with its
// line end) into `event`; false when it is none.
bool parseEventLine(char* line, size_t length, LoggedEvent* event) {
    char* words[6];
    int count = 0;
    for (char* w = std::strtok(line, " \t\r"); w && count < 6; w = std::strtok(nullptr, " \t\r"))
        words[count++] = w;
    const LogForm* form = nullptr;
    for (const LogForm& f : FORMS)
        if (count > 0 && std::strcmp(words[0], f.word) == 0) form = &f;
    int values[4] = {0, 0, 0, 0};
    bool ok = length + 1 <= MAX_EVENT_LINE && form && count == 1 + form->numbers;
    for (int i = 0; ok && i < form->numbers; i++) ok = parseNumber(words[1 + i], &values[i]);
    if (ok && (form->kind == LOGGED_KEY || form->kind == LOGGED_SPECIAL)) ok = values[0] >= 0 && values[0] <= 255;
    if (!ok) return false;
    event->kind = form->kind;
    event->a = values[0];
    event->b = values[1];
    event->c = values[2];
    event->d = values[3];
    return true;
}

// readEventLog, also counting the complete lines it took: line by line, a
// session's first lines or its events, until the end, a fault or a last
// line cut short.
bool readLog(const std::string& path, std::vector<LoggedEvent>* events, std::string* error, std::string* warning,
             long maxLines, long* complete, RecordedModels* shown) {
    FILE* file = openLog(path, events, maxLines, error);
    if (!file) return false;
    std::vector<char> buffer(MAX_LINE);
    LogReader r{path, events, shown, complete, 0, AT_START, RecordedModels(), false, false};
    if (shown) *shown = RecordedModels();
    bool ok = true;
    size_t length = 0;
    LineTaken taken = LINE_NONE;
    while (ok && (taken = takeLine(file, &buffer, maxLines, &r, &length, warning, error)) == LINE_READ) {
        char* line = buffer.data();
        if (takeFirstLine(line, &r, &ok, error)) continue;
        LoggedEvent event;
        if (r.step != AT_START) {
            *error = formatted(MSG_RECORDING_BAD_FIRST_LINE, path.c_str(), r.number, MSG_RECORDING_FIRST_LINES_ORDER);
            ok = false;
        } else if (!parseEventLine(line, length, &event)) {
            *error = formatted(MSG_RECORDING_BAD_LINE, path.c_str(), r.number);
            ok = false;
        } else {
            ++*complete;
            r.eventsSeen = true;
            if (events) events->push_back(event);
        }
    }
    if (taken == LINE_REFUSED) ok = false;
    if (ok && std::ferror(file)) {
        *error = formatted(MSG_RECORDING_UNREAD, path.c_str(), std::strerror(errno));
        ok = false;
    }
    std::fclose(file);
    return ok;
}

}  // namespace

bool readEventLog(const std::string& path, std::vector<LoggedEvent>* events, std::string* error,
                  std::string* warning, long maxLines, RecordedModels* shown) {
    long complete = 0;
    return readLog(path, events, error, warning, maxLines, &complete, shown);
}

// --- Replay -------------------------------------------------------------------

void prepareReplay(std::vector<LoggedEvent>* events) {
    bool framed = false;
    for (size_t i = 0; i < events->size(); i++) {
        LoggedEvent& e = (*events)[i];
        if ((e.kind == LOGGED_KEY && e.a == KEY_ESCAPE) || e.kind == LOGGED_SESSION) {
            events->resize(i);  // the viewer ended here
            break;
        }
        if (e.kind != LOGGED_DISPLAY) continue;
        e.repeatsFrame = framed;
        framed = true;
    }
    // The last turn of a run turns the slot: after the events' end too.
    for (size_t i = 0; i + 1 < events->size(); i++)
        (*events)[i].turnFollows = turnEvent((*events)[i]) && turnEvent((*events)[i + 1]);
}

namespace {

// What a frame's drawing depends on and leaves behind, apart from the view
// (rotation and pan, undone by the frame's pop) and the mesh's vertices
// (perturbed by p): the GL state a mode body sets is a function of these
// (the projection of the window's size and the depth shift, the colour
// mask of showObject, ...), and so are the flags that modes 0 and 10 force
// and reset. A frame that starts with the values the previous frame left
// sets nothing that is not already so. All fields are 4 bytes: no padding
// for memcmp to read.
struct FrameInputs {
    int displayMode, currentModel, showObject, charcoalMode, withRidges;
    float lineWidth, scaleT, sharpThreshold, offsetUnits, backfaceThreshold;
    int windowWidth, windowHeight;
};

FrameInputs frameInputs() {
    return {viewer.displayMode,    viewer.currentModel, viewer.showObject,     viewer.charcoalMode,
            viewer.withRidges,     viewer.lineWidth,    viewer.scaleT,         viewer.sharpThreshold,
            viewer.offsetUnits,    viewer.backfaceThreshold, viewer.windowWidth, viewer.windowHeight};
}

// The replay's last display: what it left (drawn or skipped alike).
FrameInputs afterLastFrame;

void replayDisplay(const LoggedEvent& event) {
    const FrameInputs now = frameInputs();
    const DisplayMode* mode = findDisplayMode(viewer.displayMode);
    const bool same = std::memcmp(&now, &afterLastFrame, sizeof now) == 0;
    if (!event.repeatsFrame || !same || (mode && mode->stepsEachFrame)) display();
    afterLastFrame = frameInputs();
}

}  // namespace

void replayEvent(const LoggedEvent& event) {
    switch (event.kind) {
        case LOGGED_RESHAPE: reshape(event.a, event.b); break;
        case LOGGED_MENU: menu(event.a); break;
        case LOGGED_KEY: keyboard((unsigned char)event.a, event.b, event.c); break;
        case LOGGED_MOUSE: mouse(event.a, event.b, event.c, event.d); break;
        case LOGGED_MOTION: motion(event.a, event.b); break;
        case LOGGED_DISPLAY: replayDisplay(event); break;
        case LOGGED_SPECIAL:
            if (event.turnFollows)
                composeMeshTurn(event.a == SPECIAL_F2);
            else
                specialKey(event.a, event.b, event.c);
            break;
        case LOGGED_SESSION: break;  // prepareReplay ends the events before it
    }
}
