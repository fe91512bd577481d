// model_reader.cpp - the model text format.
//
//   line 1        vertex count N (leading integer; rest of the line ignored)
//   lines 2..N+1  x y z per line (leading reals; rest ignored; missing ones
//                 keep the value the slot held)
//   then          a token stream: triangle count M and 3*M vertex indices
//
// Lines of the first part are taken 99 characters at a time (a 100-char
// buffer, line end included), so a longer line would be split into two
// "vertices" and shift the rest of the file: such files are refused, as is
// every other file that breaks the format, before anything is stored
// outside the counts it declared.
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/messages.h"
#include "mesh/model_store.h"

namespace {

constexpr int LINE_BUFFER = 100;         // line end included, plus the NUL
constexpr int MAX_LINE_CHARS = LINE_BUFFER - 2;
constexpr int READ_CHUNK = 1 << 16;

// A buffered character source over stdio, fixed storage, one file at a time.
struct Source {
    FILE* file;
    size_t pos, len;
    int failed;  // a read error (not end of file)
    int line;    // 1-based number of the line being read
    unsigned char chunk[READ_CHUNK];
};

Source source;

// The console side of one read.
struct LoadReport {
    int on;        // print the report line (and the refusal)
    int lineOpen;  // the "Vertices" half of the report line is out
};

LoadReport loadReport;

// Why a file is refused.
struct Refusal {
    int line;  // the line it names; 0 for none
    char reason[160];
};

Refusal refusal;

int nextChar(Source* s) {
    if (s->pos == s->len) {
        s->len = std::fread(s->chunk, 1, READ_CHUNK, s->file);
        s->pos = 0;
        if (s->len == 0) {
            if (std::ferror(s->file)) s->failed = 1;
            return EOF;
        }
    }
    return s->chunk[s->pos++];
}

void ungetChar(Source* s) { s->pos--; }  // only right after a successful nextChar

// Counts a line feed; a file of more lines than int holds keeps saying
// the last number.
void countLine(Source* s) {
    if (s->line < INT_MAX) s->line++;
}

// Reads one line into buf (NUL-terminated, without its line feed).
// Returns the number of characters before the line feed, or -1 at the end
// of the file with nothing read. Reading stops at the first character past
// the buffer and returns MAX_LINE_CHARS + 1, so the caller refuses an
// over-long line without the rest of it (gigabytes, maybe) being read.
int readLine(Source* s, char* buf) {
    int n = 0, c;
    while ((c = nextChar(s)) != EOF && c != '\n') {
        if (n == MAX_LINE_CHARS) return MAX_LINE_CHARS + 1;
        buf[n++] = (char)c;
    }
    if (c == EOF && n == 0) return -1;
    buf[n] = '\0';
    if (c == '\n') countLine(s);
    return n;
}

int isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A coordinate, exactly as strtof reads it in the C locale (the viewer
// never sets another). strtof's general algorithm was half of the load
// time, so the plain decimals that model files hold take a shortcut that
// gives the same float: at most 15 digits make an integer that a double
// holds exactly, and so does every power of ten up to 10^22, so one
// multiplication or division rounds the decimal correctly to double.
// Rounding that double to float gives strtof's float too, unless the
// double lies exactly halfway between two floats (the two roundings could
// then disagree). That case, values outside the normal floats, and every
// other form (more digits, larger exponents, hex, inf, nan, a number run
// into other characters) are left to strtof itself.
float readFloat(const char* text, char** end) {
    static const double POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text;
    while (isBlank(*p)) p++;
    const int negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    unsigned long long digits = 0;
    int count = 0, exponent = 0;
    for (; *p >= '0' && *p <= '9' && count <= 15; p++, count++) digits = digits * 10 + (unsigned)(*p - '0');
    if (*p == '.')
        for (p++; *p >= '0' && *p <= '9' && count <= 15; p++, count++, exponent--)
            digits = digits * 10 + (unsigned)(*p - '0');
    if (count == 0 || count > 15) return std::strtof(text, end);
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        const int sign = *q == '-' ? -1 : 1;
        if (*q == '-' || *q == '+') q++;
        int value = 0, length = 0;
        for (; *q >= '0' && *q <= '9' && length < 3; q++, length++) value = value * 10 + (*q - '0');
        if (length == 0 || (*q >= '0' && *q <= '9')) return std::strtof(text, end);
        exponent += sign * value;
        p = q;
    }
    if (!(*p == '\0' || isBlank(*p)) || exponent < -22 || exponent > 22) return std::strtof(text, end);
    const double value = exponent < 0 ? (double)digits / POWERS_OF_TEN[-exponent]
                                      : (double)digits * POWERS_OF_TEN[exponent];
    unsigned long long bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int halfway = (bits & 0x1FFFFFFFull) == 0x10000000ull;  // the 29 bits a float drops
    if (halfway || (value != 0.0 && (value < FLT_MIN || value > FLT_MAX))) return std::strtof(text, end);
    *end = (char*)p;
    return negative ? -(float)value : (float)value;
}

enum TokenResult { TOKEN_OK, TOKEN_END, TOKEN_NOT_NUMBER };

// The next decimal integer of the token stream, as scanf's %d reads it:
// white space skipped, an optional sign, digits; reading stops at the first
// character that is not a digit. Values beyond int saturate to LONG_MAX/MIN
// so the range checks refuse them.
TokenResult nextInteger(Source* s, long* value) {
    int c;
    do {
        c = nextChar(s);
        if (c == '\n') countLine(s);
    } while (c != EOF && isBlank(c));
    if (c == EOF) return TOKEN_END;
    int negative = 0;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = nextChar(s);
    }
    if (c == EOF || c < '0' || c > '9') return TOKEN_NOT_NUMBER;
    long v = 0;
    while (c != EOF && c >= '0' && c <= '9') {
        if (v < (long)INT_MAX + 1) v = v * 10 + (c - '0');
        c = nextChar(s);
    }
    if (c != EOF) ungetChar(s);
    *value = negative ? -v : v;
    return TOKEN_OK;
}

// Leading integer of a line, as sscanf("%d") reads it.
int lineInteger(const char* text, long* value) {
    char* end;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text) return 0;
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN) v = v < 0 ? LONG_MIN : LONG_MAX;
    *value = v;
    return 1;
}

// Fills `r` and returns 0, so that every refusal is one statement.
int refuse(Refusal* r, int line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(r->reason, sizeof r->reason, format, args);
    va_end(args);
    r->line = line;
    return 0;
}

// Line 1: the vertex count.
int readVertexCount(Source* s, Refusal* r, int* vertexCount) {
    char buf[LINE_BUFFER];
    const int length = readLine(s, buf);
    long count = 0;
    if (length > MAX_LINE_CHARS) return refuse(r, 1, MSG_LINE_TOO_LONG);
    if (length < 0 || !lineInteger(buf, &count)) return refuse(r, 1, MSG_NO_VERTEX_COUNT);
    if (count < 0 || count > MAX_MODEL_VERTICES)
        return refuse(r, 1, MSG_VERTEX_COUNT_RANGE, count, MAX_MODEL_VERTICES);
    *vertexCount = (int)count;
    return 1;
}

// One vertex a line, scaled by the slot's load scale.
int readVertices(Source* s, Model* model, float scale, Refusal* r) {
    char buf[LINE_BUFFER];
    const int vertexCount = model->vertexCount;
    for (int k = 0; k < vertexCount; k++) {
        const int line = s->line;
        const int length = readLine(s, buf);
        if (length < 0) return refuse(r, 0, MSG_VERTICES_CUT, k, vertexCount);
        if (length > MAX_LINE_CHARS) return refuse(r, line, MSG_LINE_TOO_LONG);
        // Coordinates the line lacks keep the slot's previous value.
        float* xyz = &model->vertices[k].x;
        float read[3] = {xyz[0], xyz[1], xyz[2]};
        char* at = buf;
        for (int i = 0; i < 3; i++) {
            char* end;
            float v = readFloat(at, &end);
            if (end == at) break;
            read[i] = v;
            at = end;
        }
        // NaN, infinity, or a value the slot scale overflows would reach
        // every normal and every pass: refuse it before it is stored.
        for (int i = 0; i < 3; i++) {
            read[i] = read[i] * scale;
            if (!std::isfinite(read[i])) return refuse(r, line, MSG_VERTEX_NOT_FINITE);
        }
        for (int i = 0; i < 3; i++) xyz[i] = read[i];
    }
    return 1;
}

// The first token after the vertices: the triangle count.
int readTriangleCount(Source* s, Refusal* r, int* triangleCount) {
    long triangles = 0;
    if (nextInteger(s, &triangles) != TOKEN_OK) return refuse(r, s->line, MSG_NO_TRIANGLE_COUNT);
    if (triangles < 0 || triangles > MAX_MODEL_TRIANGLES)
        return refuse(r, s->line, MSG_TRIANGLE_COUNT_RANGE, triangles, MAX_MODEL_TRIANGLES);
    *triangleCount = (int)triangles;
    return 1;
}

// Three vertex indices a triangle, each checked before it is stored.
int readTriangles(Source* s, Model* model, Refusal* r) {
    const int vertexCount = model->vertexCount;
    const int triangleCount = model->triangleCount;
    for (int t = 0; t < triangleCount; t++) {
        int* index = &model->triangles[t].vertexA;
        for (int i = 0; i < 3; i++) {
            long v = 0;
            const TokenResult got = nextInteger(s, &v);
            if (got == TOKEN_END) return refuse(r, 0, MSG_TRIANGLES_CUT, t + 1, triangleCount);
            if (got == TOKEN_NOT_NUMBER) return refuse(r, s->line, MSG_INDEX_NOT_NUMBER, t + 1, triangleCount);
            if (v < 0 || v >= vertexCount)
                return refuse(r, s->line, MSG_INDEX_RANGE, t + 1, triangleCount, v, vertexCount);
            index[i] = (int)v;
        }
        updateTriangleGeometry(model, t);
    }
    return 1;
}

int readBody(Source* s, Model* model, float scale, const char* path, LoadReport* report, Refusal* r) {
    int vertexCount = 0, triangleCount = 0;
    if (!readVertexCount(s, r, &vertexCount)) return 0;
    model->vertexCount = vertexCount;
    if (report->on) std::printf(MSG_LOAD_VERTICES, path, vertexCount);
    report->lineOpen = report->on;
    if (!readVertices(s, model, scale, r)) return 0;
    if (!readTriangleCount(s, r, &triangleCount)) return 0;
    if (report->on) std::printf(MSG_LOAD_TRIANGLES, triangleCount);
    report->lineOpen = 0;
    model->triangleCount = triangleCount;
    if (!readTriangles(s, model, r)) return 0;
    if (s->failed) return refuse(r, 0, MSG_READ_FAILED);
    return 1;
}

}  // namespace

// Opens `path` for reading if it is a regular file (a symbolic link is
// followed), else returns nullptr as for a missing file: a folder, a FIFO
// or a device would block the program, spin on endless input or act on the
// device. The check before opening keeps devices unopened; the one after
// opening (without blocking, which a FIFO would do) covers a file swapped
// in between.
FILE* openRegularFile(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

int readModel(const char* path, int slot, int report, char* why, int whySize) {
    return readModelInto(path, &models[slot], slotScale(slot), report, why, whySize);
}

int readModelInto(const char* path, Model* model, float scale, int report, char* why, int whySize) {
    FILE* file = openRegularFile(path);
    if (!file) {
        if (report) std::printf(MSG_OPEN_FAILED, path);
        std::snprintf(why, (size_t)whySize, MSG_OPEN_FAILED, path);
        why[std::strcspn(why, "\n")] = '\0';
        return 0;
    }
    Source* s = &source;
    s->file = file;
    s->pos = s->len = 0;
    s->failed = 0;
    s->line = 1;
    LoadReport* out = &loadReport;
    out->on = report;
    out->lineOpen = 0;
    Refusal* r = &refusal;
    int ok = readBody(s, model, scale, path, out, r);
    if (!ok && s->failed) refuse(r, 0, "%s", MSG_READ_FAILED);
    std::fclose(file);
    if (!ok) {
        model->vertexCount = 0;
        model->triangleCount = 0;
        if (r->line > 0)
            std::snprintf(why, (size_t)whySize, MSG_REASON_AT_LINE, r->line, r->reason);
        else
            std::snprintf(why, (size_t)whySize, "%s", r->reason);
        if (out->on) {
            // Finish the partial report line first, so the reason stands alone.
            if (out->lineOpen) std::printf("%s", MSG_LINE_END);
            if (r->line > 0)
                std::printf(MSG_REFUSED_AT_LINE, path, r->line, r->reason);
            else
                std::printf(MSG_REFUSED, path, r->reason);
        }
    }
    return ok;
}

void loadModel(const char* path, int slot) {
    char why[256];
    if (!readModel(path, slot, 1, why, sizeof why)) {
        std::fflush(stdout);
        std::exit(-1);
    }
}
