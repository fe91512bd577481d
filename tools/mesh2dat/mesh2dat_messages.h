// mesh2dat_messages.h - every text mesh2dat prints itself. The reasons
// for a refused file come from the import steps and the viewer's reader.
#pragma once

// --help: the head, one entry an option (mesh2dat's option table lays each
// out: the name and value, then the text, its lines indented alike), the foot.
constexpr const char* MESH2DAT_HELP_HEAD =
    "usage: mesh2dat [options] INPUT -o OUTPUT.dat\n"
    "Converts a mesh file to the finlines model format (vertex count, one\n"
    "vertex a line, triangle count, one index triple a line). INPUT is any\n"
    "format assimp reads (OBJ, PLY, STL, OFF, glTF, ...) or a finlines .dat\n"
    "file, which is read by the viewer's own reader. Polygons are split into\n"
    "triangles, all meshes are merged under their node transforms, and\n"
    "vertices at the same position are joined.\n"
    "\n";
// Each entry's line breaks are made by hand, with no indent and no final newline. Text starts
// after 21 characters, so a line of 57, like the last one of --decimate, ends at column 78.
constexpr const char* MESH2DAT_HELP_OUTPUT =
    "the model file to write (required): a regular file, or\n"
    "a symbolic link to one, whose target is replaced (the\n"
    "link stays); its mode (and, for root, its owner) is\n"
    "kept. It is replaced only by a file the viewer's\n"
    "reader has accepted";
// Names, numbers and scales pair up by order: venus is slot 0 with x36, so its file is written
// with a largest extent of 300 / 36, about 8.33 units.
constexpr const char* MESH2DAT_HELP_SLOT =
    "size for a viewer slot: face, venus, jeep, bunny (or\n"
    "the slot numbers 3, 0, 1, 2): centred at the origin and\n"
    "scaled so that, after the slot's own load scale (x1,\n"
    "x36, x300, x300), the largest extent is 300 units";
// With --slot jeep, a size of 600 puts 600 / 300 = 2 units in the file; without --slot the file
// itself measures 600.
constexpr const char* MESH2DAT_HELP_SIZE =
    "the largest extent S instead of 300 (after the slot's\n"
    "scale when --slot is given, else as written)";
constexpr const char* MESH2DAT_HELP_UP =
    "the model's up axis: x, y, z, -x, -y or -z; it is turned\n"
    "to up in the viewer's default view (+z)";
// From "Without --up and --front" on, the text is about neither option being given, so a change to
// either default belongs here.
constexpr const char* MESH2DAT_HELP_FRONT =
    "the axis the model's front faces; it is turned towards\n"
    "the viewer in the default view (-x) (with --up alone:\n"
    "side-on, as finlines and finlines-shot show it: the\n"
    "view looks across the thinnest horizontal extent; with\n"
    "--front alone: up is y, or z when front is y)\n"
    "Without --up and --front a mesh file is taken as y-up,\n"
    "assimp's convention for every format, and turned\n"
    "side-on: the view looks across its thinnest horizontal\n"
    "extent, so that long models show their side. A .dat\n"
    "file is in the viewer's own axes already and stays.";
constexpr const char* MESH2DAT_HELP_KEEP_WINDING =
    "keep the file's triangle winding; without it each closed\n"
    "part of a mesh file is wound so its normals point\n"
    "outwards (open parts always stay as they are)";
// Reversing 0 1 2 gives 0 2 1: the same face with its normal pointing the other way.
constexpr const char* MESH2DAT_HELP_FLIP =
    "reverse every triangle (the viewer's front faces are\n"
    "counter-clockwise)";
constexpr const char* MESH2DAT_HELP_ORIENT = "wind each closed part outwards, for a .dat file too";
// The capacity is spelled out as plain text, so it must be changed by hand whenever the viewer's
// limits change.
constexpr const char* MESH2DAT_HELP_DECIMATE =
    "simplify a mesh above the viewer's capacity (70000\n"
    "vertices, 140000 triangles) by quadric-error edge\n"
    "collapse until it fits; without it such a mesh is refused";
// At the default the elapsed limit is 2 x 30 + 5 = 65 s, which also ends an importer that waits
// without using the processor.
constexpr const char* MESH2DAT_HELP_TIME_LIMIT =
    "seconds of processor time the importer may take on the\n"
    "file (default 30; it is stopped after twice that and\n"
    "5 s more in elapsed time)";
constexpr const char* MESH2DAT_HELP_MEMORY_LIMIT =
    "memory the importer may take (default 1024)\n"
    "The simplification of --decimate may take twice the\n"
    "importer's time and as much memory";
constexpr const char* MESH2DAT_HELP_OUTSIDE =
    "read the files a mesh file names (glTF buffers, OBJ\n"
    "material libraries, images) also outside its folder;\n"
    "without it a mesh file naming one (through .. or a\n"
    "symbolic link) is refused. Named files that are not\n"
    "regular files are always refused";
constexpr const char* MESH2DAT_HELP_HELP = "this text";
constexpr const char* MESH2DAT_HELP_VERSION = "the version, and the git revision it was built from";
// Unlike the entries, the foot brings its own blank line and final newline. Scripts rely on the
// three statuses, so they must agree with what the program returns.
constexpr const char* MESH2DAT_HELP_FOOT =
    "\n"
    "A .dat file without --slot, --size, --up, --front, --flip and --orient is\n"
    "written as it is. The importer runs in a process of its own under the\n"
    "limits above: a file that crashes it, hangs it or needs too much is\n"
    "refused.\n"
    "Exit status: 0 written, 1 the input could not be converted (nothing\n"
    "written), 2 bad command line.\n";
// An entry: "  NAME VALUE" in a column this wide, then the text; a longer
// name stands on a line of its own.
constexpr int MESH2DAT_HELP_COLUMN = 21;

// A bad command line: one line "mesh2dat: <what>", status 2.
constexpr const char* MESH2DAT_USAGE_ERROR = "mesh2dat: %s%s\n";
// A whole message in itself: the second %s of the format above still needs an argument, an empty
// string.
constexpr const char* MESH2DAT_NEEDS_FILE = "-o needs a file name";
constexpr const char* MESH2DAT_NEEDS_SLOT = "--slot needs a slot name";
// The trailing space is needed, as the refused value follows as the second %s: "... or 0 to 3, not
// car".
constexpr const char* MESH2DAT_BAD_SLOT = "--slot takes face, venus, jeep, bunny or 0 to 3, not ";
constexpr const char* MESH2DAT_NEEDS_SIZE = "--size needs a number";
// Zero is excluded because scaling to it would put every vertex at one point.
constexpr const char* MESH2DAT_BAD_SIZE = "--size takes a positive number, not ";
// Starts with a space because the option's name goes before it, as in "--up needs an axis". Name
// and text then fill both %s.
constexpr const char* MESH2DAT_NEEDS_AXIS = " needs an axis: x, y, z, -x, -y or -z";
// Names no option, since this text and the refused value already take both %s.
constexpr const char* MESH2DAT_BAD_AXIS = "an axis is x, y, z, -x, -y or -z, not ";
constexpr const char* MESH2DAT_NEEDS_WHOLE_NUMBER = " needs a whole number";
constexpr const char* MESH2DAT_BAD_TIME_LIMIT = "--time-limit takes 1 to 3600 seconds, not ";
// The top value is 1024 x 1024 MB, or 2^40 bytes, so a count in bytes needs a 64-bit type.
constexpr const char* MESH2DAT_BAD_MEMORY_LIMIT = "--memory-limit takes 1 to 1048576 MB, not ";
constexpr const char* MESH2DAT_TWO_INPUTS = "only one input file, but also ";
constexpr const char* MESH2DAT_NO_INPUT = "no input file";
constexpr const char* MESH2DAT_NO_OUTPUT = "no output file: name it with -o";
// One reverses every triangle, the other chooses for each part, so the result of both would depend
// on their order.
constexpr const char* MESH2DAT_FLIP_AND_ORIENT = "--flip and --orient exclude each other";
constexpr const char* MESH2DAT_KEEP_AND_TURN = "--keep-winding excludes --flip and --orient";

// Any option it does not know, one line, status 2.
constexpr const char* MESH2DAT_UNKNOWN_OPTION = "mesh2dat: unknown option '%s' (see 'mesh2dat --help')\n";

// A file that cannot be converted: "mesh2dat: <path>: <why>", status 1.
constexpr const char* MESH2DAT_FAILED = "mesh2dat: %s: %s\n";
// Arguments in order: path, slot name, slot number, the name given, its number. A file sized for
// jeep measures 1 unit, and in the venus slot would show at 36 instead of 300.
constexpr const char* MESH2DAT_OTHER_SLOT =
    "mesh2dat: warning: %s is the viewer's %s file (slot %d), but --slot %s sizes it for slot %d\n";
// The carriage return redraws the same line, and the fixed width lets 100 overwrite 9 cleanly. No
// newline ends it, so one must be printed before other text.
constexpr const char* MESH2DAT_PROGRESS = "\rmesh2dat: simplifying ... %3d %%";

// The summary: "<output>: N vertices, M triangles, extent E; <changes>".
constexpr const char* MESH2DAT_SUMMARY = "%s: %d vertices, %d triangles, extent %s; %s\n";
constexpr const char* MESH2DAT_UNCHANGED = "written unchanged";
constexpr const char* MESH2DAT_EXTENT = "%s x %s x %s";
// Goes straight after the extent, hence the leading space.
constexpr const char* MESH2DAT_EXTENT_SCALED = " (largest %s after the slot's load scale x%s)";
// The changes, joined by ", ".
constexpr const char* MESH2DAT_MERGED = "merged %d duplicate vertices";
constexpr const char* MESH2DAT_TWINS = "dropped %d triangles lying back to back on their twins";
constexpr const char* MESH2DAT_DROPPED = "dropped %d points and lines";
constexpr const char* MESH2DAT_JOINED = "joined %d meshes";
// These are the counts before simplification; the summary's own are those written.
constexpr const char* MESH2DAT_DECIMATED = "decimated from %d vertices and %d triangles";
// The last %s takes the side-on note below or an empty string.
constexpr const char* MESH2DAT_TURNED = "turned: %s is up, %s towards the viewer%s";
constexpr const char* MESH2DAT_SIDE_ON = " (side-on)";
constexpr const char* MESH2DAT_FLIPPED = "flipped";
constexpr const char* MESH2DAT_ORIENTED = "oriented %d closed parts (%d turned outside in)";
constexpr const char* MESH2DAT_OPEN_TURNED = ", %d open parts turned outward (most of their faces pointed inward)";
// Brings its own comma because it extends the entry before it; joined as a separate change it
// would get two.
constexpr const char* MESH2DAT_OPEN_PARTS = ", %d open parts left as they were";
constexpr const char* MESH2DAT_SCALED = "centred, scaled by %s";
