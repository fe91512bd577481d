// jobs.cpp - see jobs.h.
#include "tools/batch/jobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "app/mode_table.h"
#include "core/viewer_state.h"
#include "tools/batch/batch_mesh.h"
#include "tools/batch/path_key.h"
#include "tools/common/state_names.h"

namespace {

constexpr int MAX_SIZE = 16384;  // as finlines-shot's --size

// --- columns ---------------------------------------------------------------
// One row per column of the JOBS file. A new picture option of finlines-shot
// becomes one more row here (and one more field of Job).
bool parseMesh(const char* text, Job* job, std::string* why) {
    if (!*text) return *why = "no mesh file", false;
    job->mesh = text;
    return true;
}

bool parseOutput(const char* text, Job* job, std::string* why) {
    const size_t n = std::strlen(text);
    if (n == 0) return *why = "no output file", false;
    const char* name = std::strrchr(text, '/');
    name = name ? name + 1 : text;
    if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return *why = std::string("output '") + text + "' is a folder, not a file", false;
    job->output = text;
    return true;
}

bool parseMode(const char* text, Job* job, std::string* why) { return parseModeText(text, &job->mode, why); }

bool parseSize(const char* text, Job* job, std::string* why) {
    job->sized = true;
    return parseSizeText(text, &job->width, &job->height, why);
}

bool parseSettingsColumn(const char* text, Job* job, std::string* why) {
    return parseSettingsText(text, &job->settings, why);
}

// The view columns are ViewerState variables of the same name.
template <const char* NAME>
bool parseView(const char* text, Job* job, std::string* why) {
    Setting s{NAME, text};
    char error[512];
    const int ok = setStateByName(NAME, text, error, sizeof error);
    resetViewerState();
    if (!ok) return *why = error, false;
    job->settings.push_back(s);
    return true;
}

constexpr char ROT_X[] = "rotX", ROT_Y[] = "rotY", PAN_X[] = "panX", PAN_Y[] = "panY", PAN_Z[] = "panZ";

struct Column {
    const char* name;
    bool required;
    bool (*parse)(const char* text, Job* job, std::string* why);
    const char* help;
};

// The order of application is this table's order: size, mode, view, settings.
const Column COLUMNS[] = {
    {"mesh", true, parseMesh, "the mesh file: .dat or any format the converter reads"},
    {"output", true, parseOutput, "the PNG file to write"},
    {"size", false, parseSize, "WxH, as finlines-shot --size (default 640x480)"},
    {"mode", false, parseMode, "display mode 0-3 or 6-12, chosen from the menu (default 9)"},
    {"rotX", false, parseView<ROT_X>, "degrees about X (default -90)"},
    {"rotY", false, parseView<ROT_Y>, "degrees about Y (default 90)"},
    {"panX", false, parseView<PAN_X>, "view translation (default 0)"},
    {"panY", false, parseView<PAN_Y>, "view translation (default 0)"},
    {"panZ", false, parseView<PAN_Z>, "view translation (default 0)"},
    {"settings", false, parseSettingsColumn, "NAME=VALUE;NAME=VALUE... as finlines-shot --set"},
};
constexpr int COLUMN_COUNT = (int)(sizeof COLUMNS / sizeof COLUMNS[0]);

// --- CSV -------------------------------------------------------------------
// A jobs file may be anything a user names: a pipe that never ends, a file
// of gigabytes without a line end, binary bytes. So it is read through a
// buffer of its own (a pipe cannot rewind; the mark is peeked at), and a
// field, a row and the number of rows are capped.
struct CsvInput {
    int fd = -1;
    unsigned char buffer[1 << 16];
    size_t at = 0, end = 0;
    bool ended = false;
    int error = 0;  // errno of a failed read

    // Bytes in the buffer, reading until `want` are there or the input ends.
    size_t available(size_t want) {
        if (end - at >= want || ended) return end - at;
        if (at > 0) {
            std::memmove(buffer, buffer + at, end - at);
            end -= at;
            at = 0;
        }
        while (end < want && !ended) {
            const ssize_t n = read(fd, buffer + end, sizeof buffer - end);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = errno;
            if (n <= 0) {
                ended = true;
                break;
            }
            end += (size_t)n;
        }
        return end - at;
    }
    int peek() { return available(1) ? buffer[at] : EOF; }
    int get() { return available(1) ? buffer[at++] : EOF; }
};

enum RecordResult { RECORD_END, RECORD_READ, RECORD_TOO_LONG };

// One record: fields split on commas, "quoted" fields with "" for a quote,
// which may hold commas and line ends. A field over MAX_FIELD_BYTES or a NUL
// byte makes the row bad (`why`), and the rest of the row is still read; a
// row over MAX_ROW_BYTES is no row of a jobs file at all.
RecordResult readRecord(CsvInput* in, std::vector<std::string>* fields, int* line, std::string* why) {
    fields->assign(1, std::string());
    int c = in->get();
    if (c == EOF) return RECORD_END;
    bool quoted = false, wasQuoted = false;
    size_t rowBytes = 0;
    auto add = [&](int ch) {
        if (ch == '\0') {
            if (why->empty()) *why = "field " + std::to_string(fields->size()) + " holds a NUL byte";
        } else if (fields->back().size() >= (size_t)MAX_FIELD_BYTES) {
            if (why->empty())
                *why = "field " + std::to_string(fields->size()) + " is longer than " +
                       std::to_string(MAX_FIELD_BYTES) + " bytes";
        } else {
            fields->back() += (char)ch;
        }
    };
    for (;; c = in->get()) {
        if (c == EOF) {
            if (quoted) *why = "a quoted field is not closed";
            return RECORD_READ;
        }
        if (++rowBytes > (size_t)MAX_ROW_BYTES) return RECORD_TOO_LONG;
        if (quoted) {
            if (c == '"') {
                if (in->peek() == '"') {
                    in->get();
                    add('"');
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') (*line)++;
                add(c);
            }
            continue;
        }
        if (c == '\n') {
            (*line)++;
            break;
        }
        if (c == '\r') continue;
        if (c == ',') {
            fields->emplace_back();
            wasQuoted = false;
        } else if (c == '"' && fields->back().empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else {
            add(c);
        }
    }
    return RECORD_READ;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
    return s.substr(a, b - a);
}

bool blankRecord(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (!trim(f).empty()) return false;
    return true;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string resolve(const std::string& base, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return base + path;
}

}  // namespace

bool parseSizeText(const char* text, int* width, int* height, std::string* why) {
    int w, h, used = 0;
    if (std::sscanf(text, "%dx%d%n", &w, &h, &used) != 2 || text[used] != '\0' || w < 0 || h < 0 ||
        w > MAX_SIZE || h > MAX_SIZE) {
        *why = std::string("size needs WxH with 0 to 16384 pixels each, not '") + text + "'";
        return false;
    }
    *width = w;
    *height = h;
    return true;
}

bool parseModeText(const char* text, int* mode, std::string* why) {
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || !findDisplayMode((int)v) || v != (int)v) {
        *why = std::string("mode '") + text + "' is not a display mode (0-3, 6-12)";
        return false;
    }
    *mode = (int)v;
    return true;
}

bool parseSettingText(const char* text, Setting* setting, std::string* why) {
    const char* eq = std::strchr(text, '=');
    if (!eq) return *why = std::string("a setting needs NAME=VALUE, not '") + text + "'", false;
    setting->name = trim(std::string(text, eq));
    setting->value = trim(std::string(eq + 1));
    // The other slots hold no job mesh (slot 3 is the reader's scratch).
    if (setting->name == "currentModel")
        return *why = "currentModel cannot be set: every job draws its own mesh", false;
    char error[512];
    const int ok = setStateByName(setting->name.c_str(), setting->value.c_str(), error, sizeof error);
    resetViewerState();  // only checked here
    if (!ok) return *why = error, false;
    return true;
}

bool parseSettingsText(const char* text, std::vector<Setting>* settings, std::string* why) {
    std::string all = text;
    size_t at = 0;
    while (at <= all.size()) {
        size_t end = all.find(';', at);
        if (end == std::string::npos) end = all.size();
        const std::string one = trim(all.substr(at, end - at));
        if (!one.empty()) {
            Setting s;
            if (!parseSettingText(one.c_str(), &s, why)) return false;
            settings->push_back(s);
        }
        at = end + 1;
    }
    return true;
}

std::string jobColumnHelp() {
    std::string text;
    for (const Column& c : COLUMNS) {
        char line[160];
        std::snprintf(line, sizeof line, "    %-9s %s%s\n", c.name, c.help, c.required ? " (required)" : "");
        text += line;
    }
    return text;
}

namespace {

// Opens a jobs file: a regular file or a pipe (the shell's <(...), a FIFO,
// /dev/stdin). A device is not opened at all (reading /dev/zero never ends,
// and opening some devices does something).
int openJobsFile(const char* path, std::string* error) {
    struct stat info;
    if (stat(path, &info) != 0) return *error = std::string(path) + ": " + std::strerror(errno), -1;
    auto refused = [&](const struct stat& s) {
        if (S_ISDIR(s.st_mode)) return *error = std::string(path) + ": is a folder, not a jobs file", true;
        if (!S_ISREG(s.st_mode) && !S_ISFIFO(s.st_mode))
            return *error = std::string(path) + ": is not a regular file or a pipe (a device or a socket), so it is not read",
                   true;
        return false;
    };
    if (refused(info)) return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return *error = std::string(path) + ": " + std::strerror(errno), -1;
    if (fstat(fd, &info) != 0 || refused(info)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string rowTooLong(const char* path, int line) {
    return std::string(path) + ":" + std::to_string(line) + ": a row longer than " + std::to_string(MAX_ROW_BYTES) +
           " bytes: this is not a jobs file";
}

}  // namespace

int readJobsFile(const char* path, JobList* list, std::string* error) {
    CsvInput in;
    in.fd = openJobsFile(path, error);
    if (in.fd < 0) return 0;
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{in.fd};
    const std::string base = folderOf(path);
    list->source = path;
    // A spreadsheet's UTF-8 mark before the header.
    if (in.available(3) >= 3 && in.buffer[in.at] == 0xEF && in.buffer[in.at + 1] == 0xBB && in.buffer[in.at + 2] == 0xBF)
        in.at += 3;
    std::vector<std::string> fields;
    int line = 1;
    std::string why;

    int columnOf[COLUMN_COUNT];
    std::fill(columnOf, columnOf + COLUMN_COUNT, -1);
    int headerLine = line;
    RecordResult got;
    while ((got = readRecord(&in, &fields, &line, &why)) == RECORD_READ && why.empty() && blankRecord(fields))
        headerLine = line;
    if (got == RECORD_TOO_LONG) return *error = rowTooLong(path, headerLine), 0;
    if (in.error) return *error = std::string(path) + ": " + std::strerror(in.error), 0;
    if (!why.empty()) return *error = std::string(path) + ":" + std::to_string(headerLine) + ": " + why, 0;
    if (got == RECORD_END || blankRecord(fields))
        return *error = std::string(path) + ": no header row (mesh,output,...)", 0;
    std::vector<int> fieldColumn(fields.size(), -1);
    for (size_t f = 0; f < fields.size(); f++) {
        const std::string name = trim(fields[f]);
        int found = -1;
        for (int c = 0; c < COLUMN_COUNT; c++)
            if (name == COLUMNS[c].name) found = c;
        if (found < 0 || columnOf[found] >= 0) {
            std::string known;
            for (const Column& c : COLUMNS) known += std::string(known.empty() ? "" : " ") + c.name;
            *error = std::string(path) + ":" + std::to_string(headerLine) + ": " +
                     (found < 0 ? "unknown column '" + name + "' (known: " + known + ")"
                                : "column '" + name + "' twice");
            return 0;
        }
        columnOf[found] = (int)f;
        fieldColumn[f] = found;
    }
    for (int c = 0; c < COLUMN_COUNT; c++)
        if (COLUMNS[c].required && columnOf[c] < 0) {
            *error = std::string(path) + ": the header has no '" + COLUMNS[c].name + "' column";
            return 0;
        }

    for (;;) {
        const int rowLine = line;
        why.clear();
        got = readRecord(&in, &fields, &line, &why);
        if (got == RECORD_END) break;
        if (got == RECORD_TOO_LONG) return *error = rowTooLong(path, rowLine), 0;
        if (why.empty() && blankRecord(fields)) continue;
        if (list->jobs.size() >= (size_t)MAX_JOBS)
            return *error = std::string(path) + ":" + std::to_string(rowLine) + ": more than " +
                            std::to_string(MAX_JOBS) + " jobs, the most one list may hold",
                   0;
        Job job;
        job.line = rowLine;
        if (why.empty() && fields.size() > fieldColumn.size())
            why = std::to_string(fields.size()) + " fields, but the header names " +
                  std::to_string(fieldColumn.size());
        for (int c = 0; c < COLUMN_COUNT && why.empty(); c++) {
            const int f = columnOf[c];
            const std::string text = f >= 0 && f < (int)fields.size() ? trim(fields[f]) : std::string();
            if (text.empty() && !COLUMNS[c].required) continue;
            if (!COLUMNS[c].parse(text.c_str(), &job, &why)) break;
        }
        // Even a bad row keeps what it named, for the results.
        if (job.mesh.empty() && columnOf[0] >= 0 && columnOf[0] < (int)fields.size()) job.mesh = trim(fields[columnOf[0]]);
        if (job.output.empty() && columnOf[1] >= 0 && columnOf[1] < (int)fields.size())
            job.output = trim(fields[columnOf[1]]);
        job.mesh = resolve(base, job.mesh);
        job.output = resolve(base, job.output);
        if (!why.empty()) job.error = std::string(path) + ":" + std::to_string(rowLine) + ": " + why;
        list->jobs.push_back(job);
    }
    if (in.error) return *error = std::string(path) + ": " + std::strerror(in.error), 0;
    return 1;
}

int makeShortFormJobs(const ShortForm& form, JobList* list, std::string* error) {
    DIR* dir = opendir(form.meshDir.c_str());
    if (!dir) return *error = form.meshDir + ": " + std::strerror(errno), 0;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = form.meshDir + "/" + e->d_name;
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (isJobMeshName(e->d_name)) names.push_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    if (names.empty()) return *error = form.meshDir + ": no mesh files in this folder", 0;
    const long long total = (long long)names.size() * form.views * (long long)form.modes.size();
    if (total > MAX_JOBS)
        return *error = form.meshDir + ": " + std::to_string(names.size()) + " meshes x " + std::to_string(form.views) +
                        " views x " + std::to_string(form.modes.size()) + " modes are " + std::to_string(total) +
                        " pictures, more than the " + std::to_string(MAX_JOBS) + " one list may hold",
               0;
    // A picture is named after its mesh's name without the extension, unless
    // another mesh has that stem too, or that stem is another mesh's whole
    // name (a.obj beside a.obj.stl): then after its whole name. File names
    // are unique in a folder, so no two meshes share a name part, and the
    // "-vNN-mM.png" after it reads back one way only.
    std::map<std::string, int> stems;
    for (const std::string& name : names) stems[name.substr(0, name.rfind('.'))]++;
    for (const std::string& name : names) {
        const std::string stem = name.substr(0, name.rfind('.'));
        const bool own = stems[stem] == 1 && !std::binary_search(names.begin(), names.end(), stem);
        const std::string part = own ? stem : name;
        for (int v = 0; v < form.views; v++)
            for (int mode : form.modes) {
                Job job;
                job.mesh = form.meshDir + "/" + name;
                char file[64];
                std::snprintf(file, sizeof file, "-v%02d-m%d.png", v, mode);
                job.output = form.outDir + "/" + part + file;
                job.mode = mode;
                job.sized = form.sized;
                job.width = form.width;
                job.height = form.height;
                if (form.views > 1) {
                    char angle[32];
                    std::snprintf(angle, sizeof angle, "%.9g", 90.0 + 360.0 * v / form.views);
                    job.settings.push_back({"rotY", angle});
                }
                job.settings.insert(job.settings.end(), form.settings.begin(), form.settings.end());
                list->jobs.push_back(job);
            }
    }
    return 1;
}

void finishJobList(JobList* list, const char* jobsFile, const std::string& results) {
    PathKeys keys;
    // What no output may replace: every mesh of the list (the entry named
    // and the file behind its links), the JOBS file and the results file.
    std::map<PathKey, std::string> inputs;
    auto protect = [&](const std::string& path, const std::string& what) {
        inputs.emplace(keys.entry(path), what);
        PathKey behind;
        if (keys.target(path, &behind)) inputs.emplace(behind, what);
    };
    if (jobsFile) protect(jobsFile, "the JOBS file");
    protect(results, "the results file");
    std::map<std::string, bool> protectedMesh;
    for (const Job& job : list->jobs)
        if (job.error.empty() && protectedMesh.emplace(job.mesh, true).second)
            protect(job.mesh, "the mesh of " + (job.line ? "line " + std::to_string(job.line) : std::string("a job")));

    std::map<std::string, int> meshIndex;
    std::map<PathKey, int> outputJob;
    for (size_t i = 0; i < list->jobs.size(); i++) {
        Job& job = list->jobs[i];
        if (job.error.empty()) {
            const std::string where = job.line ? list->source + ":" + std::to_string(job.line) + ": " : std::string();
            const PathKey key = keys.entry(job.output);
            auto input = inputs.find(key);
            auto taken = outputJob.find(key);
            if (input != inputs.end()) {
                job.error = where + "output " + job.output + " is " + input->second + ", which it would replace";
            } else if (taken != outputJob.end()) {
                const Job& first = list->jobs[taken->second];
                job.error = where + "output " + job.output + " is also the output of " +
                            (first.line ? "line " + std::to_string(first.line) : std::string("another job")) +
                            (first.output != job.output ? " (" + first.output + ")" : std::string());
            } else {
                outputJob[key] = (int)i;
            }
        }
        if (!job.error.empty()) continue;
        auto found = meshIndex.find(job.mesh);
        if (found == meshIndex.end()) {
            found = meshIndex.emplace(job.mesh, (int)list->meshes.size()).first;
            list->meshes.push_back(job.mesh);
        }
        job.meshIndex = found->second;
    }
}

bool resultsPathFree(const JobList& list, const char* jobsFile, const std::string& results, std::string* why) {
    PathKeys keys;
    const PathKey key = keys.entry(results);
    auto is = [&](const std::string& path) {
        PathKey behind;
        return keys.entry(path) == key || (keys.target(path, &behind) && behind == key);
    };
    if (jobsFile && is(jobsFile)) return *why = "the results file " + results + " is the JOBS file", false;
    for (const std::string& mesh : list.meshes)
        if (is(mesh)) return *why = "the results file " + results + " is the mesh " + mesh, false;
    return true;
}

std::vector<int> shardJobs(int jobCount, int part, int parts) {
    std::vector<int> mine;
    const long long first = (long long)(part - 1) * jobCount / parts, end = (long long)part * jobCount / parts;
    for (long long i = first; i < end; i++) mine.push_back((int)i);
    return mine;
}
