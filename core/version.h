// version.h - the version every program prints for --version.
#pragma once

// "1.0.0", the project's version from CMake.
const char* finlinesVersion();
// The git revision the build was configured from ("3f767e2", "3f767e2-dirty"),
// or "" outside a checkout.
const char* finlinesRevision();
// "PROGRAM VERSION (git REVISION)" and a line end, on standard output.
void printVersion(const char* program);
