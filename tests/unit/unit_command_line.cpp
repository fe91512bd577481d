// The viewer's command line: its own options taken out, GLUT's left for
// glutInit in their order, "--" ending the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

// One parse's outcome. The words in `left` are copies, but the pointers in `line` still lead into
// the caller's strings.
struct Parsed {
    int status;
    std::vector<std::string> left;  // what glutInit gets
    ViewerCommandLine line;
};

// The parsed line points into `words`: keep them while it is read.
Parsed parse(std::vector<std::string>& words) {
    std::vector<char*> argv;
    // The parser takes writable char pointers, as main gets them, so each points into its string's
    // own buffer; resizing a word later could leave `line` dangling.
    for (std::string& w : words) argv.push_back(&w[0]);
    // Ends the array as main's argv ends; argc does not count it.
    argv.push_back(nullptr);
    int argc = (int)words.size();
    Parsed p;
    p.status = parseViewerCommandLine(&argc, argv.data(), &p.line);
    // By now argc is the reduced count: "finlines --record r.txt -iconic" goes in as 4 and comes
    // back as 2.
    for (int i = 0; i < argc; i++) p.left.push_back(argv[i]);
    // The null has to move down with the count, since argv[argc] is null for a real main too.
    EXPECT_EQ(argv[argc], nullptr);
    return p;
}

// Makes a null comparable and printable, and has EXPECT_EQ compare characters rather than
// addresses.
std::string text(const char* s) { return s ? s : "(none)"; }

// A GLUT option keeps its value even when that looks like one of the viewer's own: in the last
// case "--data" belongs to -display, so no data folder is set.
TEST(ViewerCommandLine, OwnOptionsTakenGlutOptionsLeftInOrder) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> left;
        const char *record, *data, *mesh;
        bool fast = false;
    } cases[] = {
        {{"finlines"}, {"finlines"}, nullptr, nullptr, nullptr},
        {{"finlines", "-iconic", "--fast", "m.obj"}, {"finlines", "-iconic"}, nullptr, nullptr, "m.obj", true},
        {{"finlines", "-display", ":5", "--data", "/tmp", "-geometry", "10x10+0+0", "m.obj", "-sync"},
         {"finlines", "-display", ":5", "-geometry", "10x10+0+0", "-sync"}, nullptr, "/tmp", "m.obj"},
        {{"finlines", "--record", "r.txt", "-iconic"}, {"finlines", "-iconic"}, "r.txt", nullptr, nullptr},
        {{"finlines", "--", "-odd.obj"}, {"finlines"}, nullptr, nullptr, "-odd.obj"},
        {{"finlines", "-"}, {"finlines"}, nullptr, nullptr, "-"},
        {{"finlines", "-display", "--data"}, {"finlines", "-display", "--data"}, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = c.words;
        const Parsed p = parse(words);
        const std::string label = ::testing::PrintToString(c.words);
        // -1 means the viewer goes on to start; 0 and 2 are exit statuses.
        EXPECT_EQ(p.status, -1) << label;
        EXPECT_EQ(p.left, c.left) << label;
        EXPECT_EQ(text(p.line.record), text(c.record)) << label;
        EXPECT_EQ(text(p.line.dataDir), text(c.data)) << label;
        EXPECT_EQ(text(p.line.mesh), text(c.mesh)) << label;
        EXPECT_EQ(p.line.fast, c.fast) << label;
    }
}

TEST(ViewerCommandLine, FaultsAreStatus2AndHelpAndVersionStatus0) {
    const struct {
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {{"finlines", "--bogus"}, 2},          {{"finlines", "-bogus"}, 2},
        {{"finlines", "--record"}, 2},         {{"finlines", "--record", "--data", "/tmp"}, 2},
        {{"finlines", "-geometry"}, 2},        {{"finlines", "a.obj", "b.obj"}, 2},
        {{"finlines", "--data", "/nowhere/at/all"}, 2},
        {{"finlines", "--help"}, 0},           {{"finlines", "--version"}, 0},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::vector<std::string> words = c.words;
        const Parsed p = parse(words);
        // Both captures end before the first check, so a failure's message reaches the real
        // output.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string label = ::testing::PrintToString(c.words);
        EXPECT_EQ(p.status, c.status) << label;
        if (c.status == 2) {
            EXPECT_EQ(out, "") << label;
            EXPECT_EQ(err.rfind("finlines: ", 0), 0u) << label << ": " << err;
            // The first line end is the last character, so the message is exactly one line. Empty
            // text would pass here, as npos equals 0 - 1, but fails the prefix check above.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << label << ": " << err;
        } else {
            EXPECT_EQ(err, "") << label;
            EXPECT_NE(out, "") << label;
        }
    }
}

}  // namespace
