// version.cpp - the version, fixed when the build is configured.
#include "core/version.h"

#include <cstdio>

const char* finlinesVersion() { return FINLINES_VERSION; }
const char* finlinesRevision() { return FINLINES_REVISION; }

void printVersion(const char* program) {
    if (finlinesRevision()[0] != '\0')
        std::printf("%s %s (git %s)\n", program, finlinesVersion(), finlinesRevision());
    else
        std::printf("%s %s\n", program, finlinesVersion());
}
