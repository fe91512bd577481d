// pool.h - the worker processes and the hand-out of jobs to them.
#pragma once

#include <string>
#include <vector>

#include "tools/batch/jobs.h"

enum JobStatus { JOB_PENDING, JOB_DRAWN, JOB_SKIPPED, JOB_FAILED, JOB_STOPPED };

struct Outcome {
    JobStatus status = JOB_PENDING;
    double seconds = 0;       // the worker's time for the job (mesh reading included)
    double frameSeconds = 0;  // of that, the frame itself (display())
    MeshAxes shown;           // the turn its mesh was shown with (none: not known, or not turned)
    std::string reason;
};

struct PoolOptions {
    int workers = 1;
    int rasterThreads = -1;  // LP_NUM_THREADS for each worker; -1 leaves the environment's
    int finHelpers = 0;      // fin helper threads of each worker (render/fin_threads.h)
};

// Draws the jobs `todo` (indices into list.jobs, all with a mesh index) in
// `options.workers` forked processes and settles outcomes[i] for each. A
// failure is reported by progressLine as it happens. Returns the signal
// that stopped the batch (SIGINT, SIGTERM, SIGHUP), or 0.
int runJobs(const JobList& list, const std::vector<int>& todo, const PoolOptions& options,
            std::vector<Outcome>* outcomes, int* done, int* drawn);
