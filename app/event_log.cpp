// event_log.cpp - see event_log.h.
#include "app/event_log.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/viewer.h"
#include "core/messages.h"

namespace {

// One table for both directions: the word and how many numbers follow.
struct LogForm {
    LoggedKind kind;
    const char* word;
    int numbers;
};

const LogForm FORMS[] = {
    {LOGGED_RESHAPE, "reshape", 2}, {LOGGED_MENU, "menu", 1},     {LOGGED_KEY, "key", 3},
    {LOGGED_MOUSE, "mouse", 4},     {LOGGED_MOTION, "motion", 2}, {LOGGED_DISPLAY, "display", 0},
};

FILE* recording = nullptr;

// Each line is flushed: the viewer ends by exit() from a key handler or by
// the window system, and the file must hold every event drawn by then.
void record(LoggedKind kind, int a = 0, int b = 0, int c = 0, int d = 0) {
    if (!recording) return;
    const int values[4] = {a, b, c, d};
    std::fputs(FORMS[kind].word, recording);
    for (int i = 0; i < FORMS[kind].numbers; i++) std::fprintf(recording, " %d", values[i]);
    std::fputc('\n', recording);
    std::fflush(recording);
}

bool parseNumber(const char* text, int* value) {
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *value = (int)v;
    return true;
}

}  // namespace

const char* takeRecordOption(int* argc, char** argv) {
    for (int i = 1; i < *argc; i++) {
        if (std::strcmp(argv[i], "--record") != 0) continue;
        if (i + 1 >= *argc) {
            std::fprintf(stderr, "%s", MSG_RECORD_NEEDS_FILE);
            std::exit(2);
        }
        const char* path = argv[i + 1];
        for (int j = i; j + 2 <= *argc; j++) argv[j] = argv[j + 2];
        *argc -= 2;
        return path;
    }
    return nullptr;
}

bool startRecording(const char* path) {
    recording = std::fopen(path, "w");
    if (!recording) {
        std::fprintf(stderr, MSG_RECORD_FAILED, path, std::strerror(errno));
        return false;
    }
    return true;
}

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

// One printf text, whatever its length (a path may be long).
static std::string formatted(const char* format, ...) {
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

bool readEventLog(const std::string& path, std::vector<LoggedEvent>* events, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        *error = formatted(MSG_RECORDING_UNREAD, path.c_str(), std::strerror(errno));
        return false;
    }
    char line[256];
    int number = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof line, file)) {
        number++;
        const size_t length = std::strlen(line);
        const bool whole = length > 0 && line[length - 1] == '\n';
        if (whole) line[length - 1] = '\0';
        char* words[6];
        int count = 0;
        for (char* word = std::strtok(line, " \t\r"); word && count < 6; word = std::strtok(nullptr, " \t\r"))
            words[count++] = word;
        const LogForm* form = nullptr;
        for (const LogForm& f : FORMS)
            if (count > 0 && std::strcmp(words[0], f.word) == 0) form = &f;
        LoggedEvent event;
        int values[4] = {0, 0, 0, 0};
        ok = (whole || std::feof(file)) && form && count == 1 + form->numbers;
        for (int i = 0; ok && i < form->numbers; i++) ok = parseNumber(words[1 + i], &values[i]);
        if (ok && form->kind == LOGGED_KEY) ok = values[0] >= 0 && values[0] <= 255;
        if (!ok) {
            *error = formatted(MSG_RECORDING_BAD_LINE, path.c_str(), number);
            break;
        }
        event.kind = form->kind;
        event.a = values[0];
        event.b = values[1];
        event.c = values[2];
        event.d = values[3];
        events->push_back(event);
    }
    if (ok && std::ferror(file)) {
        *error = formatted(MSG_RECORDING_UNREAD, path.c_str(), std::strerror(errno));
        ok = false;
    }
    std::fclose(file);
    return ok;
}

void replayEvent(const LoggedEvent& event) {
    switch (event.kind) {
        case LOGGED_RESHAPE: reshape(event.a, event.b); break;
        case LOGGED_MENU: menu(event.a); break;
        case LOGGED_KEY: keyboard((unsigned char)event.a, event.b, event.c); break;
        case LOGGED_MOUSE: mouse(event.a, event.b, event.c, event.d); break;
        case LOGGED_MOTION: motion(event.a, event.b); break;
        case LOGGED_DISPLAY: display(); break;
    }
}
