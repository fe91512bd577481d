// main.cpp - finlines-batch: many pictures of many meshes, on every core.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/mode_table.h"
#include "app/viewer.h"
#include "core/version.h"
#include "import/import_messages.h"
#include "tools/batch/batch_messages.h"
#include "tools/batch/jobs.h"
#include "tools/batch/picture.h"
#include "tools/batch/pool.h"
#include "tools/batch/progress.h"
#include "tools/batch/results.h"
#include "picture/offscreen.h"
#include "picture/picture_options.h"
#include "picture/safe_output.h"
#include "picture/state_names.h"

namespace {

constexpr int EXIT_FAILURES = 1;
constexpr int EXIT_USAGE = 2;
constexpr int MAX_COUNT = 100000;  // --views, --jobs
// What a worker needs, roughly: the driver's working memory, a full slot,
// a big picture's pixels and its mesh server (measured: about 75 MB at
// 640x480, 130 MB at 1600x1200).
constexpr int WORKER_MEGABYTES = 200;

struct Options {
    const char* jobsFile = nullptr;
    ShortForm form;
    bool shortForm = false;
    JobDefaults defaults;  // the picture options and axes of every job
    int workers = 0;  // 0: as many as pay off
    int part = 1, parts = 1;
    bool force = false, list = false, smallPng = false, immediate = false;
    bool verbose = false;  // --verbose: the driver's report first
    bool formOption = false;  // an option of the short form was given
    const char* workersText = nullptr;
    std::string results;
};

// One printf text, whatever its length (a path may be long).
std::string formatted(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}

[[noreturn]] void usageError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = formatted(format, args);
    va_end(args);
    std::fprintf(stderr, BATCH_USAGE_ERROR, message.c_str());
    std::exit(EXIT_USAGE);
}

// A whole number from 1 to `most`, digit by digit (no wrap-around), or -1.
long long wholeNumber(const char* text, const char** end, long long most) {
    long long v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > most) return -1;
    }
    *end = p;
    return p == text || v < 1 ? -1 : v;
}

int parsePositive(const char* text, const char* option) {
    const char* end;
    const long long v = wholeNumber(text, &end, MAX_COUNT);
    if (v < 0 || *end != '\0') usageError(BATCH_BAD_POSITIVE, option, MAX_COUNT, text);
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
        if (!parseModeText(all.substr(at, end - at).c_str(), &mode, &why)) usageError(BATCH_BAD_MODES, why.c_str());
        modes->push_back(mode);
        at = end + 1;
    }
}

void parseShard(const char* text, int* part, int* parts) {
    const char* end;
    const long long k = wholeNumber(text, &end, INT_MAX);
    const long long n = k > 0 && *end == '/' ? wholeNumber(end + 1, &end, INT_MAX) : -1;
    if (k < 0 || n < 0 || *end != '\0' || k > n) usageError(BATCH_BAD_SHARD, text);
    *part = (int)k;
    *parts = (int)n;
}

void markForm(Options* o) { o->formOption = true; }

void axisOption(Options* o, const char* option, const char* value) {
    std::string why;
    if (!addAxisDefault(option, value, &o->defaults, &why)) usageError("%s", why.c_str());
}

// The picture options' part of the help, from their table.
std::string pictureOptionHelp() {
    std::string text;
    for (int k = 0; k < PICTURE_OPTION_COUNT; k++) {
        const PictureOption& option = PICTURE_OPTIONS[k];
        const std::string name = std::string(option.name) + (option.form == OPTION_FLAG ? "" : " ") + option.value;
        char line[512];
        std::snprintf(line, sizeof line, BATCH_HELP_OPTION_ROW, name.c_str(), name.size() < 18 ? "" : BATCH_HELP_NEXT_LINE,
                      option.help, option.fallback);
        text += line;
    }
    return text;
}

// --- the options ------------------------------------------------------------
// One row an option: its names, whether it takes a value, what it does.
struct OptionRow {
    const char* name;
    const char* shortName;  // or nullptr
    bool takesValue;
    void (*apply)(Options* o, const char* value);
};

const OptionRow OPTIONS[] = {
    {"--help", "-h", false, [](Options*, const char*) {
         std::printf(BATCH_HELP, MAX_FIELD_BYTES, MAX_ROW_BYTES, MAX_JOBS, jobColumnHelp().c_str(),
                     displayModeLines(4).c_str(), pictureOptionHelp().c_str(), stateNames());
         std::exit(0);
     }},
    {"--version", nullptr, false, [](Options*, const char*) {
         printVersion("finlines-batch");
         std::exit(0);
     }},
    {"--meshes", nullptr, true, [](Options* o, const char* v) {
         o->form.meshDir = v;
         o->shortForm = true;
     }},
    {"--out", nullptr, true, [](Options* o, const char* v) {
         o->form.outDir = v;
         markForm(o);
     }},
    {"--views", nullptr, true, [](Options* o, const char* v) {
         o->form.views = parsePositive(v, "--views");
         markForm(o);
     }},
    {"--modes", nullptr, true, [](Options* o, const char* v) {
         parseModes(v, &o->form.modes);
         markForm(o);
     }},
    {"--up", nullptr, true, [](Options* o, const char* v) { axisOption(o, "--up", v); }},
    {"--front", nullptr, true, [](Options* o, const char* v) { axisOption(o, "--front", v); }},
    {"--keep-winding", nullptr, false, [](Options* o, const char*) { o->defaults.axes.keepWinding = true; }},
    {"--jobs", "-j", true, [](Options* o, const char* v) {
         o->workers = parsePositive(v, "--jobs");
         o->workersText = v;
     }},
    {"--shard", nullptr, true, [](Options* o, const char* v) { parseShard(v, &o->part, &o->parts); }},
    {"--force", nullptr, false, [](Options* o, const char*) { o->force = true; }},
    {"--results", nullptr, true, [](Options* o, const char* v) {
         if (!*v) usageError(BATCH_NEEDS_VALUE, "--results");
         o->results = v;
     }},
    {"--small-png", nullptr, false, [](Options* o, const char*) { o->smallPng = true; }},
    {"--immediate", nullptr, false, [](Options* o, const char*) { o->immediate = true; }},
    {"--list", nullptr, false, [](Options* o, const char*) { o->list = true; }},
    {"--verbose", nullptr, false, [](Options* o, const char*) { o->verbose = true; }},
};

const OptionRow* findOption(const char* arg) {
    for (const OptionRow& row : OPTIONS)
        if (std::strcmp(arg, row.name) == 0 || (row.shortName && std::strcmp(arg, row.shortName) == 0)) return &row;
    return nullptr;
}

// Whether `arg` is an option and takes a value: the batch's own, then the
// picture options (every job's; a column for one).
bool knownOption(const char* arg, bool* takesValue) {
    if (const OptionRow* row = findOption(arg)) return *takesValue = row->takesValue, true;
    if (const PictureOption* option = findPictureOption(arg)) return *takesValue = option->form != OPTION_FLAG, true;
    return false;
}

// NAME.csv -> NAME-K-of-N.csv (or NAME-K-of-N without an extension).
std::string withShard(const std::string& path, int part, int parts) {
    if (parts <= 1) return path;
    const std::string tag = "-" + std::to_string(part) + "-of-" + std::to_string(parts);
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    return extension ? path.substr(0, dot) + tag + path.substr(dot) : path + tag;
}

// The driver's report, from a child of its own: this process forks the
// workers and must not load the driver itself. The workers' driver is the
// same library on the same machine.
void reportDriverFromChild() {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (createOffscreenContext(1, 1, false)) reportDriver();
        std::fflush(stdout);
        _exit(0);
    }
    int status;
    if (child > 0)
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
}

Options parseOptions(int argc, char** argv) {
    // An unknown long option first of all, before any other option does
    // anything: a typing mistake must not start (or refuse) a batch.
    for (int i = 1; i < argc; i++) {
        bool takesValue = false;
        const bool known = knownOption(argv[i], &takesValue);
        if (known && takesValue) {
            i++;
        } else if (!known && std::strncmp(argv[i], "--", 2) == 0) {
            std::fprintf(stderr, BATCH_UNKNOWN_LONG_OPTION, argv[i]);
            std::exit(EXIT_USAGE);
        }
    }
    Options o;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (const OptionRow* row = findOption(arg)) {
            if (row->takesValue && i + 1 >= argc) usageError(BATCH_NEEDS_VALUE, arg);
            row->apply(&o, row->takesValue ? argv[++i] : nullptr);
        } else if (const PictureOption* option = findPictureOption(arg)) {
            const bool flag = option->form == OPTION_FLAG;
            if (!flag && i + 1 >= argc) usageError(BATCH_NEEDS_VALUE, arg);
            std::string why;
            if (!addPictureDefault(*option, flag ? nullptr : argv[++i], &o.defaults, &why)) usageError("%s", why.c_str());
        } else if (arg[0] == '-' && arg[1] != '\0') {
            usageError(BATCH_UNKNOWN_OPTION, arg);
        } else if (o.jobsFile) {
            usageError(BATCH_TWO_JOB_FILES, arg);
        } else {
            o.jobsFile = arg;
        }
    }
    if (o.shortForm && o.jobsFile) usageError("%s", BATCH_BOTH_FORMS);
    if (!o.shortForm && !o.jobsFile) usageError("%s", BATCH_NO_JOBS);
    if (!o.shortForm && o.formOption) usageError("%s", BATCH_FORM_OPTION_WITH_FILE);
    if (o.shortForm && o.form.outDir.empty()) usageError("%s", BATCH_NO_OUT);
    std::string why;
    if (!checkDefaults(o.defaults, &why)) usageError("%s", why.c_str());
    if (o.results.empty()) {
        std::string stem;
        if (o.shortForm) {
            stem = o.form.outDir + "/results";
        } else {
            stem = o.jobsFile;
            if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".csv") == 0) stem.resize(stem.size() - 4);
            stem += "-results";
        }
        o.results = stem + ".csv";
    }
    // Parts written to one folder must not write over each other's results.
    o.results = withShard(o.results, o.part, o.parts);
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

// The fins computed on helper threads (render/fin_threads.h) while the
// worker's thread sends, where a worker has cores to spare for them: a few
// workers on many cores (measured: docs/performance.md). A full batch
// keeps every core busy already, and --immediate draws as before.
int finHelpersFor(int workers, int cores, bool immediate) {
    return !immediate && cores >= 4 * workers ? 2 : 0;
}

// The first number in a file, or -1 ("max", no file).
long long numberIn(const std::string& path) {
    long long value = -1;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        if (std::fscanf(f, "%lld", &value) != 1) value = -1;
        std::fclose(f);
    }
    return value;
}

// Megabytes this process may still take: the system's available memory,
// or less where a control group (a Slurm job, a container) limits it, in
// either version of their files. 0 when nothing says.
long availableMegabytes() {
    long megabytes = 0;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        long kb;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %ld kB", &kb) == 1) megabytes = kb / 1024;
        std::fclose(f);
    }
    // "0::/path" (version 2) or "N:...memory...:/path" (version 1). The path
    // is as the group's own namespace sees it, so its root is tried too.
    std::vector<std::string> limits, usages;
    if (FILE* f = std::fopen("/proc/self/cgroup", "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            std::string text = line;
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            const size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
            if (second == std::string::npos) continue;
            const std::string controllers = text.substr(first + 1, second - first - 1);
            const std::string path = text.substr(second + 1) == "/" ? "" : text.substr(second + 1);
            if (text.compare(0, 2, "0:") == 0 && controllers.empty()) {
                for (const std::string& root : {"/sys/fs/cgroup" + path, std::string("/sys/fs/cgroup")}) {
                    limits.push_back(root + "/memory.max");
                    usages.push_back(root + "/memory.current");
                }
            } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
                for (const std::string& root : {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")}) {
                    limits.push_back(root + "/memory.limit_in_bytes");
                    usages.push_back(root + "/memory.usage_in_bytes");
                }
            }
        }
        std::fclose(f);
    }
    for (size_t i = 0; i < limits.size(); i++) {
        const long long limit = numberIn(limits[i]);
        if (limit <= 0 || limit >= (1LL << 60)) continue;  // none, or version 1's "no limit"
        const long long used = numberIn(usages[i]) > 0 ? numberIn(usages[i]) : 0;
        const long left = (long)((limit > used ? limit - used : 0) >> 20);
        if (megabytes == 0 || left < megabytes) megabytes = left;
        break;
    }
    return megabytes;
}

// As many workers as asked (or one per core), but no more than the cores
// this process may use (more only share them, each with a driver's memory)
// and than memory allows; says so when that is fewer than would start.
int workerCount(const Options& o, int cores, int jobs) {
    const int wanted = o.workers > 0 ? o.workers : cores;
    int workers = wanted < cores ? wanted : cores;
    const long memory = availableMegabytes();
    const long byMemory = memory > 0 ? (memory / WORKER_MEGABYTES > 0 ? memory / WORKER_MEGABYTES : 1) : LONG_MAX;
    const bool memoryBound = byMemory < workers;
    if (memoryBound) workers = (int)byMemory;
    const int wouldStart = wanted < jobs ? wanted : jobs;
    if (workers < wouldStart) {
        const std::string asked = o.workersText ? formatReason(BATCH_WORKERS_ASKED, o.workersText) : std::string();
        if (memoryBound)
            std::fprintf(stderr, BATCH_WORKERS_BY_MEMORY, asked.c_str(), workers, workers == 1 ? "" : "s", memory,
                         WORKER_MEGABYTES);
        else
            std::fprintf(stderr, BATCH_WORKERS_BY_CORES, asked.c_str(), workers, workers == 1 ? "" : "s");
    }
    return workers;
}

// finlines-batch --merge-results OUT PART...
int mergeMain(int argc, char** argv) {
    if (argc < 4) usageError("%s", BATCH_MERGE_USAGE);
    std::vector<std::string> parts;
    for (int i = 3; i < argc; i++) {
        if (argv[i][0] == '-' && argv[i][1] != '\0') usageError(BATCH_MERGE_OPTION, argv[i]);
        parts.push_back(argv[i]);
    }
    std::string why;
    const long rows = mergeResults(argv[2], parts, &why);
    if (rows < 0) {
        std::fprintf(stderr, BATCH_MERGE_REFUSED, why.c_str());
        return EXIT_FAILURES;
    }
    std::printf(BATCH_MERGED, rows, (int)parts.size(), argv[2]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    signal(SIGXFSZ, SIG_IGN);  // a file-size limit fails the write, which says so
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--merge-results") == 0) {
            if (i != 1) usageError("%s", BATCH_MERGE_USAGE);
            return mergeMain(argc, argv);
        }
    Options o = parseOptions(argc, argv);

    JobList list;
    std::string error;
    const int ok = o.shortForm ? makeShortFormJobs(o.form, o.defaults, &list, &error)
                               : readJobsFile(o.jobsFile, o.defaults, &list, &error);
    if (!ok) usageError("%s", error.c_str());
    finishJobList(&list, o.jobsFile, o.results);
    if (!resultsPathFree(list, o.jobsFile, o.results, &error)) usageError("%s", error.c_str());
    const std::vector<int> mine = shardJobs((int)list.jobs.size(), o.part, o.parts);

    if (o.list) {
        for (int index : mine) {
            const Job& job = list.jobs[index];
            std::printf(BATCH_LIST_ROW, job.line, job.mesh.c_str(), job.output.c_str(),
                        job.error.empty() ? "" : BATCH_LIST_ERROR_SEPARATOR, job.error.c_str());
        }
        return 0;
    }
    // Renamed over at the end: a FIFO or a device there would be replaced.
    if (!outputTargetUsable(o.results, &error)) usageError(BATCH_RESULTS_NOT_FILE, error.c_str());

    const bool terminal = isatty(STDERR_FILENO) != 0;
    std::vector<Outcome> outcomes(list.jobs.size());
    std::vector<int> todo;
    int done = 0, skipped = 0;
    const EarlierResults earlier = readEarlierResults(o.results);
    progressStart((int)mine.size(), terminal);
    for (int index : mine) {
        const Job& job = list.jobs[index];
        Outcome& out = outcomes[index];
        if (!job.error.empty()) {
            out.status = JOB_FAILED;
            out.reason = job.error;
            progressLine((BATCH_PREFIX + job.error).c_str());
            done++;
        } else if (!o.force && pictureComplete(job) && drawnForJob(earlier, job)) {
            out.status = JOB_SKIPPED;
            out.reason = BATCH_ALREADY_COMPLETE;
            done++;
            skipped++;
        } else {
            todo.push_back(index);
        }
    }
    recoverTimings(earlier, list, mine, &outcomes);
    // The partial files a batch killed outright left.
    std::vector<std::string> outputs = {o.results};
    for (int index : todo) {
        outputs.push_back(list.jobs[index].output);
        if (!list.jobs[index].picture->svg.empty()) outputs.push_back(list.jobs[index].picture->svg);
    }
    removeStalePartials(outputs);

    if (o.verbose) reportDriverFromChild();
    setSmallPng(o.smallPng);
    setImmediateSender(o.immediate);
    PoolOptions pool;
    const int cores = usableCores();
    pool.workers = todo.empty() ? 1 : workerCount(o, cores, (int)todo.size());
    pool.rasterThreads = rasterThreadsFor(pool.workers, cores);
    pool.finHelpers = finHelpersFor(pool.workers, cores, o.immediate);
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
    if (!resultsWritten) std::fprintf(stderr, BATCH_RESULTS_UNWRITTEN, why.c_str());

    std::printf(BATCH_SUMMARY, (int)mine.size(), drawn, skipped, failed);
    if (notDrawn) std::printf(BATCH_SUMMARY_NOT_DRAWN, notDrawn);
    if (resultsWritten)
        std::printf(BATCH_SUMMARY_RESULTS, o.results.c_str());
    else
        std::printf("%s", BATCH_SUMMARY_END);
    if (stopped) return 128 + stopped;
    if (failed) {
        std::fprintf(stderr, BATCH_FAILED_COUNT, failed, (int)mine.size());
        return EXIT_FAILURES;
    }
    return resultsWritten ? 0 : EXIT_FAILURES;
}
