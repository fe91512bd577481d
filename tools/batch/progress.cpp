// progress.cpp - see progress.h.
#include "tools/batch/progress.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "import/import_messages.h"
#include "tools/batch/batch_messages.h"

namespace {

constexpr int BAR_WIDTH = 30;
constexpr double LINE_EVERY_SECONDS = 10.0;  // plain lines: at most this often...
// Used as the number of steps the total is cut into, which equals the percentage of a step only at
// 10.
constexpr int LINE_EVERY_PERCENT = 10;       // ...or at each tenth

struct Progress {
    int total = 0;
    bool terminal = false;
    bool barShown = false;
    int done = 0, drawn = 0;
    double seconds = 0;
    double lastLineSeconds = 0;
    int lastLineTenth = 0;
} progress;

std::string duration(double seconds) {
    // Rounds to the nearest second before splitting, so 59.6 becomes 60 and shows as one minute,
    // no seconds.
    const long s = (long)(seconds + 0.5);
    if (s >= 3600) return formatReason(BATCH_PROGRESS_HOURS, s / 3600, s / 60 % 60, s % 60);
    return formatReason(BATCH_PROGRESS_MINUTES, s / 60, s % 60);
}

// "12/40 pictures, 3.1 pictures/s, 0:09 left"
std::string figures() {
    const Progress& p = progress;
    // Only drawn jobs set the rate, while the time left covers every unsettled job: 12 drawn and
    // settled of 40 at 3.1 a second leaves 28 / 3.1, about 9 seconds.
    const double rate = p.seconds > 0 ? p.drawn / p.seconds : 0;
    const std::string text = formatReason(BATCH_PROGRESS_FIGURES, p.done, p.total, rate);
    std::string left = rate > 0 ? formatReason(BATCH_PROGRESS_LEFT, duration((p.total - p.done) / rate).c_str())
                                : std::string(BATCH_PROGRESS_UNKNOWN);
    // Once all are settled, the elapsed time replaces the estimate, even when nothing was drawn.
    if (p.done == p.total) left = formatReason(BATCH_PROGRESS_IN_ALL, duration(p.seconds).c_str());
    return text + left;
}

void drawBar() {
    const Progress& p = progress;
    // Multiplies before the integer division: 12 of 40 fills 12 * 30 / 40 = 9 cells. An empty
    // batch shows a full bar.
    const int filled = p.total ? p.done * BAR_WIDTH / p.total : BAR_WIDTH;
    char bar[BAR_WIDTH + 1];
    for (int i = 0; i < BAR_WIDTH; i++) bar[i] = i < filled ? '#' : '.';
    bar[BAR_WIDTH] = '\0';
    std::fprintf(stderr, BATCH_PROGRESS_BAR, bar, figures().c_str());
    std::fflush(stderr);
    progress.barShown = true;
}

void clearBar() {
    if (!progress.barShown) return;
    std::fprintf(stderr, "%s", BATCH_PROGRESS_CLEAR);
    progress.barShown = false;
}

}  // namespace

void progressStart(int total, bool terminal) {
    progress = Progress();
    progress.total = total;
    progress.terminal = terminal;
    if (terminal) drawBar();
}

void progressUpdate(int done, int drawn, double seconds) {
    Progress& p = progress;
    const bool changed = done != p.done;
    p.done = done;
    p.drawn = drawn;
    p.seconds = seconds;
    if (p.terminal) {
        drawBar();
        return;
    }
    const int tenth = p.total ? done * LINE_EVERY_PERCENT / p.total : LINE_EVERY_PERCENT;
    // Without a newly settled job nothing is printed, however long the wait. With 40 jobs, the
    // fourth reaches tenth 1; either trigger restarts both measures.
    if (changed && (tenth > p.lastLineTenth || seconds - p.lastLineSeconds >= LINE_EVERY_SECONDS)) {
        std::fprintf(stderr, BATCH_PROGRESS_LINE, figures().c_str());
        p.lastLineTenth = tenth;
        p.lastLineSeconds = seconds;
    }
}

void progressLine(const char* text) {
    // The bar goes first so that the message starts on a cleared line, then it is drawn again
    // below.
    clearBar();
    std::fprintf(stderr, BATCH_MESSAGE_LINE, text);
    if (progress.terminal && progress.total) drawBar();
}

void progressEnd() {
    if (progress.terminal) {
        drawBar();
        std::fprintf(stderr, "%s", BATCH_PROGRESS_END);
        // Marks the final bar as finished, so a later clearBar does not erase it.
        progress.barShown = false;
    }
}
