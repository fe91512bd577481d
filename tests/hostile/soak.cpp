// soak.cpp - finlines-soak: the viewer's start-up and handlers in an
// offscreen context, driven for many frames by a fixed pseudo-random
// sequence of menu choices, keys, drags and resizes that cycles through
// every display mode with every model.
//
// It fails (exit 1) when a frame leaves a GL error, when the viewer prints
// its GL error message or an echo that is not a finite number, or when the
// resident size grows after the first hundred frames (its floor, see
// below) by more than a small allowance. It prints a digest of the final picture and of every 50th
// frame, which must be the same for the same sequence in every run.
#include <GL/gl.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/messages.h"
#include "app/viewer.h"
#include "core/viewer_state.h"
#include "tests/hostile/hostile_support.h"
#include "picture/offscreen.h"
#include "picture/png_image.h"

// AddressSanitizer keeps freed blocks in a quarantine of its own, so the
// resident size grows by design there; LeakSanitizer checks leaks instead.
#if defined(__SANITIZE_ADDRESS__)
#define RESIDENT_SIZE_CHECKED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RESIDENT_SIZE_CHECKED 0
#endif
#endif
#ifndef RESIDENT_SIZE_CHECKED
#define RESIDENT_SIZE_CHECKED 1
#endif

namespace {

const char* USAGE =
    "usage: finlines-soak [--frames N] [--seed S] [--data DIR] [--max-growth-kib K]\n"
    "                     [--trace-every T] [--passes P] [-o FINAL.png]\n"
    "       finlines-soak --write-models DIR\n"
    "Draws N frames (default 300) of a fixed pseudo-random sequence (seed S,\n"
    "default 1) through the viewer's handlers. Without --data it makes four\n"
    "stand-in models in a temporary folder. Fails when a frame leaves a GL\n"
    "error, the viewer reports one, an echo is not finite, or the lowest\n"
    "resident size of the last third of the run exceeds that of the first\n"
    "third after frame 100 by more than K KiB (default 4096).\n"
    "--passes runs the sequence P times, each from the start-up state with\n"
    "the models reloaded; then the lowest probe of the last third of the\n"
    "last pass is compared with that of the first pass.\n"
    "--trace-every prints the resident size and the heap in use every T\n"
    "frames (default: ten points of the run). --write-models writes the\n"
    "stand-in models to DIR and exits.\n";

const int MODE_VALUES[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12};
const int MODE_COUNT = sizeof MODE_VALUES / sizeof MODE_VALUES[0];
const int MODEL_MENU[] = {15, 16, 17, 18};
// Every key of the table but Escape, a few that do nothing, and p rarely.
const char KEYS[] = "lLsStTuUoOzZ,.cmlLsStTuUoOzZ,.cmCMPx 1p";
const int SIZES[][2] = {{640, 480}, {320, 240}, {1, 1}, {0, 0}, {800, 600}, {200, 500}, {640, 0}};
constexpr int CONTEXT_WIDTH = 800, CONTEXT_HEIGHT = 600;
constexpr int SAMPLE_EVERY = 50;

// The sequence's own generator (the viewer's is for the perturbation).
struct Sequence {
    unsigned state;
    unsigned next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return (int)(next() % (unsigned)n); }
    int between(int low, int high) { return low + below(high - low + 1); }
};

// The resident size once malloc has handed its free pages back: the
// driver's threads allocate tens of megabytes for some frames and free
// them again, and the allocator would otherwise keep that peak resident
// at whatever moment the threads happened to reach it.
long residentKiB() {
    malloc_trim(0);
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes that malloc has handed out and not had back (small blocks and
// mmapped ones): a leak grows this, a cache that settles does not.
long heapInUseKiB() {
    const struct mallinfo2 info = mallinfo2();
    return (long)((info.uordblks + info.hblkhd) / 1024);
}

struct Digest {
    unsigned long long h = 1469598103934665603ull;  // FNV-1a
    void add(const unsigned char* p, size_t n) {
        for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(int v) { add((const unsigned char*)&v, sizeof v); }
};

RgbImage currentPicture() {
    RgbImage image;
    image.width = viewer.windowWidth > 0 ? viewer.windowWidth : 1;
    image.height = viewer.windowHeight > 0 ? viewer.windowHeight : 1;
    if (image.width > CONTEXT_WIDTH) image.width = CONTEXT_WIDTH;
    if (image.height > CONTEXT_HEIGHT) image.height = CONTEXT_HEIGHT;
    image.pixels = readPixelsTopDown(image.width, image.height);
    return image;
}

void noSwap() {}

// The random events before one frame. Pan drags lean back towards the
// middle so that the model stays in view over long runs.
void randomEvents(Sequence* seq) {
    const int count = seq->below(4);
    for (int e = 0; e < count; e++) {
        const int kind = seq->below(100);
        if (kind < 45) {
            keyboard((unsigned char)KEYS[seq->below((int)sizeof KEYS - 1)], 0, 0);
        } else if (kind < 55) {
            menu(seq->between(-1, 20));
        } else if (kind < 97) {
            const int button = kind < 80 ? 0 : 1;
            const int x0 = seq->between(0, 639), y0 = seq->between(0, 479);
            int dx = seq->between(-60, 60), dy = seq->between(-60, 60);
            if (button == 1 && std::fabs(viewer.panX) > 80) dx = viewer.panX > 0 ? -std::abs(dx) : std::abs(dx);
            if (button == 1 && std::fabs(viewer.panY) > 80) dy = viewer.panY > 0 ? std::abs(dy) : -std::abs(dy);
            mouse(button, 0, x0, y0);
            motion(x0 + dx, y0 + dy);
            if (seq->below(2)) motion(x0 + dx / 2, y0 + dy / 2);
            mouse(button, 1, x0 + dx, y0 + dy);
        } else {
            const int* size = SIZES[seq->below((int)(sizeof SIZES / sizeof SIZES[0]))];
            reshape(size[0], size[1]);
        }
    }
    // The , and . keys walk panZ; keep the model between the near and the
    // far plane most of the time.
    if (viewer.panZ > 200) viewer.panZ -= 100;
    if (viewer.panZ < -800) viewer.panZ += 100;
}

// The same frame every time: the start-up view (mode 9, the jeep, default
// settings, 640 x 480) of the store as the run has left it, measured right
// after it is drawn, so that the samples compare like with like. The run's
// own state is put back; the GL state that this frame leaves is part of the
// sequence.
long probeResidentKiB(long* heap) {
    const ViewerState saved = viewer;
    resetViewerState();
    reshape(640, 480);
    display();
    while (glGetError() != GL_NO_ERROR) {
    }
    *heap = heapInUseKiB();
    const long resident = residentKiB();
    viewer = saved;
    reshape(saved.windowWidth, saved.windowHeight);
    return resident;
}

struct Findings {
    int glErrors = 0, firstErrorFrame = -1;
    int glMessages = 0, badEchoes = 0, echoes = 0;
};

void scanConsole(const std::string& path, Findings* f) {
    const std::string text = readBytes(path);
    const char* const echoes[] = {"lineWidth ", "scaleT ", "sharpThreshold ", "offset units ", "offset factor ",
                                  "z_near ", "Charcoal Mode "};
    for (const std::string& line : splitLines(text)) {
        if (line + "\n" == MSG_GL_ERROR) f->glMessages++;
        for (const char* echo : echoes) {
            if (line.rfind(echo, 0) != 0) continue;
            f->echoes++;
            char* end = nullptr;
            const double v = std::strtod(line.c_str() + std::strlen(echo), &end);
            if (!end || *end != '\0' || !std::isfinite(v)) {
                if (f->badEchoes++ < 5) std::fprintf(stderr, "soak: echo is not a finite number: %s\n", line.c_str());
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300, traceEvery = 0, passes = 1;
    unsigned seed = 1;
    long maxGrowth = 4096;
    std::string data, output, writeModels;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--frames" && hasValue) {
            frames = std::atoi(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            seed = (unsigned)std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--data" && hasValue) {
            data = argv[++i];
        } else if (arg == "--max-growth-kib" && hasValue) {
            maxGrowth = std::atol(argv[++i]);
        } else if (arg == "--passes" && hasValue) {
            passes = std::atoi(argv[++i]);
        } else if (arg == "--trace-every" && hasValue) {
            traceEvery = std::atoi(argv[++i]);
        } else if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (arg == "--write-models" && hasValue) {
            writeModels = argv[++i];
        } else {
            std::fprintf(stderr, "%s", USAGE);
            return arg == "--help" ? 0 : 2;
        }
    }
    if (!writeModels.empty()) {
        std::error_code error;
        std::filesystem::create_directories(writeModels, error);
        if (error || access(writeModels.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "soak: cannot write to %s\n", writeModels.c_str());
            return 2;
        }
        writeStandInModels(writeModels);
        return 0;
    }
    if (frames < 1) frames = 1;
    if (passes < 1) passes = 1;

    ScratchFolder scratch;
    if (data.empty()) {
        writeStandInModels(scratch.path());
        data = scratch.path();
    }
    if (!output.empty() && output[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) output = std::string(cwd) + "/" + output;
    }
    if (chdir(data.c_str()) != 0) {
        std::fprintf(stderr, "soak: cannot enter %s\n", data.c_str());
        return 2;
    }

    // The viewer's console goes to a file that is read afterwards.
    const std::string console = scratch.file("console.txt");
    std::fflush(stdout);
    const int savedOut = dup(1);
    const int consoleFd = open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (savedOut < 0 || consoleFd < 0 || dup2(consoleFd, 1) < 0) {
        std::perror("soak: console");
        return 2;
    }
    close(consoleFd);

    if (!createOffscreenContext(CONTEXT_WIDTH, CONTEXT_HEIGHT)) return 1;
    host.swapBuffers = noSwap;
    reportDriver();
    initialiseScene();
    reshape(640, 480);
    while (glGetError() != GL_NO_ERROR) {
    }

    Findings found;
    Digest digest;
    Sequence seq{seed};
    // The driver's working memory follows what a frame draws (tens of
    // megabytes for a big model in a big window), so the check samples the
    // same probe frame every 10 frames after frame 100. A leak lifts the
    // floor: the lowest resident size of the probes of the last third of
    // the run may not exceed that of the first third by more than the
    // allowance.
    const int total = frames * passes;
    const int baselineFrame = total >= 200 ? 100 : total / 4;
    const int middleFrame = baselineFrame + (total - baselineFrame) / 3;
    const int lateFrame = baselineFrame + 2 * (total - baselineFrame) / 3;
    // Over several passes of the same sequence, the driver's largest
    // working set is reached in the first and kept; a leak instead goes on
    // growing. So the lowest probe of the last pass's last third is
    // compared with that of the first pass's last third.
    std::vector<long> passFloor(passes, LONG_MAX), passLateFloor(passes, LONG_MAX);
    long earlyFloor = LONG_MAX, lateFloor = LONG_MAX, peak = 0;
    long earlyHeap = LONG_MAX, lateHeap = LONG_MAX;
    // The resident size at ten points of the run, for the record.
    if (traceEvery < 1) traceEvery = total >= 10 ? total / 10 : 1;
    std::string trace;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < total; i++) {
        const int k = i % frames, pass = i / frames;
        if (k == 0 && pass > 0) {
            // The same sequence again from the start-up state, on the
            // models as the files hold them.
            resetViewerState();
            loadModels();
            reshape(640, 480);
            seq = Sequence{seed};
        }
        if (k % MODE_COUNT == 0) menu(MODEL_MENU[(k / MODE_COUNT) % 4]);
        menu(MODE_VALUES[k % MODE_COUNT]);
        randomEvents(&seq);
        display();
        for (GLenum error; (error = glGetError()) != GL_NO_ERROR;) {
            if (found.glErrors++ == 0) found.firstErrorFrame = i;
            if (found.glErrors <= 5) std::fprintf(stderr, "soak: frame %d: GL error 0x%x\n", i, error);
        }
        if (i % SAMPLE_EVERY == SAMPLE_EVERY - 1) {
            const RgbImage picture = currentPicture();
            digest.add(picture.width);
            digest.add(picture.height);
            digest.add(picture.pixels.data(), picture.pixels.size());
        }
        if ((i + 1) % traceEvery == 0)
            trace += " " + std::to_string(residentKiB()) + "/" + std::to_string(heapInUseKiB());
        if (i + 1 >= baselineFrame && (i + 1 - baselineFrame) % 10 == 0) {
            long heap = 0;
            const long now = probeResidentKiB(&heap);
            if (i + 1 < middleFrame && now < earlyFloor) earlyFloor = now;
            if (i + 1 >= lateFrame && now < lateFloor) lateFloor = now;
            if (i + 1 < middleFrame && heap < earlyHeap) earlyHeap = heap;
            if (i + 1 >= lateFrame && heap < lateHeap) lateHeap = heap;
            if (now > peak) peak = now;
            if (now < passFloor[pass]) passFloor[pass] = now;
            if (k >= frames * 2 / 3 && now < passLateFloor[pass]) passLateFloor[pass] = now;
        }
    }
    // The sequence ends on the usual window with the start-up mode, so that
    // the final picture shows something to compare.
    reshape(640, 480);
    menu(9);
    display();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const RgbImage final = currentPicture();
    digest.add(final.pixels.data(), final.pixels.size());
    int drawn = 0;
    for (size_t p = 0; p + 2 < final.pixels.size(); p += 3)
        drawn += final.pixels[p] != 255 || final.pixels[p + 1] != 255 || final.pixels[p + 2] != 255;
    const long end = residentKiB();
    if (peak < end) peak = end;
    const long endHeap = heapInUseKiB();
    // A run too short for probes in both thirds compares the end with itself.
    if (lateFloor == LONG_MAX) lateFloor = end;
    if (earlyFloor == LONG_MAX) earlyFloor = lateFloor;
    if (lateHeap == LONG_MAX) lateHeap = endHeap;
    if (earlyHeap == LONG_MAX) earlyHeap = lateHeap;

    std::fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    scanConsole(console, &found);
    if (!output.empty()) {
        std::string error;
        if (!writePng(output, final, &error)) std::fprintf(stderr, "soak: cannot write %s\n", error.c_str());
    }
    destroyOffscreenContext();

    const long growth = passes > 1 ? passLateFloor[passes - 1] - passLateFloor[0] : lateFloor - earlyFloor;
    std::printf("soak: %d frames (%d pass%s), seed %u, models from %s, %.1f s (%.1f frames/s)\n", total, passes,
                passes > 1 ? "es" : "", seed, data == scratch.path() ? "stand-ins" : data.c_str(), seconds,
                total / seconds);
    std::printf("soak: probe frames: lowest resident size in frames %d-%d: %ld KiB, in frames %d-%d: %ld KiB; "
                "highest %ld KiB; at the end %ld KiB\n",
                baselineFrame, middleFrame, earlyFloor, lateFrame, total, lateFloor, peak, end);
    if (passes > 1) {
        std::printf("soak: probe frames: lowest resident size of each pass (KiB):");
        for (long floor : passFloor) std::printf(" %ld", floor);
        std::printf("; of the last third of each pass:");
        for (long floor : passLateFloor) std::printf(" %ld", floor);
        std::printf("\n");
    }
    std::printf("soak: probe frames: lowest heap in use in the same frames: %ld KiB, then %ld KiB\n", earlyHeap,
                lateHeap);
    std::printf("soak: resident size / heap in use every %d frames (KiB):%s\n", traceEvery, trace.c_str());
    std::printf("soak: GL errors: %d, GL error messages: %d, echoes: %d, not finite: %d\n", found.glErrors,
                found.glMessages, found.echoes, found.badEchoes);
    std::printf("soak: digest %016llx (final picture %dx%d, %d pixels drawn)\n", digest.h, final.width,
                final.height, drawn);
    int failed = 0;
    if (found.glErrors) failed = std::printf("soak: FAIL: GL errors, the first after frame %d\n", found.firstErrorFrame);
    if (found.glMessages) failed = std::printf("soak: FAIL: the viewer reported GL errors\n");
    if (found.badEchoes) failed = std::printf("soak: FAIL: echoes that are not finite numbers\n");
    if (!RESIDENT_SIZE_CHECKED)
        std::printf("soak: resident size not checked: AddressSanitizer's quarantine holds freed memory\n");
    else if (growth > maxGrowth)
        failed = std::printf("soak: FAIL: the lowest resident size grew by %ld KiB (allowed %ld)%s\n", growth,
                             maxGrowth, passes > 1 ? " from the first pass's last third to the last pass's" : "");
    std::printf("soak: %s\n", failed ? "failed" : "passed");
    return failed ? 1 : 0;
}
