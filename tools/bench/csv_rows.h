// csv_rows.h - the benchmark's figures as one long CSV table, one figure
// per row, so that runs can be compared with any spreadsheet or script:
//   section,model,mode,width,height,triangles,quantity,value,unit
#pragma once

#include <cstdio>

struct CsvRow {
    const char* section;  // load, frames, scaling, fit, memory
    const char* model;    // file name, or "star torus"
    int mode;             // display mode, -1 where none applies
    int width, height;    // 0 where none applies
    long triangles;
    const char* quantity;
    double value;
    const char* unit;
};

// Opens the file and writes the header; returns 0 when it cannot be written.
int openCsv(const char* path);
void writeCsv(const CsvRow& row);  // does nothing when no file is open
int closeCsv();                    // 0 when a write failed
