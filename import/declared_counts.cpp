// declared_counts.cpp - what a file promises, against what it holds.
//
// Some formats declare counts before their data: PLY its element counts
// and the length of every list, OFF its vertex and face counts. An importer
// that believes them allocates for 2^30 vertices on a 300-byte file, or
// makes faces up from whatever follows. So the file is walked here first,
// in this process, with fixed memory: every row the header declares must be
// there, every list must be as long as it says, and OFF indices must name
// vertices the file has. Collada index lists must not hold negative
// numbers, which the importer would take as huge ones.
//
// The walk reads at most CHECK_BYTES of the file (stretches of fixed-size
// binary rows are sought over, not read): a sparse file of a terabyte would
// otherwise keep it reading for most of an hour, outside every limit of the
// importer's child. A file whose walk reaches that budget without a finding
// is passed on, and the child's limits decide the rest.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/import_messages.h"

namespace {

constexpr size_t MAX_HEADER_BYTES = 1 << 16;
constexpr uint64_t MAX_DECLARED = (uint64_t)1 << 40;
// More than a text file of the largest mesh the import takes (4M vertices
// and 4M triangles) holds, and well under a second of walking: rows of one
// byte would take seconds, so rows and lines are counted too.
constexpr uint64_t CHECK_BYTES = (uint64_t)256 << 20;
constexpr uint64_t CHECK_ROWS = (uint64_t)16 << 20;

struct Reader {
    FILE* file = nullptr;
    unsigned char buf[1 << 16];
    size_t pos = 0, len = 0;
    uint64_t offset = 0;     // bytes taken so far
    uint64_t fetched = 0;    // bytes read from the file so far
    uint64_t rows = 0;       // rows and lines walked so far
    bool exhausted = false;  // the walk wanted more than its budget: its verdict stands for nothing
    // Counts a row or a line; false once the walk has had its share.
    bool tick() {
        if (++rows <= CHECK_ROWS) return true;
        exhausted = true;
        return false;
    }
    // Refills the buffer; false at the end of the file or of the budget.
    bool fill() {
        pos = len = 0;
        if (fetched >= CHECK_BYTES) {
            exhausted = true;
            return false;
        }
        len = std::fread(buf, 1, sizeof buf, file);
        fetched += len;
        return len > 0;
    }
    int get() {
        if (pos == len && !fill()) return EOF;
        offset++;
        return buf[pos++];
    }
    // Skips n bytes; false when the file ends first. Long stretches are
    // sought over, so a huge sparse file is not read through.
    uint64_t size = 0;
    bool skip(uint64_t n) {
        const uint64_t buffered = len - pos;
        if (n > buffered + sizeof buf) {
            if (offset + n > size || fseeko(file, (off_t)(n - buffered), SEEK_CUR) != 0) return false;
            offset += n;
            pos = len = 0;
            return true;
        }
        while (n > 0) {
            if (pos == len && !fill()) return false;
            const uint64_t take = std::min<uint64_t>(n, len - pos);
            pos += take;
            offset += take;
            n -= take;
        }
        return true;
    }
};

// One line without its line end; false at the end of the file.
bool readLine(Reader* r, std::string* line, size_t limit) {
    line->clear();
    if (!r->tick()) return false;
    int c;
    while ((c = r->get()) != EOF && c != '\n') {
        if (line->size() < limit) line->push_back((char)c);
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return c != EOF || !line->empty();
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
        const size_t start = i;
        while (i < line.size() && !std::isspace((unsigned char)line[i])) i++;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool parseCount(const std::string& text, uint64_t* out) {
    if (text.empty() || !std::isdigit((unsigned char)text[0])) return false;
    errno = 0;
    char* end;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0) return false;
    *out = v;
    return true;
}

bool parseIndex(const std::string& text, long long* out) {
    errno = 0;
    char* end;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno != 0) return false;
    *out = v;
    return true;
}

// --- PLY -----------------------------------------------------------------

int typeSize(const std::string& t) {
    if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
    if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
    if (t == "int" || t == "uint" || t == "int32" || t == "uint32" || t == "float" || t == "float32") return 4;
    if (t == "double" || t == "float64") return 8;
    return 0;
}

bool typeSigned(const std::string& t) { return t[0] != 'u'; }

struct PlyProperty {
    bool list = false;
    int size = 0;       // of the value, or of each list item
    int countSize = 0;  // of a list's count
    bool countSigned = false;
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

std::string plural(uint64_t n, const std::string& what) {
    if (n == 1) return "1 " + what;
    return std::to_string(n) + " " + (what == "vertex" ? std::string("vertices") : what + "s");
}

struct PlyHeader {
    std::vector<PlyElement> elements;
    int format = -1;       // 0 ascii, 1 little endian, 2 big endian, -1 another
    bool unknown = false;  // a type the importer judges
};

// The header up to end_header; 0 with the reason when it has none within
// MAX_HEADER_BYTES or declares a count no file holds.
int readPlyHeader(Reader* r, PlyHeader* header, std::string* why) {
    std::string line;
    readLine(r, &line, 256);  // "ply"
    while (r->offset < MAX_HEADER_BYTES && readLine(r, &line, 4096)) {
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "end_header") return 1;
        if (w[0] == "format" && w.size() >= 2) {
            header->format = w[1] == "ascii"                  ? 0
                             : w[1] == "binary_little_endian" ? 1
                             : w[1] == "binary_big_endian"    ? 2
                                                              : -1;
        } else if (w[0] == "element" && w.size() >= 3) {
            PlyElement e;
            e.name = w[1];
            if (!parseCount(w[2], &e.count) || e.count > MAX_DECLARED) {
                *why = formatReason(PLY_IMPOSSIBLE_COUNT, w[1].c_str(), w[2].c_str());
                return 0;
            }
            header->elements.push_back(e);
        } else if (w[0] == "property" && !header->elements.empty()) {
            PlyProperty p;
            if (w.size() >= 5 && w[1] == "list") {
                p.list = true;
                p.countSize = typeSize(w[2]);
                p.countSigned = p.countSize && typeSigned(w[2]);
                p.size = typeSize(w[3]);
                if (!p.countSize || !p.size) header->unknown = true;
            } else if (w.size() >= 3) {
                p.size = typeSize(w[1]);
                if (!p.size) header->unknown = true;
            } else {
                header->unknown = true;
            }
            header->elements.back().properties.push_back(p);
        }
    }
    *why = PLY_NO_END_HEADER;
    return 0;
}

// How the walk over an element's rows ended.
enum RowsVerdict { ROWS_FINE, ROWS_FAULT, ROWS_WALK_OVER };

unsigned long long ull(uint64_t n) { return (unsigned long long)n; }

// A binary list's length, in the file's byte order; 0 with the reason.
int readBinaryListLength(Reader* r, const PlyElement& e, uint64_t row, const PlyProperty& p, int format,
                         uint64_t* items, std::string* why) {
    unsigned char b[4] = {0, 0, 0, 0};
    for (int i = 0; i < p.countSize; i++) {
        const int c = r->get();
        if (c == EOF) {
            *why = formatReason(PLY_ENDS_IN, plural(e.count, e.name).c_str(), e.name.c_str(), ull(row));
            return 0;
        }
        b[format == 1 ? i : p.countSize - 1 - i] = (unsigned char)c;
    }
    const uint32_t v = b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    if (p.countSigned && (b[p.countSize - 1] & 0x80)) {
        *why = formatReason(PLY_NEGATIVE_LIST, e.name.c_str(), ull(row));
        return 0;
    }
    *items = v;
    return 1;
}

// One row of an element with a list (or of a text file): every list as
// long as it says and every value there.
int checkPlyRow(Reader* r, const PlyElement& e, uint64_t row, int format, std::string* line, std::string* why) {
    std::vector<std::string> w;
    size_t at = 0;
    if (format == 0) {
        if (!readLine(r, line, 1 << 20)) {
            *why = formatReason(PLY_ENDS_AFTER, plural(e.count, e.name).c_str(), ull(row));
            return 0;
        }
        w = words(*line);
    }
    for (const PlyProperty& p : e.properties) {
        uint64_t items = 1;
        if (p.list && format == 0) {
            if (at >= w.size() || !parseCount(w[at], &items)) {
                *why = formatReason(PLY_NO_LIST_LENGTH, e.name.c_str(), ull(row));
                return 0;
            }
            at++;
        } else if (p.list && !readBinaryListLength(r, e, row, p, format, &items, why)) {
            return 0;
        }
        if (format == 0) {
            if (at + items > w.size()) {
                *why = formatReason(PLY_SHORT_LINE, e.name.c_str(), ull(row), ull(items), w.size() - at);
                return 0;
            }
            at += items;
        } else if (!r->skip(items * (uint64_t)p.size)) {
            *why = formatReason(PLY_ENDS_IN, plural(e.count, e.name).c_str(), e.name.c_str(), ull(row)) +
                   (p.list ? formatReason(PLY_LIST_CLAIMS, ull(items)) : std::string());
            return 0;
        }
    }
    return 1;
}

// Every row the header declares for `e`, against the bytes that follow.
RowsVerdict checkPlyElement(Reader* r, const PlyElement& e, int format, uint64_t fileSize, std::string* why) {
    bool fixed = true;
    uint64_t rowBytes = 0;
    for (const PlyProperty& p : e.properties) {
        fixed = fixed && !p.list;
        rowBytes += p.list ? (uint64_t)p.countSize : (uint64_t)p.size;
    }
    // The least a row can take: in binary its bytes (a list at least its
    // count), in text a digit and a separator for each value.
    const uint64_t least = format == 0 ? 2 * e.properties.size() : rowBytes;
    const uint64_t left = fileSize - r->offset;
    if (least > 0 && e.count > (format == 0 ? left + 1 : left) / least) {
        *why = formatReason(PLY_TOO_FEW_BYTES, plural(e.count, e.name).c_str(), ull(left));
        return ROWS_FAULT;
    }
    if (format != 0 && fixed) {
        r->skip(e.count * rowBytes);
        return ROWS_FINE;
    }
    std::string line;
    for (uint64_t row = 0; row < e.count; row++) {
        if (format != 0 && !r->tick()) return ROWS_WALK_OVER;
        if (!checkPlyRow(r, e, row, format, &line, why)) return ROWS_FAULT;
    }
    return ROWS_FINE;
}

int checkPly(Reader* r, uint64_t fileSize, std::string* why) {
    PlyHeader header;
    if (!readPlyHeader(r, &header, why)) return 0;
    if (header.format < 0 || header.unknown) return 1;
    for (const PlyElement& e : header.elements) {
        const RowsVerdict verdict = checkPlyElement(r, e, header.format, fileSize, why);
        if (verdict == ROWS_FAULT) return 0;
        if (verdict == ROWS_WALK_OVER) return 1;
    }
    if (header.format != 0 && r->offset > fileSize) {
        *why = PLY_DATA_SHORT;
        return 0;
    }
    return 1;
}

// --- OFF -----------------------------------------------------------------

bool isOffKeyword(const std::string& w) {
    for (const char* k : {"OFF", "COFF", "NOFF", "CNOFF", "NCOFF", "STOFF", "STCOFF", "STNOFF"})
        if (w == k) return true;
    return false;
}

// The next line that holds something besides a comment.
bool nextContent(Reader* r, std::string* line, std::vector<std::string>* w) {
    while (readLine(r, line, 1 << 20)) {
        const size_t hash = line->find('#');
        if (hash != std::string::npos) line->resize(hash);
        *w = words(*line);
        if (!w->empty()) return true;
    }
    return false;
}

int checkOff(Reader* r, uint64_t fileSize, std::string* why) {
    std::string line;
    std::vector<std::string> w;
    if (!nextContent(r, &line, &w) || !isOffKeyword(w[0])) return 1;
    if (w.size() > 1 && w[1] == "BINARY") return 1;
    std::vector<std::string> counts(w.begin() + 1, w.end());
    if (counts.empty() && !nextContent(r, &line, &counts)) return 1;
    uint64_t vertices = 0, faces = 0;
    if (counts.size() < 2 || !parseCount(counts[0], &vertices) || !parseCount(counts[1], &faces)) return 1;
    const uint64_t left = fileSize - r->offset;
    // A vertex takes at least "0 0 0\n", a face "0\n" (the last line may
    // lack its line end).
    if (vertices > (left + 1) / 6 || faces > (left + 1) / 2 || vertices * 6 + faces * 2 > left + 1) {
        *why = formatReason(OFF_TOO_FEW_BYTES, plural(vertices, "vertex").c_str(), plural(faces, "face").c_str(),
                            ull(left));
        return 0;
    }
    for (uint64_t k = 0; k < vertices; k++)
        if (!nextContent(r, &line, &w) || w.size() < 3) {
            *why = formatReason(OFF_VERTEX_MISSING, plural(vertices, "vertex").c_str(), ull(k));
            return 0;
        }
    for (uint64_t f = 0; f < faces; f++) {
        uint64_t corners = 0;
        if (!nextContent(r, &line, &w) || !parseCount(w[0], &corners)) {
            *why = formatReason(OFF_FACE_MISSING, plural(faces, "face").c_str(), ull(f));
            return 0;
        }
        if (corners + 1 > w.size()) {
            *why = formatReason(OFF_FACE_CORNERS, ull(f), ull(corners), w.size() - 1);
            return 0;
        }
        for (uint64_t i = 1; i <= corners; i++) {
            long long index = 0;
            if (!parseIndex(w[i], &index) || index < 0 || (uint64_t)index >= vertices) {
                *why = formatReason(OFF_FACE_INDEX, ull(f), w[i].c_str(), plural(vertices, "vertex").c_str());
                return 0;
            }
        }
    }
    return 1;
}

// --- Collada -------------------------------------------------------------

int checkCollada(Reader* r, std::string* why) {
    bool inside = false;
    std::string tag;
    int c;
    while ((c = r->get()) != EOF) {
        if (c == '<') {
            tag.clear();
            while ((c = r->get()) != EOF && c != '>' && !std::isspace(c) && tag.size() < 16) tag.push_back((char)c);
            const bool closing = !tag.empty() && tag[0] == '/';
            const std::string name = closing ? tag.substr(1) : tag;
            const bool indexList = name == "p" || name == "v" || name == "vcount" || name == "h";
            if (indexList) inside = !closing;
            else if (!name.empty() && name[0] != '!' && name[0] != '?') inside = false;
            // The rest of the tag, up to its '>'.
            while (c != EOF && c != '>') c = r->get();
            if (indexList && !closing && tag.back() == '/') inside = false;
            continue;
        }
        if (inside && c == '-') {
            *why = COLLADA_NEGATIVE_INDEX;
            return 0;
        }
    }
    return 1;
}

bool endsWith(const char* path, const char* suffix) {
    const size_t n = std::strlen(path), m = std::strlen(suffix);
    if (n < m) return false;
    for (size_t i = 0; i < m; i++)
        if (std::tolower((unsigned char)path[n - m + i]) != suffix[i]) return false;
    return true;
}

}  // namespace

int checkDeclaredCounts(const char* path, std::string* why) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        *why = formatReason(IMPORT_CANNOT_READ, std::strerror(errno));
        return 0;
    }
    fseeko(file, 0, SEEK_END);
    const off_t size = ftello(file);
    std::rewind(file);
    char head[4096];
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    const std::string start(head, got);

    Reader* r = new Reader;
    r->file = file;
    r->size = size > 0 ? (uint64_t)size : 0;
    int ok = 1;
    const uint64_t fileSize = size > 0 ? (uint64_t)size : 0;
    if (start.compare(0, 4, "ply\n") == 0 || start.compare(0, 5, "ply\r\n") == 0)
        ok = checkPly(r, fileSize, why);
    else if (endsWith(path, ".off") || start.find("OFF") < 16)
        ok = checkOff(r, fileSize, why);
    else if (endsWith(path, ".dae") || start.find("<COLLADA") != std::string::npos)
        ok = checkCollada(r, why);
    // What the walk found before it ran out of budget stands; what it
    // concluded after (the "end" of the file it met) does not.
    if (r->exhausted && !ok) {
        ok = 1;
        why->clear();
    }
    delete r;
    std::fclose(file);
    if (!ok) *why = formatReason(IMPORT_DECLARED_PREFIX, why->c_str());
    return ok;
}
