// main.cpp - finlines-batch: many pictures of many meshes, on every core.
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/batch/batch_messages.h"
#include "tools/batch/jobs.h"
#include "tools/batch/picture.h"
#include "tools/batch/pool.h"
#include "tools/batch/progress.h"
#include "tools/common/state_names.h"

namespace {

constexpr int EXIT_FAILURES = 1;
constexpr int EXIT_USAGE = 2;

struct Options {
    const char* jobsFile = nullptr;
    ShortForm form;
    bool shortForm = false;
    int workers = 0;  // 0: as many as pay off
    int part = 1, parts = 1;
    bool force = false, list = false, smallPng = false, immediate = false;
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

int parsePositive(const char* text, const char* option) {
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < 1 || v > 100000)
        usageError(BATCH_BAD_POSITIVE, option, text);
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
    int k, n, used = 0;
    if (std::sscanf(text, "%d/%d%n", &k, &n, &used) != 2 || text[used] != '\0' || n < 1 || k < 1 || k > n)
        usageError(BATCH_BAD_SHARD, text);
    *part = k;
    *parts = n;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    bool formOption = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(BATCH_NEEDS_VALUE, arg.c_str());
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::printf(BATCH_HELP, jobColumnHelp().c_str(), stateNames());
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
            if (!parseSizeText(value(), &o.form.width, &o.form.height, &why)) usageError(BATCH_BAD_SIZE, why.c_str());
            o.form.sized = true;
            formOption = true;
        } else if (arg == "--set") {
            Setting s;
            std::string why;
            if (!parseSettingText(value(), &s, &why)) usageError(BATCH_BAD_SET, why.c_str());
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
        } else if (arg == "--immediate") {
            o.immediate = true;
        } else if (arg == "--list") {
            o.list = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usageError(BATCH_UNKNOWN_OPTION, arg.c_str());
        } else if (o.jobsFile) {
            usageError(BATCH_TWO_JOB_FILES, arg.c_str());
        } else {
            o.jobsFile = argv[i];
        }
    }
    if (o.shortForm && o.jobsFile) usageError("%s", BATCH_BOTH_FORMS);
    if (!o.shortForm && !o.jobsFile) usageError("%s", BATCH_NO_JOBS);
    if (!o.shortForm && formOption)
        usageError("%s", BATCH_FORM_OPTION_WITH_FILE);
    if (o.shortForm && o.form.outDir.empty()) usageError("%s", BATCH_NO_OUT);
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
    if (!ok) usageError("%s", error.c_str());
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
            progressLine((BATCH_PREFIX + job.error).c_str());
            done++;
        } else if (!o.force && pictureComplete(job)) {
            out.status = JOB_SKIPPED;
            out.reason = BATCH_ALREADY_COMPLETE;
            done++;
            skipped++;
        } else {
            // A partial file left by a batch that was killed outright.
            unlink(partialName(job.output).c_str());
            todo.push_back(index);
        }
    }

    setSmallPng(o.smallPng);
    setImmediateSender(o.immediate);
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
    if (!resultsWritten) std::fprintf(stderr, BATCH_RESULTS_UNWRITTEN, why.c_str());

    std::printf(BATCH_SUMMARY, (int)mine.size(), drawn, skipped, failed);
    if (notDrawn) std::printf(BATCH_SUMMARY_NOT_DRAWN, notDrawn);
    std::printf(BATCH_SUMMARY_RESULTS, o.results.c_str());
    if (stopped) return 128 + stopped;
    if (failed) {
        std::fprintf(stderr, BATCH_FAILED_COUNT, failed, (int)mine.size());
        return EXIT_FAILURES;
    }
    return resultsWritten ? 0 : EXIT_FAILURES;
}
