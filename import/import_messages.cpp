// import_messages.cpp - see import_messages.h.
#include "import/import_messages.h"

#include <cstdarg>
#include <cstdio>

// Measures the text with one vsnprintf pass, then prints it into a string of that length, from a
// copied va_list because the first pass uses up its own.
std::string formatReason(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? (size_t)n : 0, '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    return text;
}
