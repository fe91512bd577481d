// worker_protocol.h - the lines between finlines-batch and its workers.
//
// One message a line: its kind's word, then its whole-number fields, then
// its free text when the kind has one (the rest of the line), separated by
// single blanks. The table of kinds (worker_protocol.cpp) is the one
// place that says what each carries; both sides write and read through it.
// A line holds at most WORKER_LINE_BYTES with its line end: a text is cut
// to fit when the line is made, and a longer line, an unknown kind or a
// field that is not what its kind says is refused when it is read.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t WORKER_LINE_BYTES = 16384;

enum WorkerMessageKind {
    WORKER_JOB,          // to the worker: draw job `index`
    WORKER_READY,        // its mesh server runs: it takes jobs
    WORKER_CANNOT_DRAW,  // it cannot draw here (text: why); it ends
    WORKER_READING,      // its server reads mesh `mesh`
    WORKER_LOADED,       // mesh `mesh` is in the slot (or refused), turned as `axes` says (axesPairCode; 0: not turned)
    WORKER_READ_BACK,    // job `index` is drawn and read back: its files are being written, another job may come
    WORKER_DRAWN,        // job `index` drawn in `micros`, `frameMicros` of them the frame
    WORKER_MESH_FAILED,  // job `index` failed for its mesh after `micros` (text: why)
    WORKER_PICTURE_FAILED,  // job `index` failed for its picture after `micros` (text: why)
    WORKER_STOPPED,      // job `index`: its mesh's reading was interrupted
    WORKER_SERVER_ENDED,  // job `index`: its mesh server ended while reading (text: how); the worker ends
    WORKER_MESSAGE_KINDS
};

struct WorkerMessage {
    WorkerMessageKind kind = WORKER_READY;
    // The kind's fields in the table's order: an index (a job's or a
    // mesh's), then microseconds.
    long numbers[3] = {0, 0, 0};
    std::string text;  // one line: line ends become blanks
};

// The message as one line with its line end.
std::string workerLine(const WorkerMessage& message);
// A line without its line end; false when it is not a message of the table.
bool parseWorkerLine(const std::string& line, WorkerMessage* message);
