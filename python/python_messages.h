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

// --- the arguments, in Python's words (arguments.cpp, module.cpp) -----------
// What a keyword must be, then what it was ("not (10,)").
constexpr const char* PY_NUL_IN_PATH = "%s must not hold a NUL character: %s";
constexpr const char* PY_MODE_NUMBER = "mode %lld is not a display mode (finlines.modes: %s)";
constexpr const char* PY_MODE_NAME = "mode '%s' is not the name of a display mode (finlines.modes: %s)";
constexpr const char* PY_MODE_TYPE = "mode must be a display mode's number or name (finlines.modes), not %s";
constexpr const char* PY_SIZE_FORM =
    "size must be (width, height), two whole numbers of pixels up to 2147483647, at least one pixel each way, not %s";
constexpr const char* PY_ROT_FORM = "rot must be (rotX, rotY), two numbers of degrees, not %s";
constexpr const char* PY_PAN_FORM = "pan must be (panX, panY, panZ), three numbers of view units, not %s";
constexpr const char* PY_FLAG_FORM = "%s must be True or False, not %s";
constexpr const char* PY_VALUE_FORM = "%s must be a number or a text, not %s";
constexpr const char* PY_LIST_FORM = "%s must be a dict of %s, not %s";
constexpr const char* PY_UNEXPECTED_KEYWORD = "unexpected keyword argument '%s'";
// An option's own reason after the keyword ("settings: unknown variable ...").
constexpr const char* PY_KEYWORD_REASON = "%s: %s";
constexpr const char* PY_KEYWORD_MUST_BE = "%s must be %s";

// --- save(): the files, all checked before anything is written ---------------
constexpr const char* PY_SAVE_EXTENSION = "save writes a .png or an .svg file (in any case), not %s";
constexpr const char* PY_SVG_EXTENSION = "svg must name an .svg file (in any case), not %s";
constexpr const char* PY_SVG_TWICE = "path %s is an SVG already; svg names the SVG written beside a PNG";
constexpr const char* PY_SAME_FILE = "path and svg name the same file, %s: one would be lost";
constexpr const char* PY_MESH_OWN_FILE = "%s is %s, the file the mesh was read from: the picture would replace it";
