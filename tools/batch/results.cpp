// results.cpp - see results.h.
//
// Sections: the columns, earlier timings, writing, merging.
#include "tools/batch/results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/viewer_state.h"
#include "import/import_messages.h"
#include "import/tri_mesh.h"
#include "tools/batch/batch_messages.h"
#include "tools/batch/picture.h"
#include "picture/picture_options.h"
#include "picture/safe_output.h"
#include "picture/startup_picture.h"
#include "picture/state_names.h"

namespace {

// --- the columns ---------------------------------------------------------------
// The first eight as they have always been; then the job as drawn: its
// mode, the view it ended with, a column per picture option (the settings
// without the view's) and the mesh's axes.
constexpr const char* FIRST_COLUMNS = "job,line,mesh,output,status,seconds,frame_seconds,reason";
constexpr const char* VIEW_NAMES[] = {"rotX", "rotY", "panX", "panY", "panZ"};
// The camera the picture was drawn with (pictureMatrices), after the axes:
// 16 numbers each, row by row, separated by blanks.
constexpr const char* MATRIX_COLUMNS = ",view_matrix,projection_matrix";
// Last, the turn the mesh was shown with, given or chosen from its file
// (empty for a model file, which is not turned, and for a picture not drawn):
// what the picture shows, not what the job asked, so not part of the job a
// picture was drawn for.
constexpr const char* SHOWN_COLUMNS = ",shown_up,shown_front";
constexpr int SHOWN_COLUMN_COUNT = 2;

// Quotes a field only when a comma, quote or line break would split it, doubling quotes inside:
// a"b becomes "a""b".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string header() {
    std::string text = FIRST_COLUMNS;
    text += ",mode";
    for (const char* name : VIEW_NAMES) text += std::string(",") + name;
    for (int k = 0; k < PICTURE_OPTION_COUNT; k++) text += std::string(",") + PICTURE_OPTIONS[k].keyword;
    return text + ",up,front,keep_winding" + MATRIX_COLUMNS + SHOWN_COLUMNS;
}

bool isView(const std::string& name) {
    for (const char* view : VIEW_NAMES)
        if (name == view) return true;
    return false;
}

// Nine significant digits are enough to tell any two floats apart, so equal text means an equal
// view when drawnForJob compares columns.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The view and projection matrices, as MATRIX_COLUMNS says.
std::string matrixColumns(const PictureOptions& picture) {
    double matrices[2][16];
    pictureMatrices(picture, matrices[0], matrices[1]);
    std::string text;
    for (const double* m : matrices) {
        text += ",";
        for (int row = 0; row < 4; row++)
            for (int c = 0; c < 4; c++) text += (row || c ? " " : "") + number(m[c * 4 + row]);
    }
    return text;
}

// The job's own columns after the first eight.
std::string jobColumns(const Job& job) {
    // The view as the settings leave it, from the viewer's start-up values.
    ViewerState state;
    for (const Assignment& a : job.picture->settings) {
        char error[512];
        setStateByName(a.name.c_str(), a.value.c_str(), &state, error, sizeof error);
    }
    const float view[] = {state.rotX, state.rotY, state.panX, state.panY, state.panZ};
    std::string text = "," + std::to_string(job.mode >= 0 ? job.mode : ViewerState{}.displayMode);
    for (float v : view) text += "," + number(v);
    PictureOptions picture = *job.picture;
    picture.settings.clear();
    for (const Assignment& a : job.picture->settings)
        if (!isView(a.name)) picture.settings.push_back(a);
    for (int k = 0; k < PICTURE_OPTION_COUNT; k++) text += "," + csvField(PICTURE_OPTIONS[k].text(picture));
    text += std::string(",") + (job.axes.up >= 0 ? axisName(job.axes.up) : "");
    text += std::string(",") + (job.axes.front >= 0 ? axisName(job.axes.front) : "");
    text += job.axes.keepWinding ? ",1" : ",0";
    return text + matrixColumns(*job.picture);
}

std::string shownColumns(const MeshAxes& shown) {
    return std::string(",") + axisName(shown.up) + "," + axisName(shown.front);
}

// These words are read back: readEarlierResults accepts rows marked "drawn" or "complete" and
// passes over the others.
const char* statusName(JobStatus s) {
    switch (s) {
        case JOB_DRAWN: return "drawn";
        case JOB_SKIPPED: return "complete";
        case JOB_FAILED: return "failed";
        case JOB_STOPPED: return "stopped";
        default: return "not drawn";
    }
}

int columnIndex(const std::vector<std::string>& header, const char* name) {
    for (size_t i = 0; i < header.size(); i++)
        if (header[i] == name) return (int)i;
    return -1;
}

// A time an earlier run wrote: seconds from 0 to a year, finite; -1 (an
// empty cell) for anything else, so that a tampered cell is not written
// back as a 300-digit number or "inf".
constexpr double MOST_SECONDS = 365.0 * 24 * 3600;

double recoveredSeconds(const std::string& text) {
    char* end;
    const double value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value >= 0 && value <= MOST_SECONDS ? value : -1;
}

// Strictly newer: nanoseconds decide only within the same second, and equal times give false, so
// recoverTimings still accepts a picture stamped exactly like the results file.
bool newer(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

// A new file of this process's own beside `path`: O_EXCL refuses whatever
// is at its name, a planted link included, which goes (the link, not what
// it names) before one more try.
FILE* openPartial(const std::string& partial) {
    for (int attempt = 0; attempt < 2; attempt++) {
        const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "w");
            if (!file) close(fd);
            return file;
        }
        // Only a name already taken is worth another try. Other errors return at once with errno
        // set for writeResults to report.
        if (errno != EEXIST || unlink(partial.c_str()) != 0) return nullptr;
    }
    // Reached when the name was taken again after the unlink, which succeeded and so left no errno
    // of its own to rely on.
    errno = EEXIST;
    return nullptr;
}

// Quotes afresh, so fields parsed from a file compare equal to newly generated text whatever
// quoting the file used.
std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); i++) text += (i ? "," : "") + csvField(fields[i]);
    return text;
}

// "K of N" for a name the batch gives part K of N's results (NAME-K-of-N
// or NAME-K-of-N.EXT), with `parts` N; "" for any other name.
std::string shardTag(const std::string& path, long* parts) {
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name.rfind('.') != std::string::npos && name.rfind('.') > 0) name.resize(name.rfind('.'));
    const size_t of = name.rfind("-of-");
    const size_t dash = of == std::string::npos || of == 0 ? std::string::npos : name.rfind('-', of - 1);
    if (dash == std::string::npos) return "";
    const std::string k = name.substr(dash + 1, of - dash - 1), n = name.substr(of + 4);
    const auto digits = [](const std::string& t) { return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos; };
    if (!digits(k) || !digits(n) || n.size() > 9) return "";
    *parts = std::atol(n.c_str());
    return k + " of " + n;
}

// Why an OUT that holds results of the parts' header is not an earlier
// merge of these parts ("" when it may be): it holds a job none of them
// holds, or it is one shard's results, by its name or by its rows. Either
// would be lost when it is replaced.
std::string notAMerge(const std::string& out, const std::vector<std::vector<std::string>>& records, int job,
                      const std::vector<std::string>& parts, const std::vector<std::vector<long>>& partJobs) {
    std::vector<long> all, held;
    for (const std::vector<long>& jobs : partJobs) all.insert(all.end(), jobs.begin(), jobs.end());
    std::sort(all.begin(), all.end());
    for (size_t r = 1; r < records.size(); r++) {
        const long n = job < (int)records[r].size() ? std::atol(records[r][job].c_str()) : 0;
        if (!std::binary_search(all.begin(), all.end(), n)) return formatReason(BATCH_MERGED_HOLDS_OTHERS, out.c_str(), n);
        held.push_back(n);
    }
    long outParts = 0, partParts = 0;
    const std::string tag = shardTag(out, &outParts);
    for (const std::string& part : parts)
        if (!tag.empty() && !shardTag(part, &partParts).empty() && partParts == outParts)
            return formatReason(BATCH_MERGED_IS_SHARD, out.c_str(), tag.c_str());
    std::sort(held.begin(), held.end());
    for (size_t p = 0; p < parts.size() && parts.size() > 1; p++)
        if (held == partJobs[p] && held.size() < all.size())
            return formatReason(BATCH_MERGED_IS_PART_ROWS, out.c_str(), parts[p].c_str());
    return "";
}

}  // namespace

// --- earlier timings -------------------------------------------------------------

EarlierResults readEarlierResults(const std::string& path) {
    EarlierResults earlier;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> lines;
    std::string why;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const bool regular = fd >= 0 && fstat(fd, &earlier.file) == 0 && S_ISREG(earlier.file.st_mode);
    if (fd >= 0) close(fd);
    if (!regular || !readCsvFile(path.c_str(), &rows, &lines, &why)) return earlier;
    earlier.found = true;
    const int mesh = columnIndex(rows[0], "mesh"), output = columnIndex(rows[0], "output");
    const int status = columnIndex(rows[0], "status");
    const int seconds = columnIndex(rows[0], "seconds"), frame = columnIndex(rows[0], "frame_seconds");
    const int most = std::max(std::max(std::max(output, status), std::max(seconds, frame)), mesh);
    if (mesh < 0 || output < 0 || status < 0 || seconds < 0 || frame < 0) return earlier;
    // The job a row was drawn for, in the form jobKey gives: comparable only
    // under this run's own header.
    const bool sameColumns = joined(rows[0]) == header();
    for (size_t r = 1; r < rows.size(); r++) {
        const std::vector<std::string>& row = rows[r];
        if ((int)row.size() <= most || (row[status] != "drawn" && row[status] != "complete")) continue;
        EarlierPicture& p = earlier.pictures[row[output]];
        if (!row[seconds].empty()) {
            p.seconds = recoveredSeconds(row[seconds]);
            p.frameSeconds = recoveredSeconds(row[frame]);
        }
        if (sameColumns && row.size() == rows[0].size()) {
            const auto shown = row.end() - SHOWN_COLUMN_COUNT;
            p.drawnFor = row[mesh] + "," + joined(std::vector<std::string>(row.begin() + 8, shown));
            p.shown.up = parseAxis(shown[0].c_str());
            p.shown.front = parseAxis(shown[1].c_str());
        }
    }
    return earlier;
}

// Compares text, so a differing mode, view, option or axis each makes it false. No row for the
// output, or a row without drawnFor, counts as a match.
bool drawnForJob(const EarlierResults& earlier, const Job& job) {
    auto found = earlier.pictures.find(job.output);
    if (found == earlier.pictures.end() || found->second.drawnFor.empty()) return true;
    return found->second.drawnFor == job.mesh + jobColumns(job);
}

void recoverTimings(const EarlierResults& earlier, const JobList& list, const std::vector<int>& mine,
                    std::vector<Outcome>* outcomes) {
    for (int index : mine) {
        Outcome& o = (*outcomes)[index];
        if (o.status != JOB_SKIPPED) continue;
        o.seconds = o.frameSeconds = -1;
        const Job& job = list.jobs[index];
        auto found = earlier.pictures.find(job.output);
        struct stat picture;
        if (found == earlier.pictures.end() || stat(job.output.c_str(), &picture) != 0 ||
            newer(picture, earlier.file))
            continue;
        o.seconds = found->second.seconds;
        o.frameSeconds = found->second.frameSeconds;
        o.shown = found->second.shown;
    }
}

// --- writing -----------------------------------------------------------------------

bool writeResults(const std::string& path, const JobList& list, const std::vector<int>& mine,
                  const std::vector<Outcome>& outcomes, std::string* why) {
    const std::string partial = partialName(path, (long)getpid());
    FILE* file = openPartial(partial);
    if (!file) return *why = formatReason(BATCH_FILE_ERROR, partial.c_str(), std::strerror(errno)), false;
    std::fprintf(file, "%s\n", header().c_str());
    for (int index : mine) {
        const Job& job = list.jobs[index];
        const Outcome& o = outcomes[index];
        char seconds[64] = "", frame[64] = "";
        if (o.seconds >= 0) std::snprintf(seconds, sizeof seconds, "%.4f", o.seconds);
        if (o.frameSeconds >= 0) std::snprintf(frame, sizeof frame, "%.4f", o.frameSeconds);
        const std::string line = job.line ? std::to_string(job.line) : std::string();
        std::fprintf(file, "%d,%s,%s,%s,%s,%s,%s,%s%s\n", index + 1, line.c_str(), csvField(job.mesh).c_str(),
                     csvField(job.output).c_str(), statusName(o.status), seconds, frame, csvField(o.reason).c_str(),
                     (jobColumns(job) + shownColumns(o.shown)).c_str());
    }
    const bool ok = std::fflush(file) == 0 && !std::ferror(file);
    const int error = errno;
    if (std::fclose(file) != 0 || !ok) {
        const int e = ok ? errno : error;
        unlink(partial.c_str());
        return *why = formatReason(BATCH_FILE_ERROR, partial.c_str(), std::strerror(e ? e : EIO)), false;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        const int e = errno;
        unlink(partial.c_str());
        return *why = formatReason(BATCH_FILE_ERROR, path.c_str(), std::strerror(e)), false;
    }
    return true;
}

// --- merging -------------------------------------------------------------------------

long mergeResults(const std::string& out, const std::vector<std::string>& parts, std::string* why) {
    struct Row {
        long job;
        size_t part;
        std::vector<std::string> fields;
    };
    // A FIFO or a device is neither read (a FIFO with no writer would
    // hold the merge for ever) nor replaced.
    if (!outputTargetUsable(out, why)) return -1;
    std::vector<std::string> first;
    std::vector<Row> rows;
    std::vector<std::vector<long>> partJobs(parts.size());  // sorted
    for (size_t p = 0; p < parts.size(); p++) {
        const std::string& part = parts[p];
        if (sameFile(part, out)) return *why = formatReason(BATCH_MERGED_AMONG_INPUTS, out.c_str(), part.c_str()), -1;
        std::vector<std::vector<std::string>> records;
        std::vector<int> lines;
        if (!readCsvFile(part.c_str(), &records, &lines, why, false)) return -1;
        const std::vector<std::string>& head = records[0];
        const int job = columnIndex(head, "job");
        if (job < 0 || columnIndex(head, "output") < 0 || columnIndex(head, "status") < 0)
            return *why = formatReason(BATCH_NOT_RESULTS, part.c_str(), lines[0]), -1;
        if (p == 0) first = head;
        if (head != first)
            return *why = formatReason(BATCH_HEADER_DIFFERS, part.c_str(), lines[0], parts[0].c_str()), -1;
        for (size_t r = 1; r < records.size(); r++) {
            char* end;
            const std::string& text = r < records.size() && job < (int)records[r].size() ? records[r][job] : "";
            const long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < 1 || records[r].size() != head.size())
                return *why = formatReason(BATCH_NOT_A_ROW, part.c_str(), lines[r]), -1;
            rows.push_back({n, p, records[r]});
            partJobs[p].push_back(n);
        }
        std::sort(partJobs[p].begin(), partJobs[p].end());
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.job < b.job; });
    for (size_t i = 1; i < rows.size(); i++)
        if (rows[i].job == rows[i - 1].job)
            return *why = parts[rows[i].part] == parts[rows[i - 1].part]
                              ? formatReason(BATCH_JOB_TWICE, rows[i].job, parts[rows[i - 1].part].c_str())
                              : formatReason(BATCH_JOB_IN_TWO, rows[i].job, parts[rows[i - 1].part].c_str(),
                                             parts[rows[i].part].c_str()),
                   -1;
    // An OUT already there is replaced only when it is results of this
    // header that may be an earlier merge of these parts: anything else is
    // someone's file, or a shard's that the merge would lose.
    struct stat info;
    if (lstat(out.c_str(), &info) == 0) {
        std::vector<std::vector<std::string>> records;
        std::vector<int> lines;
        std::string ignored;
        if (!readCsvFile(out.c_str(), &records, &lines, &ignored, false) || records[0] != first)
            return *why = formatReason(BATCH_MERGED_EXISTS, out.c_str()), -1;
        *why = notAMerge(out, records, columnIndex(first, "job"), parts, partJobs);
        if (!why->empty()) return -1;
    }
    SafeOutput file;
    if (!beginOutput(out, &file, why)) return -1;
    std::fprintf(file.file, "%s\n", joined(first).c_str());
    for (const Row& row : rows) std::fprintf(file.file, "%s\n", joined(row.fields).c_str());
    if (!finishOutput(&file, why)) return -1;
    return (long)rows.size();
}
