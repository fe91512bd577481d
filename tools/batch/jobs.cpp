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
#include <tuple>
#include <strings.h>

#include "app/mode_table.h"
#include "core/messages.h"
#include "core/viewer_state.h"
#include "tools/batch/batch_mesh.h"
#include "tools/batch/path_key.h"
#include "picture/safe_output.h"
#include "picture/startup_picture.h"
#include "picture/state_names.h"

namespace {

// Turns a CSV jobs file or a folder of meshes into a JobList and checks that list for clashes.
// Command-line options are tried once and kept as text in JobDefaults; readJobsFile and
// makeShortFormJobs replay them for their jobs through buildPicture, with a row's cells on top. A
// bad row stays in the list with its reason in job.error, while a fault of the whole file ends the
// read with 0. finishJobList comes after either reader: it marks clashing outputs and fills
// list->meshes, which resultsPathFree reads. MAX_SIZE bounds a picture's longer side,
// supersampling included.
constexpr int MAX_SIZE = 16384;  // as finlines-shot's --size on llvmpipe

// What a row says beyond its cells of picture options.
struct RowCells {
    // Kept apart from the picture because buildPicture has to place them after the command line's
    // settings and before those of the row's own cell.
    std::vector<Assignment> view;  // the view columns, as settings
};

// --- columns ---------------------------------------------------------------
// One row per column of the JOBS file that is not a picture option; every
// row of PICTURE_OPTIONS is a column too, named by its keyword (size,
// supersample, line_art, colors, transparent, svg, settings).
bool parseMesh(const char* text, Job* job, RowCells*, std::string* why) {
    // A required column is parsed even when its cell is empty, so the empty text does arrive here.
    // The comma expression stores the reason and yields false, a form used throughout this file.
    if (!*text) return *why = "no mesh file", false;
    job->mesh = text;
    return true;
}

// Judges the text alone and does not look at the disk: "shots/" has an empty last part and
// "shots/.." ends in "..", so both are refused, while "shots/a" passes. The path is stored as
// written; readJobsFile resolves it later.
bool parseOutput(const char* text, Job* job, RowCells*, std::string* why) {
    const size_t n = std::strlen(text);
    if (n == 0) return *why = "no output file", false;
    const char* name = std::strrchr(text, '/');
    name = name ? name + 1 : text;
    if (!*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return *why = std::string("output '") + text + "' is a folder, not a file", false;
    job->output = text;
    return true;
}

bool parseMode(const char* text, Job* job, RowCells*, std::string* why) {
    return parseModeText(text, &job->mode, why);
}

// The view columns are ViewerState variables of the same name, checked on a
// state of their own: reading the jobs leaves the viewer's state alone.
template <const char* NAME>
bool parseView(const char* text, Job*, RowCells* cells, std::string* why) {
    ViewerState scratch;
    char error[512];
    if (!setStateByName(NAME, text, &scratch, error, sizeof error))
        return *why = std::string(NAME) + ": " + error, false;
    cells->view.push_back({NAME, text});
    return true;
}

bool parseAxisText(const char* column, const char* text, Axis* axis, std::string* why) {
    *axis = parseAxis(text);
    if (!axis->given()) return *why = std::string(column) + ": " + MSG_MESH_BAD_AXIS + "'" + text + "'", false;
    return true;
}

// Replaces the command line's --up for this row, since job->axes starts as a copy of the defaults;
// an empty cell does not get here and so keeps the default.
bool parseUp(const char* text, Job* job, RowCells*, std::string* why) {
    return parseAxisText("up", text, &job->axes.up, why);
}

bool parseFront(const char* text, Job* job, RowCells*, std::string* why) {
    return parseAxisText("front", text, &job->axes.front, why);
}

// A flag's cell: 1, yes or true; 0, no or false.
bool parseFlagCell(const char* text, bool* on, std::string* why) {
    // Case does not matter, so a spreadsheet's TRUE or FALSE is taken as well. When nothing
    // matches, *on is left untouched and must not be read.
    for (const char* yes : {"1", "yes", "true"})
        if (strcasecmp(text, yes) == 0) return *on = true, true;
    for (const char* no : {"0", "no", "false"})
        if (strcasecmp(text, no) == 0) return *on = false, true;
    return *why = std::string("1 or 0 (yes or no, true or false), not '") + text + "'", false;
}

bool parseKeepWinding(const char* text, Job* job, RowCells*, std::string* why) {
    // A 0 here switches off a --keep-winding given on the command line, because it overwrites the
    // copied default.
    if (parseFlagCell(text, &job->axes.keepWinding, why)) return true;
    return *why = "keep_winding: " + *why, false;
}

// parseView takes its name as a template argument, where C++ allows no string literal, so each
// name needs an array of its own. In return every view column has a plain function that fits
// Column::parse.
constexpr char ROT_X[] = "rotX", ROT_Y[] = "rotY", PAN_X[] = "panX", PAN_Y[] = "panY", PAN_Z[] = "panZ";

// A column's required flag does two things: the header must name the column, and an empty cell is
// still handed to parse. The text parse gets is trimmed and not null; on false it must have set
// why, since readJobsFile goes by why alone.
struct Column {
    const char* name;
    bool required;
    bool (*parse)(const char* text, Job* job, RowCells* cells, std::string* why);
    const char* help;
};

// The first two rows must stay mesh and output, in this order: readJobsFile takes them as cell(0)
// and cell(1) to fill in a bad row's names. Other rows may be added after them.
const Column COLUMNS[] = {
    {"mesh", true, parseMesh, "the mesh file: .dat or any format the converter reads"},
    {"output", true, parseOutput, "the PNG file to write"},
    {"mode", false, parseMode, "display mode 0-3 or 6-12, chosen from the menu (default 9)"},
    {"rotX", false, parseView<ROT_X>, "degrees about X (default -90)"},
    {"rotY", false, parseView<ROT_Y>, "degrees about Y (default 90)"},
    {"panX", false, parseView<PAN_X>, "view translation (default 0)"},
    {"panY", false, parseView<PAN_Y>, "view translation (default 0)"},
    {"panZ", false, parseView<PAN_Z>, "view translation (default 0)"},
    {"up", false, parseUp, "the mesh's up axis, as --up (default: from its format)"},
    {"front", false, parseFront, "the mesh's front, as --front (default: side-on)"},
    {"keep_winding", false, parseKeepWinding, "1: the mesh's winding as it is, as --keep-winding"},
};
constexpr int COLUMN_COUNT = (int)(sizeof COLUMNS / sizeof COLUMNS[0]);

// --- picture options ---------------------------------------------------------

// "NAME = VALUE" as "NAME=VALUE" (a spreadsheet's cells often have blanks).
std::string tightAssignment(const std::string& text);
std::string trim(const std::string& s);

// Only a list's entry is tightened, so "panX = 2" reaches its parser as "panX=2". A flag arrives
// with a null text, which must not be turned into a std::string.
bool parseOption(const PictureOption& option, const char* text, PictureOptions* picture, std::string* why) {
    if (option.form != OPTION_LIST) return option.parse(text, picture, why);
    const std::string tight = tightAssignment(text);
    return option.parse(tight.c_str(), picture, why);
}

// A cell of a picture option: a flag's 1 or 0, a value, or a list's entries
// separated by ';'.
bool parseOptionCell(const PictureOption& option, const std::string& cell, PictureOptions* picture,
                     std::string* why) {
    if (option.form == OPTION_FLAG) {
        bool on;
        if (!parseFlagCell(cell.c_str(), &on, why)) return false;
        // A 0 succeeds without calling parse, so the flag keeps the value of a fresh
        // PictureOptions. As the cell is not empty, buildPicture has left out the command line's
        // flag too, and a 0 thus overrides it.
        return !on || option.parse(nullptr, picture, why);
    }
    if (option.form == OPTION_VALUE) return option.parse(cell.c_str(), picture, why);
    size_t at = 0;
    // With "a=1;b=2" the first entry is bytes 0 to 2, the second starts at 4 and ends at 7, and at
    // = 8 stops the loop. Empty entries, as in "a=1;;b=2" or after a last separator, are skipped
    // without an error.
    while (at <= cell.size()) {
        size_t end = cell.find(PICTURE_LIST_SEPARATOR, at);
        if (end == std::string::npos) end = cell.size();
        const std::string one = trim(cell.substr(at, end - at));
        if (!one.empty() && !parseOption(option, one.c_str(), picture, why)) return false;
        at = end + 1;
    }
    return true;
}

// The batch's own limits on a picture: the largest buffer llvmpipe makes,
// and no settings of the other slots (which hold no job mesh).
bool checkPicture(const PictureOptions& p, std::string* why) {
    const long long side = (long long)(p.width > p.height ? p.width : p.height) * p.supersample;
    if (side > MAX_SIZE) {
        *why = "size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
               (p.supersample > 1 ? " at --supersample " + std::to_string(p.supersample) : std::string()) +
               " is more than " + std::to_string(MAX_SIZE) + " pixels a side";
        return false;
    }
    *why = startupSettingsFault(p);
    return why->empty();
}

bool checkAxes(const MeshAxes& axes, std::string* why) {
    *why = rightAnglesFault(axes);
    return why->empty();
}

// Equal as the table writes them back, so that a row added to the table
// counts here without more code.
bool samePicture(const PictureOptions& a, const PictureOptions& b) {
    if (a.sized != b.sized) return false;
    for (int k = 0; k < PICTURE_OPTION_COUNT; k++)
        if (PICTURE_OPTIONS[k].text(a) != PICTURE_OPTIONS[k].text(b)) return false;
    return true;
}

// The picture of a job, shared with the job before when it asks the same
// (`last`): a list of a million rows holds one copy of what they share.
std::shared_ptr<const PictureOptions> sharedPicture(const PictureOptions& picture,
                                                    std::shared_ptr<const PictureOptions>* last) {
    // Only the job just before is compared, so equal pictures further apart get a copy each. The
    // shared object is const because many jobs may point to it; a job that needs a change must be
    // given a picture of its own.
    if (!*last || !samePicture(**last, picture)) *last = std::make_shared<const PictureOptions>(picture);
    return *last;
}

// A job's picture: each option from its cell or the command line (a list
// from both), the view columns among the settings after the command
// line's.
bool buildPicture(const JobDefaults& defaults, const std::vector<std::string>& cells, const RowCells& row,
                  PictureOptions* picture, std::string* why) {
    *picture = PictureOptions{};
    // Needs one cell per row of PICTURE_OPTIONS, in the table's order, with an empty string for a
    // cell not given.
    for (int k = 0; k < PICTURE_OPTION_COUNT; k++) {
        const PictureOption& option = PICTURE_OPTIONS[k];
        const bool hasCell = !cells[k].empty();
        // A value or a flag comes from the cell or else from the command line, while a list takes
        // the command line's entries first and then the cell's. Default entries a=1 with a cell
        // b=2 give a=1, b=2; a default size beside a size cell is not even parsed.
        if (option.form == OPTION_LIST || !hasCell)
            for (const std::string& text : defaults.picture[k])
                if (!parseOption(option, option.form == OPTION_FLAG ? nullptr : text.c_str(), picture, why))
                    return false;
        // This has to stand between the two sources of settings: the view columns land behind the
        // command line's --set entries and ahead of the entries of the row's own cell.
        if (std::strcmp(option.name, "--set") == 0)
            picture->settings.insert(picture->settings.end(), row.view.begin(), row.view.end());
        if (hasCell && !parseOptionCell(option, cells[k], picture, why)) {
            *why = std::string(option.keyword) + ": " + *why;
            return false;
        }
    }
    // Checked last because the limit depends on size and supersample together, which may come from
    // different places, such as one from the command line and the other from a cell.
    return checkPicture(*picture, why);
}

// --- CSV -------------------------------------------------------------------
// A jobs file may be anything a user names: a pipe that never ends, a file
// of gigabytes without a line end, binary bytes. So it is read through a
// buffer of its own (a pipe cannot rewind; the mark is peeked at), and a
// field, a row and the number of rows are capped.
struct CsvInput {
    int fd = -1;
    unsigned char buffer[1 << 16];
    // The unread bytes are buffer[at] up to, but not including, buffer[end].
    size_t at = 0, end = 0;
    bool ended = false;
    int error = 0;  // errno of a failed read

    // Bytes in the buffer, reading until `want` are there or the input ends.
    size_t available(size_t want) {
        // May return less than asked once the input has ended. want must fit the buffer: with a
        // full buffer read would be asked for 0 bytes, return 0 and be taken for the end.
        if (end - at >= want || ended) return end - at;
        // Moves the unread bytes to the front to make room behind them. This happens only when the
        // request cannot be met from the buffer, so reading byte by byte has nothing to move.
        if (at > 0) {
            std::memmove(buffer, buffer + at, end - at);
            end -= at;
            at = 0;
        }
        while (end < want && !ended) {
            const ssize_t n = read(fd, buffer + end, sizeof buffer - end);
            // A signal that arrives while a pipe is being waited for is not the end of the input,
            // so the read is repeated.
            if (n < 0 && errno == EINTR) continue;
            // A failed read ends the input just as a real end does. Whoever reads records must
            // therefore look at error after RECORD_END, or half a file would pass for a whole one.
            if (n < 0) error = errno;
            if (n <= 0) {
                ended = true;
                break;
            }
            end += (size_t)n;
        }
        return end - at;
    }
    // The buffer is unsigned so that a byte 0xFF comes back as 255 and cannot be confused with
    // EOF, which is negative.
    int peek() { return available(1) ? buffer[at] : EOF; }
    int get() { return available(1) ? buffer[at++] : EOF; }
};

// RECORD_READ covers bad rows as well, so callers look at why too; after RECORD_TOO_LONG the input
// stands in the middle of a row and reading cannot go on.
enum RecordResult { RECORD_END, RECORD_READ, RECORD_TOO_LONG };

// One record: fields split on commas, "quoted" fields with "" for a quote,
// which may hold commas and line ends. A field over MAX_FIELD_BYTES or a NUL
// byte makes the row bad (`why`), and the rest of the row is still read; a
// row over MAX_ROW_BYTES is no row of a jobs file at all.
RecordResult readRecord(CsvInput* in, std::vector<std::string>* fields, int* line, std::string* why) {
    // One empty field is there from the start, so fields->back() is valid and an empty line gives
    // a single empty field, which blankRecord recognises. The caller must pass an empty why, since
    // it is not cleared here.
    fields->assign(1, std::string());
    int c = in->get();
    if (c == EOF) return RECORD_END;
    bool quoted = false, wasQuoted = false;
    size_t rowBytes = 0;
    // Keeps the first reason found and drops the bytes that do not fit, so a field's memory stays
    // capped while the rest of the row is read past.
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
        // A last row without a line end still counts as a row; the next call then finds nothing
        // and returns RECORD_END.
        if (c == EOF) {
            if (quoted) *why = "a quoted field is not closed";
            return RECORD_READ;
        }
        if (++rowBytes > (size_t)MAX_ROW_BYTES) return RECORD_TOO_LONG;
        if (quoted) {
            if (c == '"') {
                // Looking one byte ahead tells a doubled quote from a closing one: "a""b" in
                // quotes gives a"b, and any other byte after the quote is handled as unquoted
                // text.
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
        // Dropped outside quotes so that files with CR LF line ends read the same; inside quotes
        // it is kept as data.
        if (c == '\r') continue;
        if (c == ',') {
            fields->emplace_back();
            wasQuoted = false;
        } else if (c == '"' && fields->back().empty() && !wasQuoted) {
            // A quote opens a quoted field only as the first byte of the field. In 5"x7, or after
            // a leading blank, it is kept as ordinary text.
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

std::string tightAssignment(const std::string& text) {
    const size_t eq = text.find('=');
    // Without '=' the text is passed on trimmed, for the option's parser to judge. The split is at
    // the first '=', so "a = b=c" becomes "a=b=c" and a value may hold the sign itself.
    if (eq == std::string::npos) return trim(text);
    return trim(text.substr(0, eq)) + "=" + trim(text.substr(eq + 1));
}

bool blankRecord(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (!trim(f).empty()) return false;
    return true;
}

// Keeps the slash, so resolve can simply join: "runs/jobs.csv" gives "runs/", and "jobs.csv" gives
// an empty base that leaves relative paths as they are.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string resolve(const std::string& base, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return base + path;
}

}  // namespace

bool parseModeText(const char* text, int* mode, std::string* why) {
    char* end;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Refuses an empty text, trailing bytes as in "7x", and numbers out of range. The last test is
    // for a long wider than an int: 4294967303 would otherwise be cut down to 7 and pass as that
    // mode.
    if (end == text || *end != '\0' || errno == ERANGE || !findDisplayMode((int)v) || v != (int)v) {
        *why = std::string("mode '") + text + "' is not a display mode (0-3, 6-12)";
        return false;
    }
    *mode = (int)v;
    return true;
}

// One list of texts per row of PICTURE_OPTIONS, so addPictureDefault and buildPicture can index it
// by the option's place in the table.
JobDefaults::JobDefaults() : picture(PICTURE_OPTION_COUNT) {}

// Parses into a scratch picture only to find errors early, and keeps the text for buildPicture to
// replay. option must be an element of PICTURE_OPTIONS itself, not a copy, because its address
// gives the index; a flag's null text is stored as an empty string.
bool addPictureDefault(const PictureOption& option, const char* text, JobDefaults* defaults, std::string* why) {
    PictureOptions scratch;
    if (!parseOption(option, text, &scratch, why)) return false;
    defaults->picture[&option - PICTURE_OPTIONS].push_back(text ? text : "");
    return true;
}

bool addAxisDefault(const char* option, const char* text, JobDefaults* defaults, std::string* why) {
    const Axis axis = parseAxis(text);
    if (!axis.given()) return *why = std::string(option) + ": " + MSG_MESH_BAD_AXIS + "'" + text + "'", false;
    (std::strcmp(option, "--up") == 0 ? defaults->axes.up : defaults->axes.front) = axis;
    return true;
}

// Finds faults that single options do not show, such as a size that is too large only with the
// supersample given, or --up and --front on one axis. Empty cells make buildPicture use the
// defaults alone.
bool checkDefaults(const JobDefaults& defaults, std::string* why) {
    PictureOptions picture;
    return buildPicture(defaults, std::vector<std::string>(PICTURE_OPTION_COUNT), RowCells(), &picture, why) &&
           checkAxes(defaults.axes, why);
}

std::string jobColumnHelp() {
    std::string text;
    for (const Column& c : COLUMNS) {
        char line[160];
        std::snprintf(line, sizeof line, "    %-12s %s%s\n", c.name, c.help, c.required ? " (required)" : "");
        text += line;
    }
    for (int k = 0; k < PICTURE_OPTION_COUNT; k++) {
        const PictureOption& o = PICTURE_OPTIONS[k];
        const std::string form = o.form == OPTION_FLAG ? "1 or 0" : o.form == OPTION_LIST ? std::string(o.value) + ";..." : o.value;
        char line[320];
        std::snprintf(line, sizeof line, "    %-12s %s, as %s (default %s)\n", o.keyword, form.c_str(), o.name,
                      o.fallback);
        text += line;
    }
    return text;
}

namespace {

// Opens a jobs file: a regular file or a pipe (the shell's <(...), a FIFO,
// /dev/stdin). A device is not opened at all (reading /dev/zero never ends,
// and opening some devices does something).
// Without `pipes` a regular file only, opened without waiting (a FIFO with
// no writer would hold the open for ever).
int openJobsFile(const char* path, std::string* error, bool pipes) {
    struct stat info;
    if (stat(path, &info) != 0) return *error = std::string(path) + ": " + std::strerror(errno), -1;
    auto refused = [&](const struct stat& s) {
        if (S_ISDIR(s.st_mode)) return *error = std::string(path) + ": is a folder, not a jobs file", true;
        if (!pipes && !S_ISREG(s.st_mode))
            return *error = std::string(path) + ": is not a regular file (a pipe, a device or a socket), so it is not read",
                   true;
        if (!S_ISREG(s.st_mode) && !S_ISFIFO(s.st_mode))
            return *error = std::string(path) + ": is not a regular file or a pipe (a device or a socket), so it is not read",
                   true;
        return false;
    };
    if (refused(info)) return -1;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | (pipes ? 0 : O_NONBLOCK));
    if (fd < 0) return *error = std::string(path) + ": " + std::strerror(errno), -1;
    if (fstat(fd, &info) != 0 || refused(info) || (!pipes && fcntl(fd, F_SETFL, 0) != 0)) {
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

namespace {

// A CSV input open on `path`, past a spreadsheet's UTF-8 mark.
struct OpenCsv {
    CsvInput in;
    ~OpenCsv() {
        if (in.fd >= 0) close(in.fd);
    }
    bool open(const char* path, std::string* error, bool pipes = true) {
        in.fd = openJobsFile(path, error, pipes);
        if (in.fd < 0) return false;
        if (in.available(3) >= 3 && in.buffer[in.at] == 0xEF && in.buffer[in.at + 1] == 0xBB &&
            in.buffer[in.at + 2] == 0xBF)
            in.at += 3;
        return true;
    }
};

// An SVG's name: each '*' stands for the picture's name without ".png".
std::string svgName(const std::string& svg, const std::string& output) {
    // The length test keeps the subtraction from wrapping below zero and leaves a file named just
    // ".png" whole. With output "out/a.PNG", the SVG name "*.svg" becomes "out/a.svg".
    const bool png = output.size() > 4 && strcasecmp(output.c_str() + output.size() - 4, ".png") == 0;
    const std::string stem = png ? output.substr(0, output.size() - 4) : output;
    std::string name;
    for (char c : svg) name += c == '*' ? stem : std::string(1, c);
    return name;
}

// The header: the first record that is not blank. False with the reason.
bool readHeader(const char* path, const char* expected, CsvInput* in, std::vector<std::string>* fields, int* line,
                int* headerLine, std::string* error) {
    std::string why;
    RecordResult got;
    *headerLine = *line;
    // Stops at the first record that is bad or holds something. headerLine is moved to the current
    // line before each further record is read, so it names the line where the header starts, not
    // where it ends.
    while ((got = readRecord(in, fields, line, &why)) == RECORD_READ && why.empty() && blankRecord(*fields))
        *headerLine = *line;
    if (got == RECORD_TOO_LONG) return *error = rowTooLong(path, *headerLine), false;
    if (in->error) return *error = std::string(path) + ": " + std::strerror(in->error), false;
    if (!why.empty()) return *error = std::string(path) + ":" + std::to_string(*headerLine) + ": " + why, false;
    if (got == RECORD_END || blankRecord(*fields))
        return *error = std::string(path) + ": no header row" + expected, false;
    return true;
}

}  // namespace

bool readCsvFile(const char* path, std::vector<std::vector<std::string>>* records, std::vector<int>* lines,
                 std::string* error, bool pipes) {
    OpenCsv csv;
    if (!csv.open(path, error, pipes)) return false;
    std::vector<std::string> fields;
    int line = 1, headerLine;
    if (!readHeader(path, "", &csv.in, &fields, &line, &headerLine, error)) return false;
    records->assign(1, fields);
    lines->assign(1, headerLine);
    for (;;) {
        const int rowLine = line;
        std::string why;
        const RecordResult got = readRecord(&csv.in, &fields, &line, &why);
        if (got == RECORD_END) break;
        if (got == RECORD_TOO_LONG) return *error = rowTooLong(path, rowLine), false;
        if (!why.empty()) return *error = std::string(path) + ":" + std::to_string(rowLine) + ": " + why, false;
        if (blankRecord(fields)) continue;
        if (records->size() > (size_t)MAX_JOBS)
            return *error = std::string(path) + ":" + std::to_string(rowLine) + ": more than " +
                            std::to_string(MAX_JOBS) + " rows",
                   false;
        records->push_back(fields);
        lines->push_back(rowLine);
    }
    if (csv.in.error) return *error = std::string(path) + ": " + std::strerror(csv.in.error), false;
    return true;
}

int readJobsFile(const char* path, const JobDefaults& defaults, JobList* list, std::string* error) {
    OpenCsv csv;
    if (!csv.open(path, error)) return 0;
    CsvInput& in = csv.in;
    const std::string base = folderOf(path);
    list->source = path;
    std::vector<std::string> fields;
    int line = 1, headerLine;
    if (!readHeader(path, " (mesh,output,...)", &in, &fields, &line, &headerLine, error)) return 0;

    // Column c < COLUMN_COUNT is COLUMNS[c], then the rows of PICTURE_OPTIONS.
    const int columnCount = COLUMN_COUNT + PICTURE_OPTION_COUNT;
    std::vector<int> columnOf(columnCount, -1);
    auto columnName = [](int c) { return c < COLUMN_COUNT ? COLUMNS[c].name : PICTURE_OPTIONS[c - COLUMN_COUNT].keyword; };
    for (size_t f = 0; f < fields.size(); f++) {
        const std::string name = trim(fields[f]);
        int found = -1;
        for (int c = 0; c < columnCount; c++)
            if (columnName(c) && name == columnName(c)) found = c;
        // columnOf starts at -1, so a field number already there means the header names the column
        // a second time. Guessing which of the two to use could draw wrong pictures, so the file
        // is refused.
        if (found < 0 || columnOf[found] >= 0) {
            std::string known;
            for (int c = 0; c < columnCount; c++)
                if (columnName(c)) known += std::string(known.empty() ? "" : " ") + columnName(c);
            *error = std::string(path) + ":" + std::to_string(headerLine) + ": " +
                     (found < 0 ? "unknown column '" + name + "' (known: " + known + ")"
                                : "column '" + name + "' twice");
            return 0;
        }
        columnOf[found] = (int)f;
    }
    for (int c = 0; c < COLUMN_COUNT; c++)
        if (COLUMNS[c].required && columnOf[c] < 0) {
            *error = std::string(path) + ": the header has no '" + COLUMNS[c].name + "' column";
            return 0;
        }
    // Saved now because fields is reused for the rows.
    const size_t headerFields = fields.size();

    std::string why;
    std::shared_ptr<const PictureOptions> last;
    // Kept from row to row: a list of a million rows allocates per row only
    // what it keeps.
    std::vector<std::string> cells(PICTURE_OPTION_COUNT);
    for (;;) {
        // Taken before the read, since a quoted field may move line on by several.
        const int rowLine = line;
        why.clear();
        const RecordResult got = readRecord(&in, &fields, &line, &why);
        if (got == RECORD_END) break;
        if (got == RECORD_TOO_LONG) return *error = rowTooLong(path, rowLine), 0;
        if (why.empty() && blankRecord(fields)) continue;
        if (list->jobs.size() >= (size_t)MAX_JOBS)
            return *error = std::string(path) + ":" + std::to_string(rowLine) + ": more than " +
                            std::to_string(MAX_JOBS) + " jobs, the most one list may hold",
                   0;
        Job job;
        job.line = rowLine;
        job.axes = defaults.axes;
        // A row with more fields than the header is bad, as with an unquoted comma in a file name.
        // A shorter row is fine: cell() gives its missing columns as empty.
        if (why.empty() && fields.size() > headerFields)
            why = std::to_string(fields.size()) + " fields, but the header names " + std::to_string(headerFields);
        auto cell = [&](int c) {
            const int f = columnOf[c];
            return f >= 0 && f < (int)fields.size() ? trim(fields[f]) : std::string();
        };
        RowCells row;
        for (int c = 0; c < COLUMN_COUNT && why.empty(); c++) {
            const std::string text = cell(c);
            if (text.empty() && !COLUMNS[c].required) continue;
            if (!COLUMNS[c].parse(text.c_str(), &job, &row, &why)) break;
        }
        for (int k = 0; k < PICTURE_OPTION_COUNT; k++) cells[k] = cell(COLUMN_COUNT + k);
        PictureOptions picture;
        if (why.empty()) buildPicture(defaults, cells, row, &picture, &why);
        if (why.empty()) checkAxes(job.axes, &why);
        // Even a bad row keeps what it named, for the results.
        if (job.mesh.empty()) job.mesh = cell(0);
        if (job.output.empty()) job.output = cell(1);
        // The SVG's name must be built while job.output is still as written. From base "runs/",
        // output "a.png" and svg "*.svg" comes "a.svg" and then "runs/a.svg"; with the output
        // resolved first, the folder would be put in front twice.
        if (!picture.svg.empty()) picture.svg = resolve(base, svgName(picture.svg, job.output));
        // Done for a bad row as well, because finishJobList reads job.picture of every job without
        // a test for null.
        job.picture = sharedPicture(picture, &last);
        job.mesh = resolve(base, job.mesh);
        job.output = resolve(base, job.output);
        if (!why.empty()) job.error = std::string(path) + ":" + std::to_string(rowLine) + ": " + why;
        list->jobs.push_back(job);
    }
    if (in.error) return *error = std::string(path) + ": " + std::strerror(in.error), 0;
    return 1;
}

namespace {

// Folders below --meshes are walked this deep at most: a data set's
// category/model.obj is two levels, and a deeper tree is not one.
constexpr int MAX_MESH_DEPTH = 16;

// The mesh files under `dir` (hidden entries left out), as paths relative
// to the top folder (`prefix` ends in '/' below it). A linked folder is not
// entered, so a link back up cannot make the walk endless; a linked file
// counts. Returns false with the reason when the top folder cannot be read.
bool findMeshFiles(const std::string& dir, const std::string& prefix, int depth, std::vector<std::string>* names,
                   std::string* error) {
    DIR* d = opendir(dir.c_str());
    if (!d) return *error = dir + ": " + std::strerror(errno), false;
    std::vector<std::string> folders;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = dir + "/" + e->d_name;
        struct stat entry, info;
        if (lstat(path.c_str(), &entry) != 0) continue;
        if (S_ISDIR(entry.st_mode)) {
            if (depth < MAX_MESH_DEPTH) folders.push_back(e->d_name);
            continue;
        }
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (isJobMeshName(e->d_name)) names->push_back(prefix + e->d_name);
    }
    closedir(d);
    std::string ignored;  // a subfolder that cannot be read holds no meshes
    for (const std::string& f : folders) findMeshFiles(dir + "/" + f, prefix + f + "/", depth + 1, names, &ignored);
    return true;
}

// The row index of the picture option `name` ("--azimuth").
int pictureOptionIndex(const char* name) { return (int)(findPictureOption(name) - PICTURE_OPTIONS); }

}  // namespace

int makeShortFormJobs(const ShortForm& form, const JobDefaults& defaults, JobList* list, std::string* error) {
    // Every mesh file in the folder and its subfolders, by its path under
    // it; a picture keeps that path (a data set's category/model.obj gives
    // OUT/category/model-vNN-mM.png).
    std::vector<std::string> names;
    if (!findMeshFiles(form.meshDir, "", 0, &names, error)) return 0;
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
    // name (a.obj beside a.obj.stl): then after its whole name. Paths are
    // unique under the folder, so no two meshes share a name part, and the
    // "-vNN-mM.png" after it reads back one way only.
    std::map<std::string, int> stems;
    for (const std::string& name : names) stems[name.substr(0, name.rfind('.'))]++;
    std::shared_ptr<const PictureOptions> last;
    std::vector<std::string> cells(PICTURE_OPTION_COUNT);
    // With a camera the views go round at its elevation, from its azimuth;
    // without one they turn rotY from the default view.
    PictureOptions given;
    buildPicture(defaults, cells, RowCells(), &given, error);
    const int azimuthCell = pictureOptionIndex("--azimuth");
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
                job.axes = defaults.axes;
                RowCells row;
                if (form.views > 1) {
                    char angle[32];
                    const double from = given.camera ? given.azimuth : 90.0;
                    std::snprintf(angle, sizeof angle, "%.9g", from + 360.0 * v / form.views);
                    if (given.camera)
                        cells[azimuthCell] = angle;
                    else
                        row.view.push_back({"rotY", angle});
                }
                // The defaults were checked on the command line.
                PictureOptions picture;
                buildPicture(defaults, cells, row, &picture, error);
                if (!picture.svg.empty()) picture.svg = svgName(picture.svg, job.output);
                job.picture = sharedPicture(picture, &last);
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

    // A mesh is a file and its axes: (path, up, front, keep winding).
    std::map<std::tuple<std::string, int, int, bool>, int> meshIndex;
    std::map<PathKey, int> outputJob;
    std::string why;
    for (size_t i = 0; i < list->jobs.size(); i++) {
        Job& job = list->jobs[i];
        const std::string where = job.line ? list->source + ":" + std::to_string(job.line) + ": " : std::string();
        // The PNG and the SVG: neither over an input, another job's or each other.
        const std::pair<const char*, const std::string*> files[] = {{"output", &job.output}, {"svg", &job.picture->svg}};
        for (const auto& file : files) {
            if (!job.error.empty() || file.second->empty()) continue;
            const std::string& path = *file.second;
            const PathKey key = keys.entry(path);
            auto input = inputs.find(key);
            auto taken = outputJob.find(key);
            if (input != inputs.end()) {
                job.error = where + file.first + " " + path + " is " + input->second + ", which it would replace";
            } else if (taken != outputJob.end() && taken->second == (int)i) {
                job.error = where + "svg " + path + " is the job's own output";
            } else if (taken != outputJob.end()) {
                const Job& first = list->jobs[taken->second];
                const bool png = keys.entry(first.output) == key;
                const std::string& theirs = png ? first.output : first.picture->svg;
                job.error = where + file.first + " " + path + " is also the " + (png ? "output" : "svg") + " of " +
                            (first.line ? "line " + std::to_string(first.line) : std::string("another job")) +
                            (theirs != path ? " (" + theirs + ")" : std::string());
            } else if (outputTargetUsable(path, &why)) {
                outputJob[key] = (int)i;
            } else {
                job.error = where + file.first + " " + why;  // a FIFO or a device: a rename would replace it
            }
        }
        if (!job.error.empty()) continue;
        const auto meshKey = std::make_tuple(job.mesh, (int)job.axes.up, (int)job.axes.front, job.axes.keepWinding);
        auto found = meshIndex.find(meshKey);
        if (found == meshIndex.end()) {
            found = meshIndex.emplace(meshKey, (int)list->meshes.size()).first;
            list->meshes.push_back({job.mesh, job.axes});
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
    for (const JobMesh& mesh : list.meshes)
        if (is(mesh.path)) return *why = "the results file " + results + " is the mesh " + mesh.path, false;
    // Every job's, a refused one's too: its picture may be there from
    // another run, and the results are written whatever became of the job.
    // By entry alone (a million outputs, no link followed for each): a
    // rename replaces the entry.
    PathKey behindResults;
    const bool linked = keys.target(results, &behindResults);
    for (const Job& job : list.jobs)
        for (const std::string* file : {&job.output, &job.picture->svg}) {
            if (file->empty()) continue;
            const PathKey entry = keys.entry(*file);
            if (!(entry == key) && !(linked && entry == behindResults)) continue;
            const std::string which = file == &job.output ? "output" : "svg";
            const std::string of = job.line ? "line " + std::to_string(job.line) : "a job (" + job.mesh + ")";
            return *why = "the results file " + results + " is the " + which + " of " + of, false;
        }
    return true;
}

std::vector<int> shardJobs(int jobCount, int part, int parts) {
    std::vector<int> mine;
    // Each part ends where the next begins, so no job is lost or taken twice: 10 jobs in 3 parts
    // give 0-2, 3-5 and 6-9. The products need long long, as part may be as large as an int
    // allows; with more parts than jobs some are empty.
    const long long first = (long long)(part - 1) * jobCount / parts, end = (long long)part * jobCount / parts;
    for (long long i = first; i < end; i++) mine.push_back((int)i);
    return mine;
}
