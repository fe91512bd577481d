// import_messages.h - the reasons the import layer hands back, in one table.
//
// Each is a printf format of one line without its line end; the caller
// puts the file's name before it. Their wording is what users and scripts
// see (and what the tests compare), so change none lightly.
#pragma once

#include <string>

// One printf text as a string, whatever its length (a path may be long).
std::string formatReason(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- the file before the importer sees it (guard.cpp) ----------------------
constexpr const char* IMPORT_CANNOT_READ = "cannot be read: %s";
constexpr const char* IMPORT_IS_FOLDER = "is a folder, not a mesh file";
constexpr const char* IMPORT_NOT_REGULAR = "is not a regular file (a device, a FIFO or a socket), so it is not read";

// --- the importer's child and how it ended (guard.cpp) ---------------------
constexpr const char* IMPORT_CANNOT_START = "cannot start the importer: %s";
constexpr const char* IMPORT_TOO_MUCH_ANSWER = "the importer handed back more than a mesh this size can be";
constexpr const char* IMPORT_LATE = "the importer did not finish within %d s";
constexpr const char* IMPORT_CPU_TIME = "the importer took more than %d s of processor time on it";
constexpr const char* IMPORT_KILLED = "the importer was killed while reading it (too much time or memory)";
constexpr const char* IMPORT_CRASHED = "the importer crashed on it (%s)";
constexpr const char* IMPORT_SIGNAL_NUMBER = "signal %d";  // a signal without a name
constexpr const char* IMPORT_NO_MEMORY = "the importer needed more than %d MB of memory for it";
constexpr const char* IMPORT_EXIT_STATUS = "the importer ended with status %d on it";

// --- the child's answer (guard.cpp), by what the wire reader found ----------
constexpr const char* IMPORT_NO_ANSWER = "the importer ended without handing back a mesh";
constexpr const char* IMPORT_NOT_A_MESH = "the importer handed back something that is not a mesh";
constexpr const char* IMPORT_CUT_SHORT = "the importer handed back a mesh cut short";
constexpr const char* IMPORT_TOO_BIG =
    "holds more than %ld triangles or %ld vertices, more than can be simplified here";
constexpr const char* IMPORT_BAD_INDEX = "a face refers to a vertex the file does not have";
// A refusal that came without its reason.
constexpr const char* IMPORT_NO_REASON = "cannot be read as a mesh";

// --- what the file declares (declared_counts.cpp) ---------------------------
constexpr const char* IMPORT_DECLARED_PREFIX = "cannot be read as a mesh: %s";
constexpr const char* PLY_IMPOSSIBLE_COUNT = "its PLY header declares an impossible number of %s elements: %s";
constexpr const char* PLY_NO_END_HEADER = "its PLY header has no end_header line within its first 64 KB";
constexpr const char* PLY_TOO_FEW_BYTES = "its PLY header promises %s, but only %llu bytes follow it";
constexpr const char* PLY_ENDS_AFTER = "its PLY header promises %s, but the file ends after %llu";
constexpr const char* PLY_NO_LIST_LENGTH = "%s %llu of its PLY data lacks a list length";
constexpr const char* PLY_ENDS_IN = "its PLY header promises %s, but the file ends in %s %llu";
constexpr const char* PLY_LIST_CLAIMS = " (which claims %llu values)";  // after PLY_ENDS_IN, for a list
constexpr const char* PLY_NEGATIVE_LIST = "%s %llu of its PLY data has a negative list length";
constexpr const char* PLY_SHORT_LINE = "%s %llu of its PLY data declares %llu values but its line holds %zu";
constexpr const char* PLY_DATA_SHORT = "its PLY data is shorter than its header declares";
constexpr const char* OFF_TOO_FEW_BYTES = "its OFF header promises %s and %s, more than its %llu bytes can hold";
constexpr const char* OFF_VERTEX_MISSING = "its OFF header promises %s, but vertex %llu is missing or incomplete";
constexpr const char* OFF_FACE_MISSING = "its OFF header promises %s, but face %llu is missing";
constexpr const char* OFF_FACE_CORNERS = "OFF face %llu claims %llu corners, its line gives %zu";
constexpr const char* OFF_FACE_INDEX = "OFF face %llu refers to vertex %s, but the file has %s (counted from 0)";
constexpr const char* COLLADA_NEGATIVE_INDEX = "its Collada index lists hold a negative index";

// --- the files a mesh file names (contained_io.cpp) -------------------------
constexpr const char* IMPORT_REFERENCE_NOT_REGULAR =
    "refers to %s, which is not a regular file (a device, a FIFO or a socket), so it is not read";
constexpr const char* IMPORT_REFERENCE_OUTSIDE =
    "refers to %s, which is outside its folder; --allow-outside-references lets it be read";
constexpr const char* IMPORT_REFERENCE_CHANGED = "refers to %s, which changed while it was being opened";

// --- simplification (decimate.cpp) ------------------------------------------
constexpr const char* DECIMATE_MEMORY =
    "simplifying its %d vertices and %d triangles would take about %ld MB, more than the %d MB it may";
constexpr const char* DECIMATE_CPU_TIME = "simplifying it took more than %g s of processor time";
constexpr const char* DECIMATE_LATE = "simplifying it did not finish within %g s";
constexpr const char* DECIMATE_STOPPED_AT = " (stopped at %d %%)";  // after the time's reason

// --- reading a file through assimp (read_scene.cpp) -------------------------
// A prefix is followed by the system's or the importer's own words; a folder
// is IMPORT_IS_FOLDER, a face outside the vertices IMPORT_BAD_INDEX.
constexpr const char* IMPORT_UNREADABLE = "cannot be read: ";
constexpr const char* IMPORT_NOT_READ_AS_MESH = "cannot be read as a mesh: ";
constexpr const char* IMPORT_NO_SCENE = "holds no scene to convert";
constexpr const char* IMPORT_NO_FACES = "holds no faces";
constexpr const char* IMPORT_POINT_CLOUD = "holds only points (a point cloud), no faces to draw";
constexpr const char* IMPORT_POINTS_AND_LINES = "holds only points and lines, no faces";
constexpr const char* IMPORT_FACE_WITHOUT_CORNERS = "a face has no corners (is the file cut short?)";

// --- preparing it for a slot (prepare.cpp) ----------------------------------
constexpr const char* IMPORT_NOT_FINITE = "vertex %d has a coordinate that is not a finite number";
constexpr const char* IMPORT_BEYOND_32_BITS = "vertex %d has a coordinate beyond the 32-bit numbers of a mesh file (%g)";
constexpr const char* IMPORT_NO_TRIANGLES = "holds no triangles";
constexpr const char* IMPORT_MORE_THAN_SLOT =
    "%d vertices and %d triangles are more than a viewer slot holds (%d vertices, %d triangles); --decimate "
    "simplifies it to fit";
constexpr const char* IMPORT_NOTHING_KEPT =
    "nothing can be kept: none of its %d triangles has an area (its vertices lie at one point or on one line)";
constexpr const char* IMPORT_NOTHING_LEFT = "nothing is left to draw once it is simplified to fit a viewer slot";
constexpr const char* IMPORT_STUCK = "cannot be simplified to fit a viewer slot: stuck at %d vertices and %d triangles";
constexpr const char* IMPORT_NO_EXTENT = "has no extent to scale: all its vertices are at one point";
constexpr const char* IMPORT_TOO_LARGE = "its coordinates are too large for the model format's 32-bit numbers";

// --- the axes chosen for a file the command line gives none (choose_axes.cpp) -
// One line after the axes on the console: which evidence won and how
// strongly, by the resting scores (0..1, restingScore in import.h).
// The format's up kept: its files' name ("OBJ files"), the axis, the score there, the best other.
constexpr const char* IMPORT_AXES_FORMAT_STANDS = "%s are %s-up and it stands so (resting %.2f, at best %.2f on %s)";
constexpr const char* IMPORT_AXES_FORMAT_NO_BASE =
    "%s are %s-up and it rests well on no other axis (resting %.2f, at best %.2f on %s)";
// The format's up overruled: the axis taken and its score, by the other
// convention or by the base it rests on, then why the format's would not do
// (its files' name, its axis, and its score).
constexpr const char* IMPORT_AXES_OTHER_CONVENTION = "%s is up, as the other convention has it (resting %.2f)";
constexpr const char* IMPORT_AXES_RESTS_INSTEAD = "%s is up: it rests on its base (resting %.2f)";
constexpr const char* IMPORT_AXES_WOULD_TOPPLE = ", where %s' %s-up would topple (%.2f)";
constexpr const char* IMPORT_AXES_ON_ITS_SIDE = ", where %s' %s-up would lay it on its side (its mirror plane level)";
// A format without an up: the axis taken, its score, the next best.
constexpr const char* IMPORT_AXES_RESTS = "%s is up: it rests on its base (resting %.2f, next %.2f on %s)";
// The front, after one of those: across a mirror plane; along it, or without
// one, from the side that shows more (the triangles seen from it and from
// the opposite side).
// An open side (its depth behind the box's face, and the opposite side's).
constexpr const char* IMPORT_AXES_OPEN_SIDE = "seen from its open side (%.2f deep, %.2f behind)";
constexpr const char* IMPORT_AXES_ACROSS_PLANE = "seen across its mirror plane";
constexpr const char* IMPORT_AXES_ALONG_PLANE =
    "seen along its mirror plane, from the side that shows more (%d triangles seen, %d from behind)";
constexpr const char* IMPORT_AXES_SHOWS_MOST = "seen from the side that shows the most (%d triangles seen, %d from behind)";
