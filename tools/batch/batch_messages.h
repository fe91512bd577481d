// batch_messages.h - the texts finlines-batch prints and the reasons its
// parts hand back: the help, the command-line errors, the summary, the
// workers and their mesh servers, the progress and the results files. A
// job's own reasons come from the job list, the import and the pictures.
#pragma once

constexpr const char* BATCH_HELP =
    "usage: finlines-batch [options] JOBS.csv\n"
    "       finlines-batch [options] --meshes DIR --out DIR [--views N] [--modes LIST]\n"
    "       finlines-batch --merge-results OUT PART...\n"
    "Draws many pictures as finlines-shot --model draws one: each job's mesh is\n"
    "read once per batch, upright, wound outward, simplified when it holds\n"
    "more than a slot and sized for the bunny's slot, chosen as \"Model - Bunny\",\n"
    "and drawn by the viewer's own frame code.\n"
    "\n"
    "JOBS.csv (a file or a pipe) has a header row naming its columns, then one\n"
    "picture a row; relative paths are taken from the JOBS file's folder. At\n"
    "most %d bytes a field, %d a row, %d rows. Columns:\n"
    "%s"
    "An empty cell keeps the default. The display modes (mode, --modes):\n"
    "%s"
    "\n"
    "  --meshes DIR      the short form: every mesh file in DIR (.dat and the\n"
    "                    formats the converter reads) ...\n"
    "  --views N         ... from N views turned evenly about the vertical axis,\n"
    "                    the first the default view (default 1) ...\n"
    "  --modes LIST      ... in the display modes LIST, e.g. 7,8,9 (default 9) ...\n"
    "  --out DIR         ... as DIR/MESH-vNN-mMODE.png (MESH: the file name without\n"
    "                    its extension, with it where two meshes share a stem)\n"
    "\n"
    "For every picture (a column of the same name holds one row's; it takes\n"
    "the place of a value or a flag, 1 or 0, and follows a list, whose\n"
    "entries a cell separates with ';'), as finlines-shot takes them:\n"
    "%s"
    "                    --set NAME is one of: %s\n"
    "                    In the batch a '*' in the SVG's name stands for the\n"
    "                    picture's name without .png (--svg '*.svg': beside it)\n"
    "  --up AXIS         every mesh's up axis (x, y, z, -x, -y, -z), as\n"
    "                    finlines-shot --model --up (column up)\n"
    "  --front AXIS      every mesh's front, as --front (column front)\n"
    "  --keep-winding    every mesh's winding as it is (column keep_winding)\n"
    "\n"
    "  --jobs P          worker processes (default and most: one per core this\n"
    "                    process may use, fewer when memory is short)\n"
    "  --shard K/N       only the K-th of N even, disjoint parts of the job list\n"
    "  --force           draw pictures again that are already complete\n"
    "  --results FILE    the results CSV (default: beside JOBS.csv as\n"
    "                    NAME-results.csv, or DIR/results.csv for the short form;\n"
    "                    -K-of-N is added with --shard, to FILE's name too)\n"
    "  --small-png       compress the PNGs as finlines-shot does (the same bytes;\n"
    "                    about 15 ms more a picture at 640x480); by default they\n"
    "                    are written fast: the same pixels, about twice the size\n"
    "  --immediate       draw as the window does, in immediate mode, with a new\n"
    "                    context per picture: the same pixels, slower (for\n"
    "                    measurements)\n"
    "  --list            print the jobs of this shard (line, mesh, output) and stop\n"
    "  --verbose         first print the graphics driver's report, as finlines-shot\n"
    "                    --verbose does (the batch is quiet about it otherwise)\n"
    "  --merge-results OUT PART...\n"
    "                    join the results of shards into OUT under one header,\n"
    "                    in job order (refused: other headers, a job twice; an\n"
    "                    OUT that is not an earlier merge of these parts, such\n"
    "                    as a shard's own results, is not replaced)\n"
    "  --help            this text\n"
    "  --version         the version of finlines-batch\n"
    "\n"
    "Every picture is written to a hidden partial file and renamed, so a name\n"
    "holds a whole picture or nothing; a rerun skips the complete ones (those\n"
    "that decode to their end). An output that is a mesh of the list, the JOBS\n"
    "file, the results file, another job's output or not a regular file (a\n"
    "FIFO, a device) is refused. A bad row, mesh or picture is reported on one\n"
    "line and the rest go on. Ctrl-C finishes the pictures being drawn and\n"
    "stops (twice: at once).\n"
    "LP_NUM_THREADS, when set, is handed to the workers unchanged; otherwise\n"
    "each worker gets its share of the cores.\n"
    "\n"
    "Exit status: 0 every picture drawn or complete, 1 some failed (the count\n"
    "is printed) or the results could not be written, 2 bad command line or\n"
    "job list, 128+signal when stopped.\n";

// A bad command line or job list: "finlines-batch: <what>", one line.
constexpr const char* BATCH_USAGE_ERROR = "finlines-batch: %s\n";
// An unknown long option, refused before any other option is looked at.
constexpr const char* BATCH_UNKNOWN_LONG_OPTION =
    "finlines-batch: unknown option '%s' (see 'finlines-batch --help')\n";
// This text and those down to BATCH_NO_OUT have no prefix and no line end, because
// BATCH_USAGE_ERROR puts both around its %s. A prefix added here would show twice.
constexpr const char* BATCH_NEEDS_VALUE = "%s needs a value";
// Takes the option's name, the largest number allowed as an int, and the text as typed.
constexpr const char* BATCH_BAD_POSITIVE = "%s needs a whole number from 1 to %d, not '%s'";
constexpr const char* BATCH_BAD_MODES = "--modes: %s";
// K counts from 1, as shardJobs expects of its part. The upper bound is the largest 32-bit int,
// since shardJobs takes both numbers as ints: 1/1 is the whole list, while 0/3 and 4/3 fall
// outside.
constexpr const char* BATCH_BAD_SHARD = "--shard needs K/N with 1 <= K <= N <= 2147483647, not '%s'";
constexpr const char* BATCH_UNKNOWN_OPTION = "unknown option '%s' (see 'finlines-batch --help')";
constexpr const char* BATCH_TWO_JOB_FILES = "only one JOBS file, but also '%s'";
constexpr const char* BATCH_BOTH_FORMS = "either a JOBS file or --meshes DIR, not both";
constexpr const char* BATCH_NO_JOBS = "no JOBS file and no --meshes DIR";
// In a JOBS file the output and mode columns take the place of --out and --modes, and a view is
// set by rotX, rotY and the pan columns; taking the options as well would leave two answers for
// one picture.
constexpr const char* BATCH_FORM_OPTION_WITH_FILE =
    "--out, --views and --modes belong to the short form (--meshes DIR); a JOBS file has columns for them";
constexpr const char* BATCH_NO_OUT = "--meshes needs --out DIR";

// A job refused before it was drawn, on the progress line: the prefix and
// the job's reason.
constexpr const char* BATCH_PREFIX = "finlines-batch: ";
constexpr const char* BATCH_ALREADY_COMPLETE = "already complete";

// Fewer workers than asked (the first %s is "--jobs N: " when it was asked).
constexpr const char* BATCH_WORKERS_BY_CORES = "finlines-batch: %s%d worker%s, one per core this process may use\n";
// The arguments are string, int, string, long, int. The second string is the plural ending, "s" or
// empty, and the free memory must be passed as a long to match %ld, since printf converts nothing.
constexpr const char* BATCH_WORKERS_BY_MEMORY =
    "finlines-batch: %s%d worker%s, as many as %ld MB of free memory allow (about %d MB each)\n";

// --results naming what a rename must not replace (outputTargetUsable's "PATH: reason").
constexpr const char* BATCH_RESULTS_NOT_FILE = "--results %s";

// The end of the run.
constexpr const char* BATCH_RESULTS_UNWRITTEN = "finlines-batch: cannot write the results: %s\n";
constexpr const char* BATCH_SUMMARY = "finlines-batch: %d pictures: %d drawn, %d already complete, %d failed";
constexpr const char* BATCH_SUMMARY_NOT_DRAWN = ", %d not drawn (stopped; run again to finish)";
constexpr const char* BATCH_SUMMARY_RESULTS = "; results in %s\n";
constexpr const char* BATCH_SUMMARY_END = "\n";  // when the results could not be written
// --merge-results.
constexpr const char* BATCH_MERGE_USAGE = "--merge-results needs OUT and at least one PART, and comes first";
constexpr const char* BATCH_MERGE_OPTION = "--merge-results OUT PART... takes no options, not '%s'";
constexpr const char* BATCH_MERGE_REFUSED = "finlines-batch: %s\n";
constexpr const char* BATCH_MERGED = "finlines-batch: %ld results of %d parts in %s\n";
constexpr const char* BATCH_FAILED_COUNT = "finlines-batch: %d of %d pictures failed\n";
// --list: the JOBS line, the mesh, the output, then a tab and the row's error if it has one.
constexpr const char* BATCH_LIST_ROW = "%d\t%s\t%s%s%s\n";
constexpr const char* BATCH_LIST_ERROR_SEPARATOR = "\t";
// The help's row of a picture option: name and value, a line end when they
// fill the column, the option's help and default.
constexpr const char* BATCH_HELP_OPTION_ROW = "  %-18s%s%s (default %s)\n";
constexpr const char* BATCH_HELP_NEXT_LINE = "\n                    ";
constexpr const char* BATCH_WORKERS_ASKED = "--jobs %s: ";  // the first %s of BATCH_WORKERS_BY_*

// --- the workers (pool.cpp) ---------------------------------------------------
// "<mesh or picture>: <reason>" on the progress line.
constexpr const char* BATCH_ABOUT = "%s: %s";
constexpr const char* BATCH_STOPPING =
    "stopping: the pictures being drawn are finished, no new ones are started "
    "(interrupt again to stop at once)";
constexpr const char* BATCH_CANNOT_START_WORKER = "cannot start a worker: %s";
constexpr const char* BATCH_NO_WORKER = "no worker could be started";
constexpr const char* BATCH_WORKER_DIED_IDLE = "worker %d (pid %ld) died (%s) between pictures";
// The last %s: BATCH_WHILE_READING or BATCH_WHILE_DRAWING.
constexpr const char* BATCH_WORKER_DIED_BUSY = "worker %d (pid %ld) died (%s) while %s; its job goes to another worker";
constexpr const char* BATCH_WHILE_READING = "reading %s";
constexpr const char* BATCH_WHILE_DRAWING = "drawing %s";
constexpr const char* BATCH_READING_KILLED = "reading it killed %d workers (%s)";
constexpr const char* BATCH_DRAWING_KILLED = "drawing it killed %d workers (%s)";
constexpr const char* BATCH_MESH_WAS_REFUSED = "its mesh was refused";
// A worker's mesh server ended while it read: the mesh, how (BATCH_SERVER_ENDED), the worker.
constexpr const char* BATCH_SERVER_DIED_BUSY = "%s: %s (worker %d); its job goes to another worker";
constexpr const char* BATCH_READING_ENDED_SERVERS = "given up after %d deaths while reading it; the last: %s";
// How a worker or a mesh server ended.
constexpr const char* BATCH_KILLED_BY_SIGNAL = "killed by signal %d (%s)";
constexpr const char* BATCH_UNNAMED_SIGNAL = "?";
constexpr const char* BATCH_EXIT_STATUS = "exit status %d";
constexpr const char* BATCH_STATUS = "status %d";

// --- the mesh servers (mesh_server.cpp) -----------------------------------------
constexpr const char* BATCH_SERVER_CANNOT_START = "cannot start the mesh server: %s";
constexpr const char* BATCH_SERVER_HAS_ENDED = "the mesh server has ended";
constexpr const char* BATCH_SERVER_ENDED = "the mesh server ended (%s) while reading it";
constexpr const char* BATCH_SERVER_ERROR = "the mesh server: %s";
constexpr const char* BATCH_SERVER_NOT_A_MESH = "the mesh server handed back something that is not a mesh";
constexpr const char* BATCH_MESH_STOPPED = "stopped";
constexpr const char* BATCH_MESH_NO_REASON = "cannot be read as a mesh";

// --- the progress (progress.cpp) ------------------------------------------------
constexpr const char* BATCH_PROGRESS_FIGURES = "%d/%d pictures, %.1f pictures/s, ";
constexpr const char* BATCH_PROGRESS_LEFT = "%s left";
constexpr const char* BATCH_PROGRESS_UNKNOWN = "time left unknown";
constexpr const char* BATCH_PROGRESS_IN_ALL = "%s in all";
constexpr const char* BATCH_PROGRESS_HOURS = "%ld:%02ld:%02ld";
constexpr const char* BATCH_PROGRESS_MINUTES = "%ld:%02ld";
constexpr const char* BATCH_PROGRESS_LINE = "finlines-batch: %s\n";  // where there is no terminal
constexpr const char* BATCH_PROGRESS_BAR = "\r[%s] %s\033[K";
constexpr const char* BATCH_PROGRESS_CLEAR = "\r\033[K";
constexpr const char* BATCH_MESSAGE_LINE = "%s\n";
constexpr const char* BATCH_PROGRESS_END = "\n";

// --- the results files (results.cpp) --------------------------------------------
constexpr const char* BATCH_FILE_ERROR = "%s: %s";  // a file and what went wrong with it
constexpr const char* BATCH_MERGED_AMONG_INPUTS = "the merged file %s is the part %s";
constexpr const char* BATCH_NOT_RESULTS = "%s:%d: not a results file (no job, output or status column)";
constexpr const char* BATCH_HEADER_DIFFERS = "%s:%d: its header differs from %s's";
constexpr const char* BATCH_NOT_A_ROW = "%s:%d: not a row of results";
constexpr const char* BATCH_JOB_TWICE = "job %ld is in %s twice";
constexpr const char* BATCH_JOB_IN_TWO = "job %ld is in %s and in %s";
constexpr const char* BATCH_MERGED_EXISTS = "%s: exists and is not results of the same columns, so it is not replaced";
constexpr const char* BATCH_MERGED_HOLDS_OTHERS =
    "%s: holds job %ld, which none of the parts holds: it is not a merge of them, so it is not replaced";
constexpr const char* BATCH_MERGED_IS_SHARD = "%s: is the results of shard %s of these parts, so it is not replaced";
constexpr const char* BATCH_MERGED_IS_PART_ROWS =
    "%s: holds the jobs of %s alone: it is a shard's results, so it is not replaced";
