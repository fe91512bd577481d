// The recording format: which lines are events, a recording cut short, the
// bound on its length, the files it is read from and written over, the
// Escape that ends a replay, and every write checked.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/event_log.h"
#include "tests/support/scratch_folder.h"

namespace {

struct Read {
    bool ok;
    std::vector<LoggedEvent> events;
    std::string error, warning;
};

Read readText(const std::string& name, const std::string& text, long maxLines = MAX_RECORDING_LINES) {
    const std::string path = writeBytes(programFolder().file(name), text);
    Read r;
    r.ok = readEventLog(path, &r.events, &r.error, &r.warning, maxLines);
    return r;
}

TEST(EventLines, EachFormWithItsNumbersAndNothingElse) {
    const struct {
        const char* line;
        bool accepted;
        LoggedKind kind;
        int a, b, c, d;
    } cases[] = {
        {"reshape 640 480", true, LOGGED_RESHAPE, 640, 480, 0, 0},
        {"menu 8", true, LOGGED_MENU, 8, 0, 0, 0},
        {"menu -1", true, LOGGED_MENU, -1, 0, 0, 0},
        {"key 97 10 20", true, LOGGED_KEY, 97, 10, 20, 0},
        {"key 0 0 0", true, LOGGED_KEY, 0, 0, 0, 0},
        {"key 255 0 0", true, LOGGED_KEY, 255, 0, 0, 0},  // the last character code
        {"mouse 0 1 -5 7", true, LOGGED_MOUSE, 0, 1, -5, 7},
        {"motion 2147483647 -2147483648", true, LOGGED_MOTION, 2147483647, -2147483647 - 1, 0, 0},
        {"display", true, LOGGED_DISPLAY, 0, 0, 0, 0},
        {"special 2 10 20", true, LOGGED_SPECIAL, 2, 10, 20, 0},  // F2
        {"special 256 0 0", false, LOGGED_SPECIAL, 0, 0, 0, 0},
        {"special 2 0", false, LOGGED_SPECIAL, 0, 0, 0, 0},
        {"menu\t8\r", true, LOGGED_MENU, 8, 0, 0, 0},  // tabs, a CRLF line end
        {"key 256 0 0", false, LOGGED_KEY, 0, 0, 0, 0},
        {"key -1 0 0", false, LOGGED_KEY, 0, 0, 0, 0},
        {"menu 8 9", false, LOGGED_MENU, 0, 0, 0, 0},  // one number too many
        {"display 1", false, LOGGED_DISPLAY, 0, 0, 0, 0},
        {"mouse 0 1 2 3 4", false, LOGGED_MOUSE, 0, 0, 0, 0},
        {"menu", false, LOGGED_MENU, 0, 0, 0, 0},
        {"motion 1", false, LOGGED_MOTION, 0, 0, 0, 0},
        {"menu 2147483648", false, LOGGED_MENU, 0, 0, 0, 0},
        {"menu 8x", false, LOGGED_MENU, 0, 0, 0, 0},
        {"Menu 8", false, LOGGED_MENU, 0, 0, 0, 0},
        {"", false, LOGGED_MENU, 0, 0, 0, 0},
        {"v 1 2 3", false, LOGGED_MENU, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Read r = readText("line.txt", std::string("display\n") + c.line + "\n");
        EXPECT_EQ(r.ok, c.accepted) << "'" << c.line << "': " << r.error;
        if (!c.accepted) {
            EXPECT_EQ(r.error, programFolder().file("line.txt") + ":2: not an event of the recording format");
            continue;
        }
        ASSERT_EQ(r.events.size(), 2u) << c.line;
        const LoggedEvent& e = r.events[1];
        EXPECT_EQ(e.kind, c.kind) << c.line;
        EXPECT_EQ(std::vector<int>({e.a, e.b, e.c, e.d}), std::vector<int>({c.a, c.b, c.c, c.d})) << c.line;
        EXPECT_EQ(r.warning, "") << c.line;
    }
}

TEST(EventLines, ALineLongerThanAnyEventIsRefused) {
    const Read r = readText("long-line.txt", "display\nmenu " + std::string(300, '1') + "\ndisplay\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(":2: not an event"), std::string::npos) << r.error;
}

// A recording cut where it stopped (a full disk, a size limit, a kill):
// every complete line counts, the torn one does not, and the warning says
// where.
TEST(CutShort, TheCompleteLinesAreUsedAndTheTornOneNamed) {
    const struct {
        const char* text;
        size_t events;
        const char* warning;  // the part after the path, "" for none
    } cases[] = {
        {"display\nmenu 7\ndisplay\nmot", 3, ":4: the recording is cut short in this line"},
        {"display\nmotion 12 3", 1, ":2: the recording is cut short"},  // looks whole, is not: 34 was cut
        {"display\ndisplay", 1, ":2: the recording is cut short"},
        {"disp", 0, ":1: the recording is cut short"},
        {"display\nmenu 7\n", 2, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const Read r = readText("cut.txt", c.text);
        EXPECT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.events.size(), c.events) << c.text;
        if (*c.warning)
            EXPECT_EQ(r.warning.find(programFolder().file("cut.txt") + c.warning), 0u) << r.warning;
        else
            EXPECT_EQ(r.warning, "") << c.text;
    }
}

TEST(Length, AtMostTheBoundOfLinesIsRead) {
    const Read at = readText("bound.txt", "display\ndisplay\ndisplay\n", 3);
    EXPECT_TRUE(at.ok) << at.error;
    EXPECT_EQ(at.events.size(), 3u);
    const Read over = readText("bound.txt", "display\ndisplay\ndisplay\ndisplay\n", 3);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.error, programFolder().file("bound.txt") + ": more than 3 lines, more than a recording may hold");
    // A torn line after the bound is no event: it is only warned about.
    const Read torn = readText("bound.txt", "display\ndisplay\ndisplay\ndisp", 3);
    EXPECT_TRUE(torn.ok) << torn.error;
    EXPECT_EQ(MAX_RECORDING_LINES, 10000000);
}

// Only a regular file is read: a pipe or a device may never end, and a FIFO
// would be waited on.
TEST(Sources, OnlyRegularFilesAreRead) {
    const ScratchFolder scratch;
    const std::string fifo = scratch.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"/dev/null", "not a regular file"},
        {scratch.path(), "not a regular file"},
        {scratch.file("missing.txt"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<LoggedEvent> events;
        std::string error;
        EXPECT_FALSE(readEventLog(c.path, &events, &error)) << c.path;
        EXPECT_EQ(error.find(c.path + ": " + c.reason), 0u) << error;
        EXPECT_TRUE(events.empty());
    }
}

std::vector<LoggedEvent> prepared(const std::string& text) {
    Read r = readText("prepare.txt", text);
    EXPECT_TRUE(r.ok) << r.error;
    prepareReplay(&r.events);
    return r.events;
}

TEST(Prepare, AnEscapeEndsTheEventsAndEveryLaterDisplayMayBeSkipped) {
    // Two sessions joined: the first one's Escape ended the viewer.
    const std::vector<LoggedEvent> joined = prepared("display\nmenu 7\ndisplay\nkey 27 5 5\nmenu 8\ndisplay\n");
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[2].kind, LOGGED_DISPLAY);
    EXPECT_FALSE(joined[0].repeatsFrame);  // the first frame is always drawn
    EXPECT_TRUE(joined[2].repeatsFrame);
    EXPECT_TRUE(prepared("key 27 0 0\ndisplay\n").empty());
    // Another key with the code of Escape in another place is not one.
    const std::vector<LoggedEvent> other = prepared("menu 27\ndisplay\nkey 26 0 0\ndisplay\n");
    EXPECT_EQ(other.size(), 4u);
}

// --- the first lines: what the session showed ----------------------------

Read readShown(const std::string& text, RecordedModels* shown) {
    const std::string path = writeBytes(programFolder().file("shown.txt"), text);
    Read r;
    r.ok = readEventLog(path, &r.events, &r.error, &r.warning, MAX_RECORDING_LINES, shown);
    return r;
}

const char* const A_MESH = "mesh scan.obj\nmesh-file /data/scan.obj\nmesh-options --up z --front -x\n";

TEST(FirstLines, WhatTheSessionShowedIsTakenFromTheLinesBeforeItsEvents) {
    const struct {
        std::string text;
        RecordedModels::Shown shown;
        const char* given;
        const char* path;
        const char* up;
        const char* front;
        bool keepWinding;
        size_t events;
    } cases[] = {
        {"reshape 640 480\ndisplay\n", RecordedModels::UNSAID, "", "", "", "", false, 2},  // an older recording
        {"models bundled\ndisplay\n", RecordedModels::BUNDLED, "", "", "", "", false, 1},
        {"models bundled\r\ndisplay\r\n", RecordedModels::BUNDLED, "", "", "", "", false, 1},
        {std::string(A_MESH) + "display\n", RecordedModels::MESH, "scan.obj", "/data/scan.obj", "z", "-x", false, 1},
        {"mesh ../a b.ply\nmesh-file /x/../a b.ply\nmesh-options --up -y --front z --keep-winding\ndisplay\n",
         RecordedModels::MESH, "../a b.ply", "/x/../a b.ply", "-y", "z", true, 1},
        // Every byte of a name: a backslash, a line end, a tab, and bytes
        // that are no ASCII, as they come.
        {"mesh a\\\\b\\x0ac\\x09d\xc3\xa9.obj\nmesh-file /a\\\\b\\x0Ac\\x09d\xc3\xa9.obj\n"
         "mesh-options --up y --front x\ndisplay\n",
         RecordedModels::MESH, "a\\b\nc\td\xc3\xa9.obj", "/a\\b\nc\td\xc3\xa9.obj", "y", "x", false, 1},
        // A session with no event, then another: the account its events follow.
        {std::string("models bundled\n") + A_MESH + "display\n", RecordedModels::MESH, "scan.obj", "/data/scan.obj",
         "z", "-x", false, 1},
        // A session joined after the events of the first: the first's
        // account; the events end where the second begins.
        {std::string("models bundled\ndisplay\nmenu 7\n") + A_MESH + "menu 8\ndisplay\n", RecordedModels::BUNDLED, "",
         "", "", "", false, 2},
        // Cut in its first lines (the recording stopped there): nothing said.
        {"mesh scan.obj\nmesh-file /data/scan.obj\n", RecordedModels::UNSAID, "", "", "", "", false, 0},
    };
    for (const auto& c : cases) {
        RecordedModels shown;
        Read r = readShown(c.text, &shown);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_EQ(r.warning, "") << c.text;
        EXPECT_EQ(shown.shown, c.shown) << c.text;
        EXPECT_EQ(shown.given, c.given) << c.text;
        EXPECT_EQ(shown.path, c.path) << c.text;
        EXPECT_EQ(shown.options.up, c.up) << c.text;
        EXPECT_EQ(shown.options.front, c.front) << c.text;
        EXPECT_EQ(shown.options.keepWinding, c.keepWinding) << c.text;
        prepareReplay(&r.events);
        EXPECT_EQ(r.events.size(), c.events) << c.text;
    }
}

TEST(FirstLines, ALineThatDoesNotHoldTogetherRefusesTheRecording) {
    const struct {
        std::string text;
        const char* error;  // after "FILE:"
    } cases[] = {
        {"mesh scan.obj\ndisplay\n", "2: the lines of a mesh come as mesh, mesh-file, mesh-options"},
        {"mesh-file /data/scan.obj\n", "1: the lines of a mesh come as"},
        {"mesh scan.obj\nmesh-options --up z --front -x\n", "2: the lines of a mesh come as"},
        {"mesh scan.obj\nmesh scan.obj\n", "2: the lines of a mesh come as"},
        {"models all\n", "1: the models line says 'models bundled'"},
        {"models\n", "1: the models line says"},
        {"mesh\n", "1: not a file name"},
        {"mesh a\\qb\n", "1: not a file name"},   // no such escape
        {"mesh a\\x0\n", "1: not a file name"},   // half of one
        {"mesh a\\x00b\n", "1: not a file name"}, // a NUL
        {"mesh a\tb\n", "1: not a file name"},    // a control character as it is
        {"mesh a.obj\nmesh-file a.obj\n", "2: mesh-file names the mesh from the root"},
        {"mesh a.obj\nmesh-file /a.obj\nmesh-options --up z --front z\n",
         "3: --up and --front must be different axes at right angles"},
        {"mesh a.obj\nmesh-file /a.obj\nmesh-options --up q --front x\n", "3: an axis is x, y, z, -x, -y or -z, not q"},
        {"mesh a.obj\nmesh-file /a.obj\nmesh-options --front x --up z\n", "3: mesh-options are --up AXIS --front AXIS"},
        {"mesh a.obj\nmesh-file /a.obj\nmesh-options --up z\n", "3: mesh-options are"},
        {"mesh a.obj\nmesh-file /a.obj\nmesh-options --up z --front x --keep-winding x\n", "3: mesh-options are"},
        {"mesh a.obj\nmesh-file /a.obj\nmesh-options --up z --front x --allow-outside-references\n",
         "3: mesh-options are"},  // a recording grants no reading beyond a mesh's folder
    };
    for (const auto& c : cases) {
        RecordedModels shown;
        const Read r = readShown(c.text, &shown);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error.find(programFolder().file("shown.txt") + ":" + c.error), 0u) << c.text << ": " << r.error;
    }
}

// A name taken from a recording is printed as the recording holds it: no
// byte of it ends a line or reaches a terminal as an escape (a forged
// "wrote" line, a window title), and the reading gives the name back.
TEST(FirstLines, ANamePrintedIsTheNameAsRecordedWithNoControlByte) {
    const struct {
        std::string name, printed;
    } cases[] = {
        {"/nonexistent\x1b]0;PWNED\x07\nfinlines-shot: wrote figure.png",
         "/nonexistent\\x1b]0;PWNED\\x07\\x0afinlines-shot: wrote figure.png"},
        {"/a\\b\tc\rd\x7f\x01.obj", "/a\\\\b\\x09c\\x0dd\\x7f\\x01.obj"},
        {"/d\xc3\xa9j\xc3\xa0 vu/scan 1.ply", "/d\xc3\xa9j\xc3\xa0 vu/scan 1.ply"},  // UTF-8 and blanks as they are
    };
    for (const auto& c : cases) {
        const std::string printed = printableName(c.name);
        EXPECT_EQ(printed, c.printed);
        for (unsigned char byte : printed) EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << printed;
        const ScratchFolder scratch;
        const std::string recording = scratch.file("named.txt");
        writeBytes(recording, "mesh x.obj\nmesh-file " + printed + "\nmesh-options --up z --front x\ndisplay\n");
        RecordedModels shown;
        std::string error;
        ASSERT_TRUE(readEventLog(recording, nullptr, &error, nullptr, MAX_RECORDING_LINES, &shown)) << error;
        EXPECT_EQ(shown.path, c.name);
    }
}

#ifdef FINLINES_IMPORT
// finlines --up z --front x MESH --record FILE, to its first frame.
void recordOneFrameOf(const std::string& folder, const std::string& mesh, const std::string& recording) {
    if (chdir(folder.c_str()) != 0) std::_Exit(4);
    const char* argv[] = {"finlines", "--up", "z", "--front", "x", nullptr};
    for (int i = 1; i < 5; i++) modelOption(5, (char**)argv, &i);
    openModelArgument(mesh.c_str());
    if (!startRecording(recording.c_str())) std::_Exit(3);
    recordedDisplay();
    std::exit(0);
}

// The recording of a session on a mesh whose name holds every kind of
// byte names it so that the reading gives the name back.
TEST(FirstLines, AMeshOfAnyNameIsNamedAsGivenAndFromTheRoot) {
    const ScratchFolder scratch;
    const std::string name = "a \\b\nc\td\x7f\xc3\xa9 .obj";
    const std::string recording = scratch.file("session.txt");
    writeBytes(scratch.file(name), "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n");
    EXPECT_EXIT(recordOneFrameOf(scratch.path(), name, recording), testing::ExitedWithCode(0), "");
    RecordedModels shown;
    std::vector<LoggedEvent> events;
    std::string error;
    ASSERT_TRUE(readEventLog(recording, &events, &error, nullptr, MAX_RECORDING_LINES, &shown)) << error;
    EXPECT_EQ(shown.shown, RecordedModels::MESH);
    EXPECT_EQ(shown.given, name);
    EXPECT_EQ(shown.path, scratch.file(name));
    EXPECT_EQ(shown.options.up, "z");
    EXPECT_EQ(shown.options.front, "x");
    EXPECT_FALSE(shown.options.keepWinding);
    EXPECT_EQ(splitLines(readBytes(recording)).size(), 4u) << readBytes(recording);
}
#endif

// --- recording ----------------------------------------------------------

TEST(RecordTarget, OnlyANewOrEmptyFileOrARecordingIsWrittenOver) {
    const ScratchFolder scratch;
    const struct {
        const char* name;
        const char* text;  // nullptr: no such file
        bool allowed;
    } cases[] = {
        {"new.txt", nullptr, true},
        {"empty.txt", "", true},
        {"session.txt", "reshape 640 480\ndisplay\nkey 27 1 1\n", true},
        {"cut.txt", "reshape 640 480\ndisplay\nmot", true},  // a recording stopped by a full disk
        {"mesh.txt", "mesh a.obj\nmesh-file /t/a.obj\nmesh-options --up y --front x\ndisplay\n", true},
        {"started.txt", "models bundled\n", true},  // stopped before its first event
        {"scan.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", false},
        {"face.dat", "3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2\n", false},
        {"notes.txt", "display\nremember to buy milk\n", false},
        {"torn.txt", "display", false},  // no complete line: not a recording of anything
    };
    for (const auto& c : cases) {
        const std::string path = scratch.file(c.name);
        if (c.text) writeBytes(path, c.text);
        std::string why;
        EXPECT_EQ(mayRecordTo(path.c_str(), &why), c.allowed) << c.name << ": " << why;
        if (!c.allowed) {
            EXPECT_EQ(why.find("will not record over " + path + ": it is not a recording ("), 0u) << why;
        }
        if (c.text) {
            EXPECT_EQ(readBytes(path), c.text) << c.name << " was changed";
        }
        EXPECT_EQ(fileExists(path), c.text != nullptr) << c.name;
    }
    std::string why;
    EXPECT_TRUE(mayRecordTo("/dev/null", &why)) << why;
}

// A session under a file-size limit of 200 bytes that the eleventh event
// crosses (after the first line, "models bundled"). (The limit holds for the death test's capture of standard error
// too: room for the message.)
void recordUnderSizeLimit(const std::string& path) {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = 200;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || !startRecording(path.c_str())) std::_Exit(3);
    for (int i = 0; i < 10; i++) recordedMouse(0, 0, 100, 100);  // 18 bytes each, 15 + 180
    recordedMenu(7);                                             // 7 more
    recordedMenu(8);
    std::exit(0);
}

// Each case in a child, since startRecording is for one recording a process.
TEST(RecordWrites, EveryEventALineAndEveryWriteChecked) {
    const ScratchFolder scratch;
    const std::string path = scratch.file("session.txt");
    writeBytes(path, "menu 1\ndisplay\n");  // an earlier recording, written over
    EXPECT_EXIT(
        {
            std::string why;
            if (!mayRecordTo(path.c_str(), &why) || !startRecording(path.c_str())) std::_Exit(3);
            recordedMenu(7);
            recordedMouse(0, 0, 10, 20);
            recordedKeyboard('l', 3, 4);
            recordedKeyboard(255, 0, 0);
            std::exit(recordingStopped() ? 4 : 0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(readBytes(path), "models bundled\nmenu 7\nmouse 0 0 10 20\nkey 108 3 4\nkey 255 0 0\n");

    // A full device: one line, the viewer goes on, and ends with status 1.
    EXPECT_EXIT(
        {
            if (!startRecording("/dev/full")) std::_Exit(3);
            recordedMenu(7);
            recordedMenu(8);
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        "^finlines: recording to /dev/full stopped: No space left on device \\(the events before it are kept\\)\n$");

    // A file-size limit inside the third line: no SIGXFSZ, and the file
    // holds the complete lines before it.
    const std::string limited = scratch.file("limited.txt");
    EXPECT_EXIT(recordUnderSizeLimit(limited), testing::ExitedWithCode(1), "^finlines: recording to .*limited.txt stopped: File too large");
    std::string kept = "models bundled\n";
    for (int i = 0; i < 10; i++) kept += "mouse 0 0 100 100\n";
    EXPECT_EQ(readBytes(limited), kept);
}

}  // namespace
