// jobs.h - the job list: one picture a job, from a JOBS CSV file or from
// the short form (a folder of meshes x views x modes).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mesh/axis.h"
#include "picture/picture_options.h"

// A jobs file's limits: a path fits a field many times over, ten columns a
// row, and a list of a million pictures is days of work for one machine.
// MAX_JOBS holds for the short form's meshes x views x modes too.
constexpr int MAX_FIELD_BYTES = 4096;
constexpr int MAX_ROW_BYTES = 16384;
constexpr int MAX_JOBS = 1000000;

// How a job's mesh is turned and wound is finlines-shot's --up, --front and
// --keep-winding: a MeshAxes (mesh/axis.h; an axis not given is chosen from
// the format). Meshes are prepared once per file and axes.

struct Job {
    int line = 0;        // line of the JOBS file (0 for the short form)
    std::string mesh;    // as resolved (relative to the JOBS file's folder)
    std::string output;
    int meshIndex = -1;  // into JobList::meshes
    int mode = -1;       // display mode chosen from the menu; -1: the viewer's default
    // Size, figure options, the SVG file (resolved like the output; "" none)
    // and the settings, applied in order after the mode: the batch's own
    // --set, then the view columns, then the row's settings. Never null;
    // rows in a run that ask for the same share one.
    std::shared_ptr<const PictureOptions> picture;
    MeshAxes axes;
    std::string error;   // not empty: the row is bad and says why
};

// What the command line gives every job: each picture option's texts in
// the order given (a row's cell takes the place of a value or a flag, and
// follows a list), and the mesh's axes (a row's cell takes their place).
struct JobDefaults {
    std::vector<std::vector<std::string>> picture;  // per row of PICTURE_OPTIONS
    MeshAxes axes;
    JobDefaults();
};

// Takes the command line's picture option `option` with `text` (nullptr
// for a flag) for every job; false with a one-line reason.
bool addPictureDefault(const PictureOption& option, const char* text, JobDefaults* defaults, std::string* why);
// --up and --front: "--up" or "--front" with an axis name.
bool addAxisDefault(const char* option, const char* text, JobDefaults* defaults, std::string* why);
// The defaults together, as a job gets them; false with the reason.
bool checkDefaults(const JobDefaults& defaults, std::string* why);

struct JobMesh {
    std::string path;
    MeshAxes axes;
};

struct JobList {
    std::string source;  // the JOBS file, for the reasons of bad rows
    // A deque: a million jobs grow in blocks, never copied to a twice as
    // large array while the old one is still held.
    std::deque<Job> jobs;
    std::vector<JobMesh> meshes;  // distinct meshes and axes, first use first
};

// Reads a JOBS file. Returns 0 with a reason when the file as a whole cannot
// be used (unreadable, no header, an unknown or missing column); a bad row
// becomes a job with `error` set and the rest are read on.
int readJobsFile(const char* path, const JobDefaults& defaults, JobList* list, std::string* error);

struct ShortForm {
    std::string meshDir, outDir;
    int views = 1;
    std::vector<int> modes = {9};
};
// The jobs of the short form: every mesh file of the folder and its
// subfolders (sorted by path) x views turned evenly about the vertical axis
// (rotY from the default view, or the camera's azimuth at its elevation
// when --azimuth, --elevation or --fit is given) x modes.
int makeShortFormJobs(const ShortForm& form, const JobDefaults& defaults, JobList* list, std::string* error);

// Checks the things every job list must hold and numbers the meshes: no
// two jobs write one file, however it is spelled (./x.png, a linked
// folder), and no output is a mesh of the list, the JOBS file or the
// results file. `jobsFile` may be null (the short form).
void finishJobList(JobList* list, const char* jobsFile, const std::string& results);

// False with a reason when the results file would replace the JOBS file, a
// mesh of the list or a job's output or SVG (a job refused for another
// reason too), or is not a file a rename may replace (a FIFO, a device:
// outputTargetUsable, picture/safe_output.h).
bool resultsPathFree(const JobList& list, const char* jobsFile, const std::string& results, std::string* why);

// The jobs of part K of N (1-based): a contiguous run, the parts as even as
// can be. Returns the indices.
std::vector<int> shardJobs(int jobCount, int part, int parts);

// Parsers shared with the command line. Return false with a reason.
bool parseModeText(const char* text, int* mode, std::string* why);

// Reads a CSV file as the JOBS file is read (a file or, with `pipes`, a
// pipe; the same caps) into its records, the header first; blank records
// are dropped. `lines` gets each record's first line. False with "PATH:
// reason". Without `pipes` a FIFO is refused before anything waits on it.
bool readCsvFile(const char* path, std::vector<std::vector<std::string>>* records, std::vector<int>* lines,
                 std::string* error, bool pipes = true);

// The column names, for --help.
std::string jobColumnHelp();
