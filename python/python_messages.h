// python_messages.h - the reasons the Python module's importer server hands
// back, in one table (the module raises them with the file's name before).
#pragma once

#include "import/mesh_wire.h"

constexpr const char* PY_IMPORTER_UNREACHABLE = "the importer cannot be reached";
constexpr const char* PY_NO_ANSWER = "the importer ended without an answer";
constexpr const char* PY_ANSWER_INCOHERENT = "the importer's answer does not hold together";
constexpr const char* PY_ANSWER_CUT_SHORT = "the importer ended before its answer was complete";

// What the module says of each thing the wire reader finds wrong with an
// answer (WIRE_TAKEN: the answer's own reason).
constexpr const char* PY_VERDICT_REASONS[WIRE_VERDICT_COUNT] = {
    "",                    // WIRE_TAKEN
    PY_NO_ANSWER,          // WIRE_NO_HEADER
    PY_ANSWER_INCOHERENT,  // WIRE_NOT_OURS
    PY_NO_ANSWER,          // WIRE_REASON_TOO_LONG
    PY_ANSWER_INCOHERENT,  // WIRE_TOO_BIG
    PY_NO_ANSWER,          // WIRE_NO_REASON
    PY_ANSWER_CUT_SHORT,   // WIRE_CUT_SHORT
    PY_ANSWER_INCOHERENT,  // WIRE_BAD_INDEX
    PY_ANSWER_INCOHERENT,  // WIRE_LEFT_OVER
};
