// results.h - the results CSV: one row a job of this part, with what a data
// set's index needs (the JOBS line, mode, view, size, options, axes), and
// the joining of shards' results into one file.
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tools/batch/jobs.h"
#include "tools/batch/pool.h"

// What the results file an earlier run left says of its pictures, by
// output: the seconds of those drawn or complete, and the job each was
// drawn for (its mesh, mode, view, options and axes, as the columns hold
// them; unknown when that file has other columns).
struct EarlierPicture {
    double seconds = -1, frameSeconds = -1;
    std::string drawnFor;  // "" when unknown
    MeshAxes shown;        // the turn its mesh was shown with (none: unknown)
};
struct EarlierResults {
    std::map<std::string, EarlierPicture> pictures;
    bool found = false;
    struct stat file {};
};
EarlierResults readEarlierResults(const std::string& path);

// False when the earlier results say the picture at job's output was drawn
// for another job: it is drawn again rather than listed with options it
// was not drawn with. True when they do not say.
bool drawnForJob(const EarlierResults& earlier, const Job& job);

// Fills the seconds of the jobs found complete (status JOB_SKIPPED) from
// the earlier results: a picture's row there counts only while the picture
// is no newer than that file (drawn since by something else, its time is
// unknown). The rest get seconds -1, written as empty cells.
void recoverTimings(const EarlierResults& earlier, const JobList& list, const std::vector<int>& mine,
                    std::vector<Outcome>* outcomes);

// Writes the results of `mine` to a new file beside `path`, renamed over it.
// False with the reason.
bool writeResults(const std::string& path, const JobList& list, const std::vector<int>& mine,
                  const std::vector<Outcome>& outcomes, std::string* why);

// finlines-batch --merge-results OUT PART...: the parts' rows under their
// one header, in job order, written whole to OUT. Refuses parts whose
// headers differ, a job in two parts, OUT among the parts, a part or OUT
// that is not a regular file, and an OUT that exists but is not an earlier
// merge of these parts (not results of that header, or holding a job none
// of the parts holds, or one shard's results by its name NAME-K-of-N with
// the parts' N or by its rows): it is not replaced. Returns the number of
// rows, or -1 with the reason.
long mergeResults(const std::string& out, const std::vector<std::string>& parts, std::string* why);
