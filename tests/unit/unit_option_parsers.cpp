// The option parsers check a value without writing the viewer's state or
// palette: the Python module parses a call while another thread draws with
// them, so even a write put back at once changes that picture. The pages of
// `viewer` and `palette` are made read-only while each parser runs, and a
// write to them traps; after it, both are compared byte for byte with what
// they held before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/viewer_state.h"
#include "picture/picture_options.h"
#include "tests/support/scratch_folder.h"
#ifdef FINLINES_BATCH
#include "tools/batch/jobs.h"
#endif

namespace {

// --- the trap -------------------------------------------------------------------

struct Watched {
    const char* name;
    const char* start;
    size_t size;
    char* pages;  // the pages it lies on
    size_t pagesSize;
};
Watched watched[] = {{"viewer", (const char*)&viewer, sizeof viewer, nullptr, 0},
                     {"palette", (const char*)&palette, sizeof palette, nullptr, 0}};

// What the handler notes, kept off the watched pages (the test's own
// globals may share them): on the heap.
struct Note {
    volatile sig_atomic_t wrote = 0;  // 1 + the index in `watched`, 3 beside them, 0 none
    volatile uintptr_t at = 0;
};
Note* const note = new Note;
struct sigaction before;

void protect(int access) {
    for (const Watched& w : watched) mprotect(w.pages, w.pagesSize, access);
}

// A write to a watched page: noted, the pages made writable again so that
// the parser goes on (the test fails on the note). Any other fault is a
// crash of its own and gets the default action.
void onFault(int, siginfo_t* info, void*) {
    const char* at = (const char*)info->si_addr;
    int which = 0;
    for (int i = 0; i < 2; i++) {
        const Watched& w = watched[i];
        if (at >= w.start && at < w.start + w.size) which = 1 + i;
        if (!which && at >= w.pages && at < w.pages + w.pagesSize) which = 3;
    }
    if (!which) {
        signal(SIGSEGV, SIG_DFL);
        return;
    }
    if (!note->wrote) {
        note->wrote = which;
        note->at = (uintptr_t)at;
    }
    protect(PROT_READ | PROT_WRITE);
}

// What `parse` wrote of viewer and palette, "" for nothing.
std::string writesOf(const std::function<void()>& parse) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    for (Watched& w : watched) {
        w.pages = (char*)((uintptr_t)w.start & ~(uintptr_t)(page - 1));
        w.pagesSize = (size_t)(w.start + w.size - w.pages + page - 1) / page * page;
    }
    struct sigaction trap;
    std::memset(&trap, 0, sizeof trap);
    trap.sa_sigaction = onFault;
    trap.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &trap, &before);
    // Once before, for what a first call does (a static made, a symbol
    // bound); the handler's own calls are bound at start (-z now).
    parse();
    // Not-yet-default values, so that a parser that starts them afresh shows.
    viewer.lineWidth = 3.25f;
    viewer.rotX = 12.0f;
    viewer.currentModel = 2;
    palette.silhouette[0] = 0.5f;
    palette.object[2] = 0.25f;
    const ViewerState viewerBefore = viewer;
    const Palette paletteBefore = palette;
    note->wrote = 0;
    protect(PROT_READ);
    parse();
    protect(PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &before, nullptr);
    std::string what;
    if (note->wrote == 3) what = "a write beside viewer and palette, on their page";
    if (note->wrote == 1 || note->wrote == 2) {
        const Watched& w = watched[note->wrote - 1];
        what = std::string("a write to ") + w.name + " at byte " + std::to_string(note->at - (uintptr_t)w.start);
    }
    if (std::memcmp(&viewer, &viewerBefore, sizeof viewer) != 0) what += " viewer changed";
    if (std::memcmp(&palette, &paletteBefore, sizeof palette) != 0) what += " palette changed";
    resetViewerState();
    palette = Palette{};
    return what;
}

// --- the picture options ------------------------------------------------------------

struct OptionCase {
    const char* option;
    const char* text;  // nullptr for a flag
    bool good;
};

// Every row of the table, with values it takes and values it refuses.
const OptionCase OPTION_CASES[] = {
    {"--set", "lineWidth=5", true},          {"--set", "rotX=-12.5", true},
    {"--set", "currentModel=3", true},       {"--set", "displayMode=7", true},
    {"--set", "intersectOffset=-99", true},  {"--set", "sharpThreshold=0.3", true},
    {"--set", "lineWidth=wide", false},      {"--set", "currentModel=4", false},
    {"--set", "rotY=1e39", false},           {"--set", "bogus=1", false},
    {"--set", "lineWidth", false},           {"--set", "=1", false},
    {"--color", "silhouette=red", true},     {"--color", "object=#00ff00", true},
    {"--color", "wire=black", true},         {"--color", "background=#FFFFFF", true},
    {"--color", "nothing=red", false},       {"--color", "ridge=purple", false},
    {"--color", "ridge=#12345", false},      {"--color", "ridge", false},
    {"--size", "200x150", true},             {"--size", "0x0", true},
    {"--size", "200", false},                {"--size", "-1x5", false},
    {"--supersample", "3", true},            {"--supersample", "9", false},
    {"--line-art", nullptr, true},           {"--transparent", nullptr, true},
    {"--svg", "out.svg", true},              {"--svg", "", true},
};

TEST(OptionParsers, LeaveTheViewerStateAndPaletteUntouched) {
    for (const OptionCase& c : OPTION_CASES) {
        SCOPED_TRACE(::testing::Message() << c.option << " " << (c.text ? c.text : "(flag)"));
        const PictureOption* option = findPictureOption(c.option);
        ASSERT_NE(option, nullptr);
        PictureOptions options;
        std::string error;
        bool ok = false;
        EXPECT_EQ(writesOf([&] { ok = option->parse(c.text, &options, &error); }), "");
        EXPECT_EQ(ok, c.good) << error;
        EXPECT_EQ(error.empty(), c.good) << error;
    }
}

// The checked values still reach the picture: the palette the options ask
// for has them, and it is made without the global palette.
TEST(OptionParsers, ThePicturesPaletteIsMadeAside) {
    PictureOptions options;
    std::string error;
    ASSERT_TRUE(findPictureOption("--line-art")->parse(nullptr, &options, &error));
    ASSERT_TRUE(findPictureOption("--color")->parse("silhouette=red", &options, &error)) << error;
    Palette made;
    EXPECT_EQ(writesOf([&] { made = picturePalette(options); }), "");
    EXPECT_EQ(made.silhouette[0], 1.0f);
    EXPECT_EQ(made.silhouette[1], 0.0f);
    EXPECT_EQ(made.object[2], 1.0f);  // line art: white
    EXPECT_EQ(made.ridge[0], 0.0f);   // line art: black
    EXPECT_EQ(made.ridge[3], kindTag(4));
    applyPictureOptions(options);
    EXPECT_EQ(std::memcmp(&palette, &made, sizeof made), 0);
    palette = Palette{};
}

#ifdef FINLINES_BATCH
// The batch's view columns are checked the same way.
TEST(OptionParsers, TheBatchsViewColumnsLeaveTheViewerStateUntouched) {
    ScratchFolder folder;
    const std::string jobs = writeBytes(folder.file("jobs.csv"),
                                        "mesh,output,rotX,rotY,panX,panY,panZ\n"
                                        "a.obj,a.png,-60,30.5,5,-3,-100\n"
                                        "b.obj,b.png,wide,0,0,0,0\n"
                                        "c.obj,c.png,0,1e39,0,0,0\n"
                                        "d.obj,d.png,0,0,0,0,1.5x\n");
    JobDefaults defaults;
    JobList list;
    std::string error;
    int ok = 0;
    EXPECT_EQ(writesOf([&] {
        list = JobList();
        ok = readJobsFile(jobs.c_str(), defaults, &list, &error);
    }),
              "");
    ASSERT_EQ(ok, 1) << error;
    ASSERT_EQ(list.jobs.size(), 4u);
    EXPECT_EQ(list.jobs[0].error, "");
    EXPECT_NE(list.jobs[1].error.find("rotX"), std::string::npos) << list.jobs[1].error;
    EXPECT_NE(list.jobs[2].error.find("rotY"), std::string::npos) << list.jobs[2].error;
    EXPECT_NE(list.jobs[3].error.find("panZ"), std::string::npos) << list.jobs[3].error;
    // The good row's view is kept for the picture, in its columns' order.
    std::vector<std::string> view;
    for (const Assignment& a : list.jobs[0].picture->settings) view.push_back(a.name + "=" + a.value);
    EXPECT_EQ(view, (std::vector<std::string>{"rotX=-60", "rotY=30.5", "panX=5", "panY=-3", "panZ=-100"}));
}
#endif

}  // namespace
