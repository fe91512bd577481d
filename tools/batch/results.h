// results.h - the results CSV: one row a job of this part, with what a data
// set's index needs (the JOBS line, mode, view, size, options, axes), and
// the joining of shards' results into one file.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/jobs.h"
#include "tools/batch/pool.h"

// Fills the seconds of the jobs found complete (status JOB_SKIPPED) from
// the results file an earlier run left at `path`: a picture's row there,
// by its output, drawn or complete with its seconds, counts only while the
// picture is no newer than that file (drawn since by something else, its
// time is unknown). The rest get seconds -1, written as empty cells.
void recoverTimings(const std::string& path, const JobList& list, const std::vector<int>& mine,
                    std::vector<Outcome>* outcomes);

// Writes the results of `mine` to a new file beside `path`, renamed over it.
// False with the reason.
bool writeResults(const std::string& path, const JobList& list, const std::vector<int>& mine,
                  const std::vector<Outcome>& outcomes, std::string* why);

// finlines-batch --merge-results OUT PART...: the parts' rows under their
// one header, in job order, written whole to OUT. Refuses parts whose
// headers differ, a job in two parts, OUT among the parts, and an OUT that
// exists but is not results of that header (it is not replaced). Returns
// the number of rows, or -1 with the reason.
long mergeResults(const std::string& out, const std::vector<std::string>& parts, std::string* why);
