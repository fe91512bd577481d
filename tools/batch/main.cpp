// main.cpp - finlines-batch: many pictures of many meshes, on every core.
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/batch/jobs.h"
#include "tools/batch/picture.h"
#include "tools/batch/pool.h"
#include "tools/batch/progress.h"
#include "tools/common/state_names.h"

namespace {

constexpr int EXIT_FAILURES = 1;
constexpr int EXIT_USAGE = 2;

const char* const HELP =
    "usage: finlines-batch [options] JOBS.csv\n"
    "       finlines-batch [options] --meshes DIR --out DIR [--views N] [--modes LIST]\n"
    "Draws many pictures as finlines-shot draws one: each job's mesh is read\n"
    "once per worker, upright, wound outward and sized for the bunny's slot as\n"
    "mesh2dat --slot bunny makes it, chosen as \"Model - Bunny\", and drawn by\n"
    "the viewer's own frame code.\n"
    "\n"
    "JOBS.csv has a header row naming its columns, then one picture a row;\n"
    "relative paths are taken from the JOBS file's folder. Columns:\n"
    "%s"
    "An empty cell keeps the default.\n"
    "\n"
    "  --meshes DIR      the short form: every mesh file in DIR (.dat and the\n"
    "                    formats the converter reads) ...\n"
    "  --views N         ... from N views turned evenly about the vertical axis,\n"
    "                    the first the default view (default 1) ...\n"
    "  --modes LIST      ... in the display modes LIST, e.g. 7,8,9 (default 9) ...\n"
    "  --out DIR         ... as DIR/MESH-vNN-mMODE.png\n"
    "  --size WxH        (short form) the size of every picture (default 640x480)\n"
    "  --set NAME=VALUE  (short form) a viewer variable for every picture, one of:\n"
    "                    %s\n"
    "  --jobs P          worker processes (default: the cores this process may use)\n"
    "  --shard K/N       only the K-th of N even, disjoint parts of the job list\n"
    "  --force           draw pictures again that are already complete\n"
    "  --results FILE    the results CSV (default: beside JOBS.csv as\n"
    "                    NAME-results.csv, or DIR/results.csv for the short form;\n"
    "                    -K-of-N is added with --shard)\n"
    "  --small-png       compress the PNGs as finlines-shot does (the same bytes;\n"
    "                    about 15 ms more a picture at 640x480); by default they\n"
    "                    are written fast: the same pixels, about twice the size\n"
    "  --list            print the jobs of this shard (line, mesh, output) and stop\n"
    "  --help            this text\n"
    "\n"
    "Every picture is written to a hidden partial file and renamed, so a name\n"
    "holds a whole picture or nothing; a rerun skips the complete ones. A bad\n"
    "row, mesh or picture is reported on one line and the rest go on. Ctrl-C\n"
    "finishes the pictures being drawn and stops (twice: at once).\n"
    "LP_NUM_THREADS, when set, is handed to the workers unchanged; otherwise\n"
    "each worker gets its share of the cores.\n"
    "\n"
    "Exit status: 0 every picture drawn or complete, 1 some failed (the count\n"
    "is printed), 2 bad command line or job list, 128+signal when stopped.\n";

struct Options {
    const char* jobsFile = nullptr;
    ShortForm form;
    bool shortForm = false;
    int workers = 0;  // 0: as many as pay off
    int part = 1, parts = 1;
    bool force = false, list = false, smallPng = false;
    std::string results;
};

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "finlines-batch: %s\n(finlines-batch --help tells the options)\n", message.c_str());
    std::exit(EXIT_USAGE);
}

int parsePositive(const char* text, const char* option) {
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < 1 || v > 100000)
        usageError(std::string(option) + " needs a whole number from 1, not '" + text + "'");
    return (int)v;
}

void parseModes(const char* text, std::vector<int>* modes) {
    modes->clear();
    std::string all = text;
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(',', at);
        if (end == std::string::npos) end = all.size();
        int mode;
        std::string why;
        if (!parseModeText(all.substr(at, end - at).c_str(), &mode, &why)) usageError("--modes: " + why);
        modes->push_back(mode);
        at = end + 1;
    }
}

void parseShard(const char* text, int* part, int* parts) {
    int k, n, used = 0;
    if (std::sscanf(text, "%d/%d%n", &k, &n, &used) != 2 || text[used] != '\0' || n < 1 || k < 1 || k > n)
        usageError(std::string("--shard needs K/N with 1 <= K <= N, not '") + text + "'");
    *part = k;
    *parts = n;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    bool formOption = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::printf(HELP, jobColumnHelp().c_str(), stateNames());
            std::exit(0);
        } else if (arg == "--meshes") {
            o.form.meshDir = value();
            o.shortForm = true;
        } else if (arg == "--out") {
            o.form.outDir = value();
            formOption = true;
        } else if (arg == "--views") {
            o.form.views = parsePositive(value(), "--views");
            formOption = true;
        } else if (arg == "--modes") {
            parseModes(value(), &o.form.modes);
            formOption = true;
        } else if (arg == "--size") {
            std::string why;
            if (!parseSizeText(value(), &o.form.width, &o.form.height, &why)) usageError("--size: " + why);
            o.form.sized = true;
            formOption = true;
        } else if (arg == "--set") {
            Setting s;
            std::string why;
            if (!parseSettingText(value(), &s, &why)) usageError("--set " + why);
            o.form.settings.push_back(s);
            formOption = true;
        } else if (arg == "--jobs" || arg == "-j") {
            o.workers = parsePositive(value(), "--jobs");
        } else if (arg == "--shard") {
            parseShard(value(), &o.part, &o.parts);
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--results") {
            o.results = value();
        } else if (arg == "--small-png") {
            o.smallPng = true;
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError("unknown option '" + arg + "'");
        } else if (o.jobsFile) {
            usageError("only one JOBS file, but also '" + arg + "'");
        } else {
            o.jobsFile = argv[i];
        }
    }
    if (o.shortForm && o.jobsFile) usageError("either a JOBS file or --meshes DIR, not both");
    if (!o.shortForm && !o.jobsFile) usageError("no JOBS file and no --meshes DIR");
    if (!o.shortForm && formOption)
        usageError("--out, --views, --modes, --size and --set belong to the short form (--meshes DIR); "
                   "a JOBS file has columns for them");
    if (o.shortForm && o.form.outDir.empty()) usageError("--meshes needs --out DIR");
    if (o.results.empty()) {
        std::string stem;
        if (o.shortForm) {
            stem = o.form.outDir + "/results";
        } else {
            stem = o.jobsFile;
            if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".csv") == 0) stem.resize(stem.size() - 4);
            stem += "-results";
        }
        if (o.parts > 1) stem += "-" + std::to_string(o.part) + "-of-" + std::to_string(o.parts);
        o.results = stem + ".csv";
    }
    return o;
}

int usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

// llvmpipe rasterises on threads of its own besides the calling one, one
// per core by default; P workers share the cores instead. A worker's own
// thread is often busy with vertices, the PNG or its mesh, so a little more
// than its share of raster threads keeps the cores busy (measured:
// docs/performance.md).
int rasterThreadsFor(int workers, int cores) {
    if (std::getenv("LP_NUM_THREADS")) return -1;
    const int share = (cores + workers - 1) / workers;
    return share > 2 ? share : 2;
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

const char* statusName(JobStatus s) {
    switch (s) {
        case JOB_DRAWN: return "drawn";
        case JOB_SKIPPED: return "complete";
        case JOB_FAILED: return "failed";
        case JOB_STOPPED: return "stopped";
        default: return "not drawn";
    }
}

bool writeResults(const std::string& path, const JobList& list, const std::vector<int>& mine,
                  const std::vector<Outcome>& outcomes, std::string* why) {
    const std::string partial = partialName(path);
    FILE* file = std::fopen(partial.c_str(), "w");
    if (!file) return *why = partial + ": " + std::strerror(errno), false;
    std::fprintf(file, "job,line,mesh,output,status,seconds,frame_seconds,reason\n");
    for (int index : mine) {
        const Job& job = list.jobs[index];
        const Outcome& o = outcomes[index];
        std::fprintf(file, "%d,%d,%s,%s,%s,%.4f,%.4f,%s\n", index + 1, job.line, csvField(job.mesh).c_str(),
                     csvField(job.output).c_str(), statusName(o.status), o.seconds, o.frameSeconds,
                     csvField(o.reason).c_str());
    }
    const bool ok = std::fflush(file) == 0 && !std::ferror(file);
    const int error = errno;
    if (std::fclose(file) != 0 || !ok) {
        unlink(partial.c_str());
        return *why = partial + ": " + std::strerror(ok ? errno : error), false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const int e = errno;
        unlink(partial.c_str());
        return *why = path + ": " + std::strerror(e), false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options o = parseOptions(argc, argv);

    JobList list;
    std::string error;
    const int ok = o.shortForm ? makeShortFormJobs(o.form, &list, &error) : readJobsFile(o.jobsFile, &list, &error);
    if (!ok) usageError(error);
    finishJobList(&list);
    const std::vector<int> mine = shardJobs((int)list.jobs.size(), o.part, o.parts);

    if (o.list) {
        for (int index : mine) {
            const Job& job = list.jobs[index];
            std::printf("%d\t%s\t%s%s%s\n", job.line, job.mesh.c_str(), job.output.c_str(),
                        job.error.empty() ? "" : "\t", job.error.c_str());
        }
        return 0;
    }

    const bool terminal = isatty(STDERR_FILENO) != 0;
    std::vector<Outcome> outcomes(list.jobs.size());
    std::vector<int> todo;
    int done = 0, skipped = 0;
    progressStart((int)mine.size(), terminal);
    for (int index : mine) {
        const Job& job = list.jobs[index];
        Outcome& out = outcomes[index];
        if (!job.error.empty()) {
            out.status = JOB_FAILED;
            out.reason = job.error;
            progressLine(("finlines-batch: " + job.error).c_str());
            done++;
        } else if (!o.force && pictureComplete(job)) {
            out.status = JOB_SKIPPED;
            out.reason = "already complete";
            done++;
            skipped++;
        } else {
            // A partial file left by a batch that was killed outright.
            unlink(partialName(job.output).c_str());
            todo.push_back(index);
        }
    }

    setSmallPng(o.smallPng);
    PoolOptions pool;
    const int cores = usableCores();
    pool.workers = o.workers > 0 ? o.workers : cores;
    pool.rasterThreads = rasterThreadsFor(pool.workers, cores);
    int drawn = 0;
    const int stopped = todo.empty() ? 0 : runJobs(list, todo, pool, &outcomes, &done, &drawn);
    progressEnd();

    int failed = 0, notDrawn = 0;
    for (int index : mine) {
        failed += outcomes[index].status == JOB_FAILED;
        notDrawn += outcomes[index].status == JOB_STOPPED || outcomes[index].status == JOB_PENDING;
    }
    std::string why;
    const bool resultsWritten = writeResults(o.results, list, mine, outcomes, &why);
    if (!resultsWritten) std::fprintf(stderr, "finlines-batch: cannot write the results: %s\n", why.c_str());

    std::printf("finlines-batch: %d pictures: %d drawn, %d already complete, %d failed", (int)mine.size(), drawn,
                skipped, failed);
    if (notDrawn) std::printf(", %d not drawn (stopped; run again to finish)", notDrawn);
    std::printf("; results in %s\n", o.results.c_str());
    if (stopped) return 128 + stopped;
    if (failed) {
        std::fprintf(stderr, "finlines-batch: %d of %d pictures failed\n", failed, (int)mine.size());
        return EXIT_FAILURES;
    }
    return resultsWritten ? 0 : EXIT_FAILURES;
}
