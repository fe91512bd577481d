// worker_protocol.cpp - see worker_protocol.h.
#include "tools/batch/worker_protocol.h"

#include <cstring>

namespace {

struct MessageRow {
    WorkerMessageKind kind;
    const char* word;
    int numbers;   // whole-number fields, each 0 or more
    bool text;     // a free text after them
};

// One row a kind: the table both sides read.
constexpr MessageRow MESSAGES[] = {
    {WORKER_JOB, "J", 1, false},             // J index
    {WORKER_READY, "READY", 0, false},       // READY
    {WORKER_CANNOT_DRAW, "X", 0, true},      // X reason
    {WORKER_READING, "R", 1, false},         // R mesh
    {WORKER_LOADED, "L", 2, false},          // L mesh axes
    {WORKER_READ_BACK, "B", 1, false},       // B index
    {WORKER_DRAWN, "D", 3, false},           // D index micros frameMicros
    {WORKER_MESH_FAILED, "M", 2, true},      // M index micros reason
    {WORKER_PICTURE_FAILED, "P", 2, true},   // P index micros reason
    {WORKER_STOPPED, "S", 1, false},         // S index
    {WORKER_SERVER_ENDED, "E", 1, true},     // E index how
};
static_assert(sizeof MESSAGES / sizeof MESSAGES[0] == WORKER_MESSAGE_KINDS, "a row for every kind");

// No field reaches this: a job's index, a mesh's, microseconds of a job
// (eleven days).
constexpr long MOST = 999999999999L;

const MessageRow* rowOf(WorkerMessageKind kind) {
    for (const MessageRow& row : MESSAGES)
        if (row.kind == kind) return &row;
    return nullptr;
}

// A whole number of at most 12 digits at `*at`, which moves past it.
bool takeNumber(const char** at, long* out) {
    const char* p = *at;
    long v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (++digits > 12) return false;
        v = v * 10 + (*p - '0');
    }
    if (digits == 0) return false;
    *at = p;
    *out = v;
    return true;
}

}  // namespace

std::string workerLine(const WorkerMessage& message) {
    const MessageRow* row = rowOf(message.kind);
    if (!row) return std::string();
    std::string line = row->word;
    for (int i = 0; i < row->numbers; i++) {
        const long n = message.numbers[i];
        line += " " + std::to_string(n < 0 ? 0 : n > MOST ? MOST : n);
    }
    if (row->text) {
        std::string text = message.text;
        for (char& c : text)
            if (c == '\n' || c == '\r') c = ' ';
        const size_t room = WORKER_LINE_BYTES - 2 - line.size();  // the blank and the line end
        if (text.size() > room) text.resize(room);
        line += " " + text;
    }
    return line + "\n";
}

bool parseWorkerLine(const std::string& line, WorkerMessage* message) {
    if (line.size() >= WORKER_LINE_BYTES || line.find('\0') != std::string::npos) return false;
    const char* at = line.c_str();
    const size_t wordEnd = line.find(' ');
    const std::string word = line.substr(0, wordEnd);
    for (const MessageRow& row : MESSAGES) {
        if (word != row.word) continue;
        *message = WorkerMessage();
        message->kind = row.kind;
        at += word.size();
        for (int i = 0; i < row.numbers; i++)
            if (*at++ != ' ' || !takeNumber(&at, &message->numbers[i])) return false;
        if (row.text) {
            if (*at++ != ' ') return false;
            message->text = at;
            return true;
        }
        return *at == '\0';
    }
    return false;
}
