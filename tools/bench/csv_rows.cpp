// csv_rows.cpp - see csv_rows.h.
#include "tools/bench/csv_rows.h"

namespace {
FILE* csv = nullptr;
}

int openCsv(const char* path) {
    csv = std::fopen(path, "w");
    if (!csv) return 0;
    std::fprintf(csv, "section,model,mode,width,height,triangles,quantity,value,unit\n");
    return 1;
}

void writeCsv(const CsvRow& row) {
    if (!csv) return;
    std::fprintf(csv, "%s,%s,", row.section, row.model);
    // A negative mode leaves its field empty but still writes the comma, so mode 0 stays distinct
    // from "none" and later columns keep their places.
    if (row.mode >= 0)
        std::fprintf(csv, "%d,", row.mode);
    else
        std::fprintf(csv, ",");
    if (row.width > 0)
        std::fprintf(csv, "%d,%d,", row.width, row.height);
    else
        std::fprintf(csv, ",,");
    std::fprintf(csv, "%ld,%s,%.10g,%s\n", row.triangles, row.quantity, row.value, row.unit);
}

int closeCsv() {
    if (!csv) return 1;
    // The error flag is read before fclose ends the stream; fclose may still fail while flushing
    // buffered rows.
    const int ok = std::ferror(csv) == 0;
    return std::fclose(csv) == 0 && ok;
}
