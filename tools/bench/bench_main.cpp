// bench_main.cpp - finlines-bench: what a frame of every display mode costs
// on the bundled models and on a generated mesh of growing size, how much
// of it is our own arithmetic, how fast the models load, and what memory
// the viewer uses. Markdown on standard output, progress on standard error.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/viewer.h"
#include "app/mode_table.h"
#include "core/viewer_state.h"
#include "mesh/model_store.h"
#include "tools/bench/csv_rows.h"
#include "tools/bench/frame_series.h"
#include "tools/bench/star_torus.h"
#include "picture/offscreen.h"

#ifndef FINLINES_DATA_DIR
// The build can define the folder. The fallback is relative to the working directory.
#define FINLINES_DATA_DIR "data"
#endif

namespace {

// This is a printf format: its one %s receives the default data folder. A literal percent sign
// added to the text must be written twice.
const char* USAGE =
    "usage: finlines-bench [options]\n"
    "Measures the finlines viewer headless, with the viewer's own frame code:\n"
    "  - every display mode on each bundled model, at 640x480 and 1280x960:\n"
    "    median and spread of the frame time (clear to glFinish), the ratio to\n"
    "    mode 1, and the share of our own per-triangle arithmetic;\n"
    "  - the scaling series: a generated star-section torus at about 10000,\n"
    "    35000, 70000 and 140000 triangles, every mode, with a straight-line\n"
    "    fit of frame time against triangle count;\n"
    "  - the load time of the bundled models;\n"
    "  - the peak resident size and the heap allocations made while drawing.\n"
    "Writes Markdown tables on standard output.\n"
    "\n"
    "  --data DIR    folder with face.dat, venus.dat, lrover.dat, sparks.dat\n"
    "                (default: %s); missing models are skipped\n"
    "  --csv FILE    also write every figure to FILE as CSV\n"
    "  --quick       a short run (640x480 only, few frames), for CI\n"
    "  --frames N    timed frames of each case (default 25, quick 5)\n"
    "  --warmup N    untimed frames of each case first (default 2, quick 1)\n"
    "  --help        this text\n"
    "\n"
    "Timings vary with the machine's load: llvmpipe draws on every core.\n"
    "Exit status: 0 done, 1 no offscreen OpenGL, 2 bad command line or CSV.\n";

// Every display mode, in the order of the viewer's table (mode 1 at index 1).
constexpr int MODE_COUNT = DISPLAY_MODE_COUNT;

// In pixels.
struct Size {
    int width, height;
};
// Index 0 has to stay 640x480: a quick run measures that entry alone, and the scaling series, the
// targets and the table of frame against triangles all read it.
const Size SIZES[] = {{640, 480}, {1280, 960}};
constexpr int SIZE_COUNT = 2;

// The bundled models in the order the viewer loads them, with their slots.
const ModelSlot (&BUNDLED)[MODEL_SLOT_COUNT] = MODEL_SLOTS;
constexpr int BUNDLED_COUNT = MODEL_SLOT_COUNT;
// printTargets judges this entry alone, so a new order of MODEL_SLOTS must be followed here.
constexpr int BUNNY = 3;  // index in BUNDLED: the model of the targets
constexpr int BENCH_HELPERS = 2;  // fin helper threads of the third sender, as finlines-shot's

// In slots 0 to 3 once the bundled models are done with.
const int SCALING_TRIANGLES[] = {10000, 35000, 70000, 140000};
// One size for each model slot, since measureScaling puts size n into models[n].
constexpr int SCALING_COUNT = 4;

// A count of -1 means that the option was not given. The default is chosen after the whole command
// line is read, so --quick may stand before or after --frames.
struct Options {
    std::string data = FINLINES_DATA_DIR;
    std::string csv;
    int quick = 0;
    int frames = -1, warmup = -1;
};

// Filled by measureLoads and read by all later parts. The reason in why is printed only when
// loaded is 0; the times and the triangle count are set only when it is 1.
struct LoadResult {
    int loaded;
    char why[256];
    double bytes, ms, firstMs;
    int triangles;
};

// Indexed by position in BUNDLED, not by model slot; BUNDLED[b].slot leads to the slot.
LoadResult loads[BUNDLED_COUNT];
// The second index of these tables is the position in displayModes, not the mode's number: mode 9
// is at index 7. Entries of a model that was not loaded stay zero, and the printing functions skip
// them.
SeriesResult frames[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];
SeriesResult fastFrames[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];  // the same with the vertex arrays
SeriesResult helperFrames[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];  // and the fins on helper threads
double helperRatio[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];         // immediate / helpers, same round
double senderRatio[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];       // immediate / arrays, same round
double fastShare[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];         // arithmetic % of the arrays frame
// Here the size of the torus comes first and the mode second, the other way round from the case
// order in measureScaling.
SeriesResult scaling[SCALING_COUNT][MODE_COUNT];
// The counts that buildStarTorus returned, which are used in place of the requested ones for the
// table headings, the fits and the added costs.
int scalingTriangles[SCALING_COUNT];
// Figures from frames paired within a round (medians over the rounds).
double arithmeticShare[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];  // percent of the same frame
double ratioToMode1[BUNDLED_COUNT][MODE_COUNT][SIZE_COUNT];     // to the same round's mode 1
double addedFirst[MODE_COUNT], addedSecond[MODE_COUNT];         // ns per added triangle
double scalingShare[SCALING_COUNT][MODE_COUNT];
AllocationTally drawing, arithmetic;  // summed over every series
long drawnFrames, arithmeticFrames;

// Scratch space shared by all calls of medianOverRounds, so the function passed to it must not
// call medianOverRounds itself.
double roundValues[MAX_ROUNDS];

// The median over the rounds of value(round): each value pairs frames of
// one round, drawn moments apart, so a change of the machine's load
// between rounds does not enter it.
template <typename Value>
double medianOverRounds(int rounds, Value value) {
    // The array holds MAX_ROUNDS values, and positive() refuses a larger --frames, so rounds fits.
    for (int r = 0; r < rounds; r++) roundValues[r] = value(r);
    return summarise(roundValues, rounds).median;
}

// For case c in round r of the latest runCases: 1.5 ms of arithmetic beside a 10 ms frame gives
// 15.
double sharePercent(int c, int r) { return 100.0 * arithmeticSample(c, r) / frameSample(c, r); }

// Ends the program with status 2. As it never returns, callers can go on as if their check had
// passed.
[[noreturn]] void usageError(const char* what, const char* value) {
    std::fprintf(stderr, "finlines-bench: %s%s\n(finlines-bench --help tells the options)\n", what, value);
    std::exit(2);
}

// Zero is accepted despite the name, because --warmup 0 is valid; parseOptions refuses it for
// --frames. Empty text fails on end == text and "12x" on the character left over. A number too
// large for long comes back as the largest long, which the upper limit refuses.
int positive(const char* text, const char* option) {
    char* end;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > MAX_ROUNDS) usageError(option, " needs a count from 0 to 1000");
    return (int)v;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i on, so that the loop does not read the
        // value as an option. It is called only by options that need one.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usageError(argv[i], " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Help is answered as soon as it is reached, so options after it are not checked.
            std::printf(USAGE, FINLINES_DATA_DIR);
            std::exit(0);
        } else if (arg == "--data") {
            options.data = value();
        } else if (arg == "--csv") {
            options.csv = value();
        } else if (arg == "--quick") {
            options.quick = 1;
        } else if (arg == "--frames") {
            options.frames = positive(value(), "--frames");
        } else if (arg == "--warmup") {
            options.warmup = positive(value(), "--warmup");
        } else {
            usageError("unknown option ", argv[i]);
        }
    }
    // Done after the loop so that an explicit count wins over the quick default: --quick --frames
    // 10 gives 10 timed frames and 1 warm-up frame.
    if (options.frames < 0) options.frames = options.quick ? 5 : 25;
    if (options.warmup < 0) options.warmup = options.quick ? 1 : 2;
    // A median needs at least one sample. Warm-up has no such limit.
    if (options.frames < 1) usageError("--frames", " must be at least 1");
    return options;
}

// A number that is not in the viewer's table gives "?" instead of following a null pointer.
const char* modeLabel(int mode) {
    const DisplayMode* m = findDisplayMode(mode);
    return m ? m->label : "?";
}

// Milliseconds on a clock that is never set back. Its starting point is arbitrary, so only
// differences between two calls mean anything.
double now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// This is the highest resident size so far, not the present one, and it never falls. To get the
// figure for loading alone, it has to be read before any frame is drawn.
double residentMegabytes() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

// --- load ------------------------------------------------------------------
void measureLoads(const Options& options, int repeats) {
    for (int b = 0; b < BUNDLED_COUNT; b++) {
        // Each file is read several times into the same slot, so the last read leaves the model in
        // place for measureFrames.
        LoadResult* r = &loads[b];
        const std::string path = options.data + "/" + BUNDLED[b].file;
        struct stat info;
        // The size is taken from the file system and serves only for the MB and MB/s figures.
        r->bytes = stat(path.c_str(), &info) == 0 ? (double)info.st_size : 0.0;
        // Holds 16 samples; main passes 2 or 5 repeats, and a larger count needs a larger array.
        double samples[16];
        r->loaded = 1;
        // The first failed read ends the loop and marks the model as not loaded, even when earlier
        // reads worked.
        for (int i = 0; i < repeats && r->loaded; i++) {
            const double start = now();
            r->loaded = readModel(path.c_str(), BUNDLED[b].slot, 0, r->why, sizeof r->why);
            samples[i] = now() - start;
        }
        // A missing model is not an error of the run: its reason is kept for the tables and the
        // other models are still measured.
        if (!r->loaded) {
            std::fprintf(stderr, "finlines-bench: skipping %s: %s\n", BUNDLED[b].file, r->why);
            continue;
        }
        // The first read is reported on its own because the file may not be in the page cache yet.
        // It also remains one of the samples behind the median.
        r->firstMs = samples[0];
        r->ms = summarise(samples, repeats).median;
        // Copied now because measureScaling later builds its tori in the same model slots, while
        // printTargets still needs the load results.
        r->triangles = models[BUNDLED[b].slot].triangleCount;
    }
}

void printLoads(int repeats) {
    std::printf("## Model loading\n\n");
    std::printf("Each file read %d times with the viewer's reader (after the first read the file is in the page cache); median.\n\n", repeats);
    std::printf("| model | file | triangles | MB of text | ms | MB/s | first read ms |\n|---|---|---:|---:|---:|---:|---:|\n");
    double totalMs = 0, totalBytes = 0;
    for (int b = 0; b < BUNDLED_COUNT; b++) {
        const LoadResult* r = &loads[b];
        if (!r->loaded) {
            std::printf("| %s | %s | - | - | - | - | skipped: %s |\n", BUNDLED[b].name, BUNDLED[b].file, r->why);
            continue;
        }
        // Megabytes here are millions of bytes: 5000000 bytes in 50 ms is 5 / 0.05, or 100 MB/s.
        const double mbps = r->bytes / 1e6 / (r->ms / 1000.0);
        std::printf("| %s | %s | %d | %.2f | %.1f | %.0f | %.1f |\n", BUNDLED[b].name, BUNDLED[b].file, r->triangles,
                    r->bytes / 1e6, r->ms, mbps, r->firstMs);
        totalMs += r->ms;
        totalBytes += r->bytes;
        // In load rows, mode -1 and size 0 by 0 say that the figure belongs to no mode and no
        // window size.
        writeCsv({"load", BUNDLED[b].file, -1, 0, 0, r->triangles, "bytes", r->bytes, "B"});
        writeCsv({"load", BUNDLED[b].file, -1, 0, 0, r->triangles, "time", r->ms, "ms"});
        writeCsv({"load", BUNDLED[b].file, -1, 0, 0, r->triangles, "rate", mbps, "MB/s"});
    }
    // Without a loaded model there is no total, and the rate would divide by zero. The rate in
    // this row is all bytes over the sum of the medians, not the mean of the rates, so large files
    // weigh more.
    if (totalMs > 0) {
        std::printf("| all | | | %.2f | %.1f | %.0f | |\n", totalBytes / 1e6, totalMs, totalBytes / 1e6 / (totalMs / 1000.0));
        writeCsv({"load", "all", -1, 0, 0, 0, "time", totalMs, "ms"});
    }
    std::printf("\n");
}

// --- frames ----------------------------------------------------------------
void accumulate(const SeriesResult& r, int timedFrames) {
    // The tallies grow over both the bundled models and the scaling series, so printMemory and
    // printTargets have to come after both.
    drawing.ours += r.framesAllocations.ours;
    drawing.others += r.framesAllocations.others;
    arithmetic.ours += r.arithmeticAllocations.ours;
    arithmetic.others += r.arithmeticAllocations.others;
    // Both counts grow alike, since each timed frame is paired with one arithmetic run. One mode
    // at one size, with three senders and 25 frames, adds 75 to each.
    drawnFrames += timedFrames;
    arithmeticFrames += timedFrames;
}

// Puts all models, modes and senders into one list so that runCases draws them in turn within a
// round. That pairing is what makes the ratios between senders and modes meaningful.
void measureFrames(const Options& options, int sizeCount) {
    // Both senders of a mode one after the other in every round.
    FrameCase cases[MAX_CASES];
    // Maps a model and mode back to a place in cases. Rows of models that were not loaded stay
    // unset, so later loops must repeat the loaded test before using them.
    int index[BUNDLED_COUNT][MODE_COUNT], fastIndex[BUNDLED_COUNT][MODE_COUNT], helperIndex[BUNDLED_COUNT][MODE_COUNT];
    int count = 0;
    for (int b = 0; b < BUNDLED_COUNT; b++) {
        if (!loads[b].loaded) continue;
        for (int m = 0; m < MODE_COUNT; m++) {
            index[b][m] = count;
            // The third field chooses the sender, 0 for immediate mode and 1 for the vertex
            // arrays. The fourth, given only for the third sender, is the number of helper
            // threads.
            cases[count++] = {BUNDLED[b].slot, displayModes[m].value, 0};
            fastIndex[b][m] = count;
            cases[count++] = {BUNDLED[b].slot, displayModes[m].value, 1};
            helperIndex[b][m] = count;
            cases[count++] = {BUNDLED[b].slot, displayModes[m].value, 1, BENCH_HELPERS};
        }
    }
    // With no model loaded there is nothing to draw, and the run goes on to the generated torus.
    if (count == 0) return;
    SeriesResult results[MAX_CASES];
    for (int s = 0; s < sizeCount; s++) {
        std::fprintf(stderr, "finlines-bench: bundled models at %dx%d\n", SIZES[s].width, SIZES[s].height);
        // The context has the size of the picture, so each size gets its own. Without one no
        // figure can be measured, and the program ends with status 1.
        if (!createOffscreenContext(SIZES[s].width, SIZES[s].height)) std::exit(1);
        // Nothing is shown on a screen, and a frame is timed without a buffer swap, so the hook
        // does nothing.
        host.swapBuffers = [] {};
        runCases(cases, count, SIZES[s].width, SIZES[s].height, options.warmup, options.frames, results);
        // The context can go before the results are read: the loops below use only stored samples.
        destroyOffscreenContext();
        for (int b = 0; b < BUNDLED_COUNT; b++) {
            if (!loads[b].loaded) continue;
            const int mode1 = index[b][1];  // displayModes[1] is mode 1
            for (int m = 0; m < MODE_COUNT; m++) {
                const int c = index[b][m];
                // Results are copied out here because the next size fills the same array again.
                frames[b][m][s] = results[c];
                accumulate(frames[b][m][s], options.frames);
                // The medians have to be taken inside the loop over sizes: samples are looked up
                // by case and round alone, with no size, so the next runCases uses the same
                // indices.
                arithmeticShare[b][m][s] = medianOverRounds(options.frames, [&](int r) { return sharePercent(c, r); });
                // Above 1 means slower than mode 1: 12 ms against 8 ms in the same round gives
                // 1.5. For mode 1 itself the ratio is exactly 1.
                ratioToMode1[b][m][s] =
                    medianOverRounds(options.frames, [&](int r) { return frameSample(c, r) / frameSample(mode1, r); });
                const int f = fastIndex[b][m];
                fastFrames[b][m][s] = results[f];
                accumulate(fastFrames[b][m][s], options.frames);
                // The immediate frame is on top, so a value above 1 says that the arrays are
                // faster: 14 ms against 10 ms gives 1.4.
                senderRatio[b][m][s] =
                    medianOverRounds(options.frames, [&](int r) { return frameSample(c, r) / frameSample(f, r); });
                fastShare[b][m][s] = medianOverRounds(options.frames, [&](int r) { return sharePercent(f, r); });
                const int h = helperIndex[b][m];
                helperFrames[b][m][s] = results[h];
                accumulate(helperFrames[b][m][s], options.frames);
                // Also measured against immediate mode, not against the arrays without helpers.
                helperRatio[b][m][s] =
                    medianOverRounds(options.frames, [&](int r) { return frameSample(c, r) / frameSample(h, r); });
            }
        }
    }
}

void printFrames(int sizeCount) {
    for (int b = 0; b < BUNDLED_COUNT; b++) {
        if (!loads[b].loaded) continue;
        std::printf("## Frames: %s (%s, %d triangles)\n\n", BUNDLED[b].name, BUNDLED[b].file, loads[b].triangles);
        std::printf("\"x mode 1\" and \"arithmetic %%\" are medians over the rounds of each frame against mode 1 of "
                    "the same round, and of its own arithmetic against the frame.\n\n");
        std::printf("| mode | label | size | median ms | p25-p75 ms | fps | x mode 1 | our arithmetic ms | arithmetic %% | vertices sent |\n");
        std::printf("|---:|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
        for (int s = 0; s < sizeCount; s++) {
            for (int m = 0; m < MODE_COUNT; m++) {
                const SeriesResult* r = &frames[b][m][s];
                // The share printed below is not own / ms. With frames of 10, 20 and 12 ms and
                // arithmetic of 2, 2 and 1.2 ms, the shares are 20, 10 and 10 percent with median
                // 10, whereas the medians 2 and 12 would give 16.7.
                const double ms = r->frameMs.median, own = r->arithmeticMs.median;
                const double share = arithmeticShare[b][m][s], ratio = ratioToMode1[b][m][s];
                std::printf("| %d | %s | %dx%d | %.2f | %.2f-%.2f | %.1f | %.2f | %.2f | %.1f | %ld |\n", displayModes[m].value,
                            modeLabel(displayModes[m].value), SIZES[s].width, SIZES[s].height, ms, r->frameMs.p25, r->frameMs.p75,
                            1000.0 / ms, ratio, own, share, r->verticesPerFrame);
                // A pattern row with quantity, value and unit left blank; put copies it and fills
                // those three, so all figures of one table line carry the same key.
                const CsvRow row = {"frames", BUNDLED[b].file, displayModes[m].value, SIZES[s].width, SIZES[s].height,
                                    loads[b].triangles, "", 0, ""};
                auto put = [&](const char* quantity, double value, const char* unit) {
                    CsvRow r2 = row;
                    r2.quantity = quantity, r2.value = value, r2.unit = unit;
                    writeCsv(r2);
                };
                put("frame_median", ms, "ms");
                put("frame_p25", r->frameMs.p25, "ms");
                put("frame_p75", r->frameMs.p75, "ms");
                put("frame_min", r->frameMs.min, "ms");
                put("frame_max", r->frameMs.max, "ms");
                put("ratio_to_mode_1", ratio, "x");
                put("arithmetic_median", own, "ms");
                put("arithmetic_share", share, "%");
                put("vertices_sent", (double)r->verticesPerFrame, "vertices");
            }
        }
        std::printf("\n");
    }
}

// One line per model: the arrays frame of mode 9 (the start-up mode) and of
// mode 1 against the triangle count, and a line through the models, whose
// fixed part is what a frame costs whatever the mesh (the clears, the
// state, the synchronisation): it says how far a small mesh's frame can
// drop by sending fewer vertices.
void printFrameAgainstTriangles() {
    // Mode numbers, looked up by value below. Index 0 of t is mode 9 and index 1 is mode 1.
    const int shown[2] = {9, 1};
    std::printf("## The frame against the triangle count (640x480, vertex arrays)\n\n");
    std::printf("| model | triangles | mode 9 ms | mode 9 ns per triangle | mode 1 ms | mode 1 ns per triangle |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    // Filled without gaps: points moves on only for loaded models, because fitLine takes the first
    // points entries.
    double n[BUNDLED_COUNT], t[2][BUNDLED_COUNT];
    int points = 0;
    for (int b = 0; b < BUNDLED_COUNT; b++) {
        if (!loads[b].loaded) continue;
        n[points] = loads[b].triangles;
        for (int k = 0; k < 2; k++)
            for (int m = 0; m < MODE_COUNT; m++)
                if (displayModes[m].value == shown[k]) t[k][points] = fastFrames[b][m][0].frameMs.median;
        // Milliseconds times 1e6 are nanoseconds, so 7 ms for 70000 triangles prints as 100 ns per
        // triangle. This figure includes the fixed part of the frame, which the fitted line
        // separates.
        std::printf("| %s | %d | %.2f | %.0f | %.2f | %.0f |\n", BUNDLED[b].name, loads[b].triangles, t[0][points],
                    t[0][points] * 1e6 / n[points], t[1][points], t[1][points] * 1e6 / n[points]);
        points++;
    }
    // One model does not determine a line.
    if (points >= 2) {
        const LineFit nine = fitLine(n, t[0], points), one = fitLine(n, t[1], points);
        std::printf("| line through the models: fixed ms + ns per triangle | | %.2f | %.0f | %.2f | %.0f |\n", nine.fixed,
                    nine.perItem * 1e6, one.fixed, one.perItem * 1e6);
    }
    std::printf("\n");
}

void printSenders(int sizeCount) {
    std::printf("## Senders side by side\n\n");
    std::printf("Every mode drawn in each round by immediate mode (the window) and by the vertex arrays (the "
                "tools, `finlines --fast`), one right after the other; \"x faster\" is the median over the rounds of "
                "the immediate frame against the arrays frame of the same round. \"from arrays %%\" is the share of "
                "the vertices that went through the arrays (the rest was sent in immediate mode, where something "
                "may be clipped, or, in modes 9 and 10, is the ridge pass's drawing of the object, which the "
                "arrays leave out). The third sender is the arrays with the fins computed on %d helper threads "
                "while the calling thread sends.\n\n", BENCH_HELPERS);
    std::printf("| model | mode | size | immediate ms | arrays ms | x faster | arrays + helpers ms | x faster | from arrays %% | our arithmetic %% of the arrays frame | waiting for the helpers %% of their frame |\n");
    std::printf("|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int b = 0; b < BUNDLED_COUNT; b++) {
        if (!loads[b].loaded) continue;
        for (int s = 0; s < sizeCount; s++)
            for (int m = 0; m < MODE_COUNT; m++) {
                // The immediate figures are those of printFrames. They were drawn in the same
                // rounds as the arrays, so the two tables agree.
                const SeriesResult* plain = &frames[b][m][s];
                const SeriesResult* fast = &fastFrames[b][m][s];
                // A frame that sends no vertices shows 0 percent instead of dividing by zero. With
                // 90000 of 120000 vertices from the arrays it shows 75.
                const double fromArrays =
                    fast->verticesPerFrame ? 100.0 * fast->arrayVertices / fast->verticesPerFrame : 0.0;
                // Both columns headed "x faster" compare with immediate mode: the first for the
                // arrays, the second for the arrays with helpers.
                std::printf("| %s | %d | %dx%d | %.2f | %.2f | %.2f | %.2f | %.2f | %.0f | %.1f | %.1f |\n", BUNDLED[b].name,
                            displayModes[m].value, SIZES[s].width, SIZES[s].height, plain->frameMs.median,
                            fast->frameMs.median, senderRatio[b][m][s], helperFrames[b][m][s].frameMs.median,
                            helperRatio[b][m][s], fromArrays, fastShare[b][m][s],
                            helperFrames[b][m][s].waitPercent.median);
                const CsvRow row = {"senders", BUNDLED[b].file, displayModes[m].value, SIZES[s].width,
                                    SIZES[s].height, loads[b].triangles, "", 0, ""};
                auto put = [&](const char* quantity, double value, const char* unit) {
                    CsvRow r2 = row;
                    r2.quantity = quantity, r2.value = value, r2.unit = unit;
                    writeCsv(r2);
                };
                put("arrays_frame_median", fast->frameMs.median, "ms");
                put("immediate_over_arrays", senderRatio[b][m][s], "x");
                put("helpers_frame_median", helperFrames[b][m][s].frameMs.median, "ms");
                put("immediate_over_helpers", helperRatio[b][m][s], "x");
                put("helpers_wait_share", helperFrames[b][m][s].waitPercent.median, "%");
                put("arrays_vertex_share", fromArrays, "%");
                put("arrays_arithmetic_share", fastShare[b][m][s], "%");
            }
    }
    std::printf("\n");
}

// --- scaling ---------------------------------------------------------------
void measureScaling(const Options& options) {
    // One size per slot, so that the four sizes can be interleaved; the
    // sizes of one mode are drawn one after the other.
    FrameCase cases[MAX_CASES];
    int count = 0;
    // Writes over slots 0 to 3 and with them the bundled models there, so this must run after
    // measureFrames. The returned count may differ from the requested one.
    for (int n = 0; n < SCALING_COUNT; n++) scalingTriangles[n] = buildStarTorus(SCALING_TRIANGLES[n], &models[n]);
    // The mode is the outer loop and the size the inner one; the lambda at() below relies on this
    // order.
    for (int m = 0; m < MODE_COUNT; m++)
        for (int n = 0; n < SCALING_COUNT; n++) cases[count++] = {n, displayModes[m].value};
    std::fprintf(stderr, "finlines-bench: star torus, %d to %d triangles\n", scalingTriangles[0],
                 scalingTriangles[SCALING_COUNT - 1]);
    // Only the first size is used, in quick and in full runs alike.
    if (!createOffscreenContext(SIZES[0].width, SIZES[0].height)) std::exit(1);
    host.swapBuffers = [] {};
    SeriesResult results[MAX_CASES];
    runCases(cases, count, SIZES[0].width, SIZES[0].height, options.warmup, options.frames, results);
    destroyOffscreenContext();
    // The inverse of the order in which cases was filled: with four sizes, mode index 2 and size
    // index 3 give case 11.
    auto at = [](int m, int n) { return m * SCALING_COUNT + n; };
    for (int m = 0; m < MODE_COUNT; m++) {
        for (int n = 0; n < SCALING_COUNT; n++) {
            scaling[n][m] = results[at(m, n)];
            accumulate(scaling[n][m], options.frames);
            scalingShare[n][m] = medianOverRounds(options.frames, [&](int r) { return sharePercent(at(m, n), r); });
        }
        // From 35k to 70k and from 70k to 140k triangles, in ns per triangle.
        auto added = [&](int low, int high, int r) {
            // Turns ms per triangle into ns. If 35000 triangles take 10 ms and 70000 take 17 ms,
            // the 7 ms more over 35000 triangles make 200 ns. The fixed cost of a frame drops out
            // of the difference.
            return 1e6 * addedCost(scalingTriangles[low], frameSample(at(m, low), r), scalingTriangles[high],
                                   frameSample(at(m, high), r));
        };
        // Size indices 1, 2 and 3 are the tori of about 35000, 70000 and 140000 triangles. The
        // smallest takes part only in the line fit.
        addedFirst[m] = medianOverRounds(options.frames, [&](int r) { return added(1, 2, r); });
        addedSecond[m] = medianOverRounds(options.frames, [&](int r) { return added(2, 3, r); });
    }
}

// Worst disagreement of the two per-added-triangle costs over all modes.
double worstAgreement = 0;
// -1 until printScaling has handled its first mode. printTargets reads both values, so
// printScaling has to run before it.
int worstAgreementMode = -1;

void printScaling() {
    std::printf("## Scaling: generated star-section torus, 640x480\n\n");
    std::printf("Frame time T (median ms) against the triangle count n; fit T = fixed + n * per triangle.\n");
    std::printf("Added cost: (T70k - T35k) / (n70k - n35k) and (T140k - T70k) / (n140k - n70k), in ns per triangle, "
                "from the frames of one round (median over the rounds); agreement is how far the second differs from "
                "the first.\n\n");
    std::printf("| mode | label |");
    // The headings carry the counts really built, and the loop for the alignment row must add as
    // many columns.
    for (int n = 0; n < SCALING_COUNT; n++) std::printf(" %d tri ms |", scalingTriangles[n]);
    std::printf(" fixed ms | ns/triangle | max stray %% | added 35k-70k ns | added 70k-140k ns | agreement %% | arithmetic %% at 140k |\n");
    std::printf("|---:|---|");
    for (int n = 0; n < SCALING_COUNT; n++) std::printf("---:|");
    std::printf("---:|---:|---:|---:|---:|---:|---:|\n");
    for (int m = 0; m < MODE_COUNT; m++) {
        double x[SCALING_COUNT], y[SCALING_COUNT];
        std::printf("| %d | %s |", displayModes[m].value, modeLabel(displayModes[m].value));
        for (int n = 0; n < SCALING_COUNT; n++) {
            // x and y collect the points for the fit while the row is being printed, so the size
            // columns and the fit use the same medians.
            x[n] = scalingTriangles[n];
            y[n] = scaling[n][m].frameMs.median;
            std::printf(" %.2f |", y[n]);
            writeCsv({"scaling", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, scalingTriangles[n],
                      "frame_median", y[n], "ms"});
            writeCsv({"scaling", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, scalingTriangles[n],
                      "arithmetic_share", scalingShare[n][m], "%"});
        }
        const LineFit fit = fitLine(x, y, SCALING_COUNT);
        const double first = addedFirst[m], second = addedSecond[m];
        // Relative to the first cost: 200 ns and then 210 ns give 5 percent. The sign is dropped,
        // so a cost that falls counts as much as one that rises.
        const double agreement = 100.0 * std::fabs(second - first) / std::fabs(first);
        // The test for a negative mode lets the first mode in even when its agreement is exactly
        // 0, so that a real mode number is recorded.
        if (agreement > worstAgreement || worstAgreementMode < 0) {
            worstAgreement = agreement;
            worstAgreementMode = displayModes[m].value;
        }
        std::printf(" %.2f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |\n", fit.fixed, fit.perItem * 1e6,
                    fit.maxStrayPercent, first, second, agreement, scalingShare[SCALING_COUNT - 1][m]);
        // Rows of kind "fit" carry 0 triangles because they describe the whole series and not one
        // torus.
        writeCsv({"fit", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, 0, "fixed", fit.fixed, "ms"});
        writeCsv({"fit", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, 0, "per_triangle", fit.perItem * 1e6, "ns"});
        writeCsv({"fit", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, 0, "max_stray", fit.maxStrayPercent, "%"});
        writeCsv({"fit", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, 0, "added_35k_70k", first, "ns"});
        writeCsv({"fit", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, 0, "added_70k_140k", second, "ns"});
        writeCsv({"fit", "star torus", displayModes[m].value, SIZES[0].width, SIZES[0].height, 0, "agreement", agreement, "%"});
    }
    std::printf("\n");
}

// --- memory and targets ----------------------------------------------------
void printMemory(double afterLoadMb) {
    // Read before anything is printed here; as a peak it is at least as high as the figure taken
    // after loading.
    const double peak = residentMegabytes();
    std::printf("## Memory\n\n");
    std::printf("| quantity | value |\n|---|---:|\n");
    // The size of the array itself, fixed when the program is built. It is the same whichever
    // models were loaded.
    std::printf("| model store (static, 4 slots at full capacity) | %.1f MB |\n", sizeof models / 1e6 * 1.0);
    std::printf("| peak resident size after loading | %.1f MB |\n", afterLoadMb);
    std::printf("| peak resident size at the end | %.1f MB |\n", peak);
    // This row tells the reader that the counts after it are not measurements in such a build.
    if (!countingAvailable()) std::printf("| heap allocations | not counted: sanitizer build |\n");
    std::printf("| heap allocations by our code while drawing (%ld frames) | %ld |\n", drawnFrames, drawing.ours);
    std::printf("| heap allocations by the GL driver and libraries while drawing | %ld (%.1f per frame) |\n",
                drawing.others, drawnFrames ? (double)drawing.others / drawnFrames : 0.0);
    // Both origins are added here, because the arithmetic alone makes no graphics call that would
    // explain allocations by a library.
    std::printf("| heap allocations in the arithmetic-only runs (%ld frames) | %ld |\n\n", arithmeticFrames,
                arithmetic.ours + arithmetic.others);
    // Rows that belong to no model, mode or size have an empty name, mode -1 and zeros.
    writeCsv({"memory", "", -1, 0, 0, 0, "peak_resident", peak, "MB"});
    writeCsv({"memory", "", -1, 0, 0, 0, "peak_resident_after_load", afterLoadMb, "MB"});
    writeCsv({"memory", "", -1, 0, 0, 0, "allocations_ours_drawing", (double)drawing.ours, "count"});
    writeCsv({"memory", "", -1, 0, 0, 0, "allocations_others_drawing", (double)drawing.others, "count"});
    writeCsv({"memory", "", -1, 0, 0, 0, "allocations_arithmetic", (double)(arithmetic.ours + arithmetic.others), "count"});
    writeCsv({"memory", "", -1, 0, 0, 0, "frames_drawn", (double)drawnFrames, "count"});
}

// Takes the result of a comparison, so each target's limit stands beside the figure it judges.
const char* verdict(int met) { return met ? "met" : "**missed**"; }

void printTargets() {
    std::printf("## Targets\n\n| target | measured | |\n|---|---|---|\n");
    // The targets are set for one model. Without it this row gives the reason for the failed load,
    // and the rows about the senders are left out.
    if (loads[BUNNY].loaded) {
        double worst = 0;
        int worstMode = 0;
        for (int m = 0; m < MODE_COUNT; m++) {
            // The last index is the size, and 0 is 640x480, the size named in the target.
            const double share = arithmeticShare[BUNNY][m][0];
            if (share > worst) worst = share, worstMode = displayModes[m].value;
        }
        std::printf("| our arithmetic <= 15%% of every mode's frame (bunny, 640x480) | at most %.1f%% (mode %d) | %s |\n",
                    worst, worstMode, verdict(worst <= 15.0));
    } else {
        std::printf("| our arithmetic <= 15%% of every mode's frame (bunny, 640x480) | not measured: %s | |\n",
                    loads[BUNNY].why);
    }
    if (loads[BUNNY].loaded) {
        const int mode9 = 7;  // displayModes[7] is mode 9
        // The limit applies to the median of the paired ratios, so 1.4 means that the immediate
        // frame took 1.4 times as long as the arrays frame of its round.
        std::printf("| one bunny picture in mode 9 (640x480) >= 1.4x faster with the vertex arrays | %.2fx | %s |\n",
                    senderRatio[BUNNY][mode9][0], verdict(senderRatio[BUNNY][mode9][0] >= 1.4));
        double worst = 0;
        int worstMode = 0;
        for (int m = 0; m < MODE_COUNT; m++)
            if (fastShare[BUNNY][m][0] > worst) worst = fastShare[BUNNY][m][0], worstMode = displayModes[m].value;
        std::printf("| our arithmetic < 10%% of every mode's frame with the vertex arrays (bunny, 640x480) | at most "
                    "%.1f%% (mode %d) | %s |\n", worst, worstMode, verdict(worst < 10.0));
        worst = 0;
        for (int m = 0; m < MODE_COUNT; m++)
            if (helperFrames[BUNNY][m][0].waitPercent.median > worst)
                worst = helperFrames[BUNNY][m][0].waitPercent.median, worstMode = displayModes[m].value;
        std::printf("| ... with the fins on %d helper threads: what the calling thread waits for them < 10%% | at most "
                    "%.1f%% (mode %d) | %s |\n", BENCH_HELPERS, worst, worstMode, verdict(worst < 10.0));
        std::printf("| one bunny picture in mode 9 (640x480) with the fins on helpers, x faster than immediate mode | "
                    "%.2fx | %s |\n", helperRatio[BUNNY][mode9][0], verdict(helperRatio[BUNNY][mode9][0] >= 1.4));
    }
    std::printf("| the two per-added-triangle costs agree within 20%% (every mode) | at worst %.1f%% (mode %d) | %s |\n",
                worstAgreement, worstAgreementMode, verdict(worstAgreement <= 20.0));
    // Without counting, a total of zero would read as a target met, so the row says that nothing
    // was counted. Only allocations by our own code are judged; those of the driver are reported
    // in printMemory.
    if (countingAvailable())
        std::printf("| no heap allocation by our code while drawing | %ld | %s |\n", drawing.ours + arithmetic.ours,
                    verdict(drawing.ours + arithmetic.ours == 0));
    else
        std::printf("| no heap allocation by our code while drawing | not counted: sanitizer build | |\n");
    // Negative means that no model has been seen yet. It lets the first loaded model in and, if it
    // is still negative after the loop, selects the row saying that nothing was measured.
    double slowest = -1;
    const char* slowestFile = "";
    for (int b = 0; b < BUNDLED_COUNT; b++) {
        if (!loads[b].loaded) continue;
        const double mbps = loads[b].bytes / 1e6 / (loads[b].ms / 1000.0);
        if (slowest < 0 || mbps < slowest) slowest = mbps, slowestFile = BUNDLED[b].file;
    }
    if (slowest >= 0)
        std::printf("| models load at >= 100 MB/s | slowest %.0f MB/s (%s) | %s |\n", slowest, slowestFile,
                    verdict(slowest >= 100.0));
    else
        std::printf("| models load at >= 100 MB/s | not measured: no bundled model found | |\n");
    std::printf("\n");
}

void printHeader(const Options& options, int sizeCount) {
    // Renderer strings need a context; make a small one just for them.
    std::string renderer = "unknown", version = "unknown";
    // A failure here leaves both strings at "unknown" and does not end the run; the measuring
    // functions make their own contexts and decide about that.
    if (createOffscreenContext(16, 16)) {
        // Copied into strings while the context exists, because the text that glGetString points
        // to belongs to GL.
        renderer = (const char*)glGetString(GL_RENDERER);
        version = (const char*)glGetString(GL_VERSION);
        destroyOffscreenContext();
    }
    // Only reported: llvmpipe reads this variable itself, and nothing here sets it.
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("# finlines-bench%s\n\n", options.quick ? " (quick run)" : "");
    std::printf("- renderer: %s, OpenGL %s; llvmpipe threads: %s; %ld cores online\n", renderer.c_str(),
                version.c_str(), threads ? threads : "default (one per core)", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("- %d timed rounds after %d warm-up rounds; a round draws one frame of every case of a table in "
                "turn, each from the viewer's start-up state; the model turns a full circle over the rounds; sizes:",
                options.frames, options.warmup);
    for (int s = 0; s < sizeCount; s++) std::printf(" %dx%d", SIZES[s].width, SIZES[s].height);
    std::printf("\n- frame = display() as the viewer runs it (clear to glFinish, no buffer swap); our arithmetic = "
                "the same passes with every GL call left out\n- models from %s\n\n", options.data.c_str());
}

}  // namespace

// The order is fixed by shared state: the models are loaded before frames are drawn, the torus
// then takes over their slots, and the memory and target tables come last because they draw on the
// totals of both series.
int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    // The file is opened before anything is measured, so a bad path fails at once and not after a
    // long run.
    if (!options.csv.empty() && !openCsv(options.csv.c_str())) usageError("cannot write ", options.csv.c_str());
    // A quick run drops the larger size, which is why no table may depend on index 1 being filled.
    const int sizeCount = options.quick ? 1 : SIZE_COUNT;
    const int repeats = options.quick ? 2 : 5;

    printHeader(options, sizeCount);
    measureLoads(options, repeats);
    // Taken between loading and the first measured frame; later the peak would include the
    // drawing.
    const double afterLoadMb = residentMegabytes();
    printLoads(repeats);
    // The frames that follow can take long. Flushing shows the finished tables even when the
    // output goes to a file or a pipe.
    std::fflush(stdout);

    measureFrames(options, sizeCount);
    printFrames(sizeCount);
    printSenders(sizeCount);
    printFrameAgainstTriangles();
    std::fflush(stdout);

    // From here on the bundled models are gone from the slots the tori use. The printing functions
    // below work on stored results only.
    measureScaling(options);
    printScaling();
    printMemory(afterLoadMb);
    printTargets();
    // Checked at the end so that a CSV that could not be finished gives status 2, although the
    // Markdown tables are already printed.
    if (!closeCsv()) usageError("cannot write ", options.csv.c_str());
    return 0;
}
