// jobs.h - the job list: one picture a job, from a JOBS CSV file or from
// the short form (a folder of meshes x views x modes).
#pragma once

#include <string>
#include <vector>

// A jobs file's limits: a path fits a field many times over, ten columns a
// row, and a list of a million pictures is days of work for one machine.
// MAX_JOBS holds for the short form's meshes x views x modes too.
constexpr int MAX_FIELD_BYTES = 4096;
constexpr int MAX_ROW_BYTES = 16384;
constexpr int MAX_JOBS = 1000000;

struct Setting {
    std::string name, value;  // a ViewerState name as --set takes it
};

struct Job {
    int line = 0;        // line of the JOBS file (0 for the short form)
    std::string mesh;    // as resolved (relative to the JOBS file's folder)
    std::string output;
    int meshIndex = -1;  // into JobList::meshes
    bool sized = false;  // a size was given
    int width = 640, height = 480;
    int mode = -1;       // display mode chosen from the menu; -1: the viewer's default
    std::vector<Setting> settings;  // applied in this order after the mode
    std::string error;   // not empty: the row is bad and says why
};

struct JobList {
    std::string source;  // the JOBS file, for the reasons of bad rows
    std::vector<Job> jobs;
    std::vector<std::string> meshes;  // distinct meshes, first use first
};

// Reads a JOBS file. Returns 0 with a reason when the file as a whole cannot
// be used (unreadable, no header, an unknown or missing column); a bad row
// becomes a job with `error` set and the rest are read on.
int readJobsFile(const char* path, JobList* list, std::string* error);

struct ShortForm {
    std::string meshDir, outDir;
    int views = 1;
    std::vector<int> modes = {9};
    bool sized = false;
    int width = 640, height = 480;
    std::vector<Setting> settings;
};
// The jobs of the short form: every mesh file of the folder (sorted by name)
// x views turned evenly about the vertical axis from the default view x modes.
int makeShortFormJobs(const ShortForm& form, JobList* list, std::string* error);

// Checks the things every job list must hold and numbers the meshes: no
// two jobs write one file, however it is spelled (./x.png, a linked
// folder), and no output is a mesh of the list, the JOBS file or the
// results file. `jobsFile` may be null (the short form).
void finishJobList(JobList* list, const char* jobsFile, const std::string& results);

// False with a reason when the results file would replace the JOBS file or
// a mesh of the list.
bool resultsPathFree(const JobList& list, const char* jobsFile, const std::string& results, std::string* why);

// The jobs of part K of N (1-based): a contiguous run, the parts as even as
// can be. Returns the indices.
std::vector<int> shardJobs(int jobCount, int part, int parts);

// Parsers shared with the command line. Return false with a reason.
bool parseSizeText(const char* text, int* width, int* height, std::string* why);
bool parseModeText(const char* text, int* mode, std::string* why);
bool parseSettingsText(const char* text, std::vector<Setting>* settings, std::string* why);
// One NAME=VALUE as --set takes it.
bool parseSettingText(const char* text, Setting* setting, std::string* why);

// The column names, for --help.
std::string jobColumnHelp();
