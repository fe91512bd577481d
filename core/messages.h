// messages.h - every text the program prints, in one table.
//
// The console is the viewer's only report channel: texts are printf formats
// and their wording is what users and scripts see, so change none lightly.
#pragma once

// Start-up banner, one printf per line, then the prompt.
constexpr const char* MSG_BANNER[] = {
    "\n\n\nIMP : This program is *only* a demonstration using traditional API\n",
    "      Hence, performance of this version is likely to be low\n",
    "      But, there is no pre-processing and no connectivity information is used\n",
    "      During run time, processing involves only one polygon at a time\n\n",
    "      The proposed concept, when supported, is much more efficient\n\n",
    "\n\n (If the program complains about lack of Opengl32.dll\n",
    "   copy the file, Opengl32.generic.dll to Opengl32.dll in this directory)\n\n\n",
    "---Press enter to continue---\n",
};

constexpr const char* MSG_WINDOW_TITLE =
    "(Click right mouse for menu; keys l,s,z,c,L,S,Z) finlines@example.org";

// The arguments go in this order: version, renderer and vendor as strings, then the stencil depth
// as an int. reportDriver passes them so; printf would not notice two strings swapped.
constexpr const char* MSG_DRIVER_REPORT =
    "\n --Your graphics support--\n\n OpenGL Version: %s, Renderer: %s,\n Vendor: %s, Stencil bits: %d\n";
// reportStencilBits prints these for a depth below MIN_STENCIL_BITS: 5 bits warn, 6 do not. Each
// entry goes through "%s", so a percent sign in one would print as it stands and must not be
// doubled.
constexpr const char* MSG_STENCIL_WARNING[] = {
    "\n\n\n YOU DO NOT HAVE SUFFICIENT STENCIL BITS \n",
    "\n\n\n Valleys and Intersections will not be rendered correctly \n",
};

// printUsage runs after the models are loaded, so these lines follow the loading report. They pass
// through "%s" as well and are not formats themselves.
constexpr const char* MSG_USAGE[] = {
    "\n\nLeft mouse button for rotation\n",
    "\nMiddle mouse button for translation\n",
    "\nRight mouse button for menu\n\n",
};

// The window grown beyond what the graphics driver can draw (said once).
constexpr const char* MSG_WINDOW_TOO_LARGE =
    "The window of %dx%d pixels is larger than the graphics driver can draw: it is kept at %dx%d\n";

// Model loading.
constexpr const char* MSG_LOAD_VERTICES = "%s \t: Vertices : %d \t| ";
// Finishes the line MSG_LOAD_VERTICES begins, which has no line end of its own. Whatever stops the
// loading between the two leaves that line open, and MSG_LINE_END is there to close it.
constexpr const char* MSG_LOAD_TRIANGLES = "Triangles : %d \n";
constexpr const char* MSG_OPEN_FAILED = "failed to open input file %s\n";
// A refused file: "<path>: line <n>: <what>" or "<path>: <what>".
constexpr const char* MSG_REFUSED_AT_LINE = "%s: line %d: %s\n";
// For faults that belong to no single line: with MSG_READ_FAILED as the reason it gives "face.dat:
// cannot be read".
constexpr const char* MSG_REFUSED = "%s: %s\n";
// The reason handed back to a caller: "line <n>: <what>" or "<what>".
constexpr const char* MSG_REASON_AT_LINE = "line %d: %s";

// Setting echoes.
constexpr const char* MSG_CHARCOAL = "Charcoal Mode %d\n";
constexpr const char* MSG_PERTURBED = "peturbed\n";
// A float passed to printf arrives as a double, so %f fits either type. It prints six decimals: a
// width of 1.5 shows as "lineWidth 1.500000".
constexpr const char* MSG_LINE_WIDTH = "lineWidth %f\n";
constexpr const char* MSG_SCALE_T = "scaleT %f\n";
constexpr const char* MSG_SHARP_THRESHOLD = "sharpThreshold %f\n";
constexpr const char* MSG_OFFSET_UNITS = "offset units %f\n";
constexpr const char* MSG_OFFSET_FACTOR = "offset factor %f\n";
constexpr const char* MSG_Z_NEAR = "z_near %f\n";

// The one graphics error check.
constexpr const char* MSG_GL_ERROR = "oops! Bad gl command after curobjSimple!\n";

// Why a model file is refused (the part after "<path>: line <n>: ").
constexpr const char* MSG_NO_VERTEX_COUNT = "the vertex count is missing or not a number";
// The count is a long and the limit an int, so the arguments must have exactly these types in this
// order. Both ends of the range are allowed: 0 vertices is no fault, -1 is.
constexpr const char* MSG_VERTEX_COUNT_RANGE = "vertex count %ld is outside 0 to %d";
// The limit is spelled out in the words, not filled in, so a changed line limit in the reader
// needs a change here too.
constexpr const char* MSG_LINE_TOO_LONG = "line longer than 98 characters";
constexpr const char* MSG_VERTEX_NOT_FINITE = "vertex coordinate is not a finite number";
// First the vertices read, then the number the file promised: "after 7 of 10" means three are
// missing.
constexpr const char* MSG_VERTICES_CUT = "the file ends after %d of %d vertices";
constexpr const char* MSG_NO_TRIANGLE_COUNT = "the triangle count is missing or not a number";
constexpr const char* MSG_TRIANGLE_COUNT_RANGE = "triangle count %ld is outside 0 to %d";
constexpr const char* MSG_INDEX_NOT_NUMBER = "triangle %d of %d: a vertex index is not a number";
constexpr const char* MSG_TRIANGLES_CUT = "the file ends in triangle %d of %d";
// Only the third argument, the index, is a long. Since indices count from 0, a file with 8
// vertices takes 0 to 7, and index 8 is already refused.
constexpr const char* MSG_INDEX_RANGE = "triangle %d of %d: vertex index %ld, but the file has %d vertices (counted from 0)";
constexpr const char* MSG_READ_FAILED = "cannot be read";

// A mesh named on the command line (slot 2, in place of sparks.dat).
// The viewer's command line. The help text takes the installed data folder.
constexpr const char* MSG_VIEWER_HELP =
    "usage: finlines [--data DIR] [--record FILE] [--up AXIS] [--front AXIS]\n"
    "                [--keep-winding] [--allow-outside-references] [--fast]\n"
    "                [GLUT options] [MESH]\n"
    "The feature-line viewer. Without arguments it opens face.dat, venus.dat,\n"
    "lrover.dat and sparks.dat from the working folder and shows the jeep.\n"
    "MESH is any file mesh2dat reads (OBJ, PLY, STL, OFF, glTF, Collada, ...,\n"
    "or a .dat model file): it is read before the banner, turned upright (y up\n"
    "in the file, seen from its side), wound outwards, reduced to fit a slot if\n"
    "it is bigger, sized as the bunny, and shown first in place of it. In the\n"
    "window F2 turns it to the next up axis and F3 a quarter turn about its up,\n"
    "each printing the axes that show it so (--up A --front B).\n"
    "  --data DIR      read the model files from DIR instead of the working folder\n"
    "  --record FILE   write every event of the session to FILE, one a line, for\n"
    "                  finlines-shot --replay FILE; FILE must be new, empty or a\n"
    "                  recording (any other file is left alone and refused); it\n"
    "                  names MESH and its axes first, for the replay\n"
    "  --up AXIS       the file's up axis (x, y, z, -x, -y, -z; default y)\n"
    "  --front AXIS    the axis its front faces, turned towards the viewer\n"
    "  --keep-winding  keep the file's triangle winding\n"
    "  --fast          send the vertices as finlines-shot does (vertex arrays):\n"
    "                  the same pictures, drawn faster\n"
    "  --allow-outside-references\n"
    "                  read the files MESH names (glTF buffers, material\n"
    "                  libraries) also outside its folder, as mesh2dat does\n"
    "  --help, --version   this text, the version (on standard output)\n"
    "GLUT's own options (-display DISPLAY, -geometry WxH+X+Y, -iconic, -direct,\n"
    "-indirect, -gldebug, -sync) go to GLUT; '--' ends the options.\n"
    "With --data or a MESH, a model file missing there is taken from the first\n"
    "of: data/ beside the program, ../share/finlines/data from its folder, the\n"
    "installed data folder %s, and the source tree's\n"
    "data/ for a program run from its build folder.\n"
    "Exit status: 0 after Escape or the window closed, 2 a bad command line (one\n"
    "line on standard error), 255 a model file or MESH missing or refused,\n"
    "1 a recording that could not be written or stopped.\n"
    "Needs a display (X11); finlines-shot draws the same pictures without one.\n";
constexpr const char* MSG_VIEWER_PROGRAM = "finlines";
constexpr const char* MSG_VIEWER_UNKNOWN_OPTION = "unknown option '%s' (see 'finlines --help')";
constexpr const char* MSG_VIEWER_NEEDS_FILE = "--record needs a FILE";
constexpr const char* MSG_VIEWER_NEEDS_FOLDER = "--data needs a folder DIR";
constexpr const char* MSG_VIEWER_NO_FOLDER = "--data %s: %s";
constexpr const char* MSG_VIEWER_GLUT_VALUE = "%s needs a value (a GLUT option)";
// A model file missing from the working folder: where the bundled ones are.
constexpr const char* MSG_BUNDLED_MODELS_ARE = "the bundled models are in %s: %s --data %s\n";
constexpr const char* MSG_NO_BUNDLED_MODELS = "%s --data DIR reads the model files from DIR\n";
constexpr const char* MSG_MESH_USAGE = "finlines: %s\n";
constexpr const char* MSG_PROGRAM_USAGE = "%s: %s\n";  // the program's name first
constexpr const char* MSG_MESH_REFUSED = "%s: %s\n";
constexpr const char* MSG_MESH_NO_IMPORT = "this build of finlines reads only .dat model files (it was built without assimp)";
constexpr const char* MSG_MESH_SIMPLIFYING = "%s: %d vertices and %d triangles are more than a slot holds (%d and %d); simplifying ...";
constexpr const char* MSG_MESH_PROGRESS = "\r%s: %d vertices and %d triangles are more than a slot holds (%d and %d); simplifying ... %3d %%";
constexpr const char* MSG_MESH_SIMPLIFIED = "%s: reduced from %d vertices and %d triangles to %d vertices and %d triangles\n";
constexpr const char* MSG_MESH_SUMMARY = "%s \t: Vertices : %d \t| Triangles : %d \t| %s\n";
// The parts of the summary's last field, joined by ", ".
constexpr const char* MSG_MESH_TURNED = "its %s is up, its %s towards the viewer%s";
constexpr const char* MSG_MESH_SIDE_ON = " (side-on)";
constexpr const char* MSG_MESH_MERGED = "merged %d duplicate vertices";
constexpr const char* MSG_MESH_TWINS = "dropped %d triangles lying back to back on their twins";
constexpr const char* MSG_MESH_DROPPED = "dropped %d points and lines";
constexpr const char* MSG_MESH_JOINED = "joined %d meshes";
constexpr const char* MSG_MESH_OUTWARD = "%d of %d closed parts turned outward";
constexpr const char* MSG_MESH_OPEN_TURNED = "%d open parts turned outward (most of their faces pointed inward)";
constexpr const char* MSG_MESH_OPEN = "%d open parts as they were";
constexpr const char* MSG_MESH_SIZED = "sized as the bunny (scaled by %.4g)";
constexpr const char* MSG_MESH_AS_IT_IS = "as the file has it";
// F2 or F3 turned the mesh: its axes now, as the options take them.
constexpr const char* MSG_MESH_AXES = "--up %s --front %s\n";
// The command line's mistakes (in MSG_MESH_USAGE).
constexpr const char* MSG_MESH_NEEDS_AXIS = " needs an axis: x, y, z, -x, -y or -z";
constexpr const char* MSG_MESH_BAD_AXIS = "an axis is x, y, z, -x, -y or -z, not ";
// Up and front along one line, in the words of the options that gave them
// ("--up", "--front"; the Python module's "up", "front"): mesh/axis.h.
constexpr const char* MSG_AXES_AT_RIGHT_ANGLES = "%s and %s must be different axes at right angles";
constexpr const char* MSG_MESH_TWO_FILES = "only one mesh file, but also ";
constexpr const char* MSG_MESH_OPTIONS_ALONE = "--up, --front, --keep-winding and --allow-outside-references need a mesh file";

// Recording the events (--record FILE) and reading a recording back.
constexpr const char* MSG_RECORD_FAILED = "finlines: cannot record to %s: %s\n";
// Unlike MSG_RECORD_FAILED above it, this brings no program name and no line end, so it needs a
// frame that supplies them.
constexpr const char* MSG_RECORD_NOT_A_RECORDING = "will not record over %s: it is not a recording (%s)";
constexpr const char* MSG_RECORDING_STOPPED =
    "finlines: recording to %s stopped: %s (the events before it are kept)\n";
// Same layout as MSG_REFUSED but without the line end, so the two cannot be exchanged.
constexpr const char* MSG_RECORDING_UNREAD = "%s: %s";
constexpr const char* MSG_RECORDING_NOT_A_FILE =
    "%s: not a regular file (a recording is read from a file, not from a pipe or a device)";
constexpr const char* MSG_RECORDING_BAD_LINE = "%s:%ld: not an event of the recording format";
// A line without its end can still look whole: 120 cut after two digits reads as 12. That is why
// the text promises only the events before it.
constexpr const char* MSG_RECORDING_CUT_SHORT =
    "%s:%ld: the recording is cut short in this line (no line end): the events before it are used";
constexpr const char* MSG_RECORDING_TOO_LONG = "%s: more than %ld lines, more than a recording may hold";
// The first lines, which say what the session showed: "FILE:LINE: why".
constexpr const char* MSG_RECORDING_BAD_FIRST_LINE = "%s:%ld: %s";
// One of the reasons for the last field of MSG_RECORDING_BAD_FIRST_LINE, as are the texts after
// it; none of them takes arguments.
constexpr const char* MSG_RECORDING_FIRST_LINES_ORDER =
    "the lines of a mesh come as mesh, mesh-file, mesh-options, before the events";
constexpr const char* MSG_RECORDING_BAD_MODELS = "the models line says 'models bundled'";
// The backslashes are doubled for the compiler: the user sees two of them, then \xHH. A single one
// before xHH would start a hexadecimal escape and not compile.
constexpr const char* MSG_RECORDING_BAD_NAME =
    "not a file name (a backslash is written \\\\, a control character \\xHH, and a NUL is none)";
constexpr const char* MSG_RECORDING_NOT_ABSOLUTE = "mesh-file names the mesh from the root, /...";
// Both axes are required here, unlike on the command line, and only the winding option may be left
// out.
constexpr const char* MSG_RECORDING_BAD_OPTIONS = "mesh-options are --up AXIS --front AXIS, perhaps --keep-winding";

// Ends a line left open (a partial report, a progress line).
constexpr const char* MSG_LINE_END = "\n";
