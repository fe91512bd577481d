// hostile_outputs.cpp - what mesh2dat may replace with its output: only
// regular files (through a symbolic link, the file it names), keeping their
// mode and owner; never a device, a FIFO or a folder; and no temporary file
// left behind when writing fails or a signal ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/hostile/hostile_support.h"

namespace {

// A 40 x 40 grid of quads: an output of some 60 KB.
std::string gridObj() {
    // The vertices are numbered row by row, 41 to a row, which gives 41 * 41 = 1681 of them and 40
    // * 40 = 1600 faces.
    std::string s;
    for (int i = 0; i <= 40; i++)
        for (int j = 0; j <= 40; j++) s += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\n";
    for (int i = 0; i < 40; i++)
        for (int j = 0; j < 40; j++) {
            // OBJ counts vertices from 1, hence the + 1. For i = 1, j = 2 this is 44, and the face
            // is 44 85 86 45: the corners in order around the quad, so that its edges don't cross.
            const int a = i * 41 + j + 1;
            s += "f " + std::to_string(a) + " " + std::to_string(a + 41) + " " + std::to_string(a + 42) + " " +
                 std::to_string(a + 1) + "\n";
        }
    return s;
}

ProcessResult convert(const std::string& input, const std::string& output) {
    // The time limit matters for the FIFO case: opening a FIFO for writing blocks until a reader
    // comes, so a converter that tried it would hang the test.
    RunOptions options;
    options.timeoutSeconds = 20;
    return runProcess({CONVERTER, input, "-o", output}, options);
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that can't be opened gives an empty list, not an error.
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorted, two listings can be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// A failed ASSERT here returns from this helper only, and the calling test goes on. The message is
// compared whole, so extra output on stderr fails too.
void expectOutputRefused(const ProcessResult& r, const std::string& output, const std::string& reason) {
    ASSERT_FALSE(r.timedOut) << describe(r);
    ASSERT_EQ(r.signal, 0) << describe(r);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err, "mesh2dat: " + output + ": " + reason + "\n") << describe(r);
}

TEST(ConverterOutputs, DevicesFifosAndFoldersAreNeverReplaced) {
    NEED_CONVERTER();
    ScratchFolder folder;
    const std::string input = folder.file("grid.obj");
    writeBytes(input, gridObj());
    const std::string fifo = folder.file("pipe.dat"), dir = folder.file("folder.dat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    // Each path goes with the file type bits it must still have after the run.
    std::vector<std::pair<std::string, mode_t>> targets = {{fifo, S_IFIFO}, {dir, S_IFDIR}};
    // A device node of our own (the same device as /dev/null), where we may make one.
    const std::string device = folder.file("null.dat");
    // mknod can fail even for root, for example in a container; the device is then left out and
    // the other targets are still tested.
    if (geteuid() == 0 && mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back({device, S_IFCHR});
    for (const auto& [target, kind] : targets) {
        SCOPED_TRACE(target);
        const ProcessResult r = convert(input, target);
        expectOutputRefused(r, target,
                            kind == S_IFDIR ? "is a folder: name the model file to write"
                                            : "is not a regular file (a device, a FIFO or a socket): mesh2dat "
                                              "writes only regular files");
        struct stat info;
        // lstat, so that a symbolic link put in the target's place would show as a link.
        ASSERT_EQ(lstat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, kind) << "replaced";
    }
    // The targets plus grid.obj: 3 entries, or 4 with the device.
    EXPECT_EQ(folderEntries(folder.path()).size(), targets.size() + 1) << "a temporary file was left";
}

TEST(ConverterOutputs, ASymbolicLinkKeepsPointingAtTheFileItNames) {
    NEED_CONVERTER();
    ScratchFolder folder;
    const std::string input = folder.file("grid.obj"), real = folder.file("real.dat"), link = folder.file("link.dat");
    writeBytes(input, gridObj());
    writeBytes(real, "previous\n");
    // The relative name is resolved from the link's own folder, wherever the test runs.
    ASSERT_EQ(symlink("real.dat", link.c_str()), 0);
    const ProcessResult r = convert(input, link);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
    // 1681 is the grid's vertex count; with the line end included, a longer number can't match.
    EXPECT_EQ(readBytes(real).substr(0, 5), "1681\n") << "the file it names was not written";

    // A link to nothing is refused, and stays.
    const std::string dangling = folder.file("dangling.dat");
    // The folder "nowhere" is missing as well, so the file can't be created through the link
    // either.
    ASSERT_EQ(symlink("nowhere/missing.dat", dangling.c_str()), 0);
    const ProcessResult d = convert(input, dangling);
    expectOutputRefused(d, dangling, "is a symbolic link to nothing that can be written (No such file or directory)");
    ASSERT_EQ(lstat(dangling.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(ConverterOutputs, AReplacedFileKeepsItsModeAndOwner) {
    NEED_CONVERTER();
    ScratchFolder folder;
    const std::string input = folder.file("grid.obj"), output = folder.file("out.dat");
    writeBytes(input, gridObj());
    writeBytes(output, "previous\n");
    // Set explicitly, because the mode of a newly created file depends on the umask.
    ASSERT_EQ(chmod(output.c_str(), 0640), 0);
    // Giving a file to another user takes root; without it only the mode is checked.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(output.c_str(), 4321, 4322), 0);
    }
    const ProcessResult r = convert(input, output);
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    struct stat info;
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    // The mask takes in the set-user-ID, set-group-ID and sticky bits, so none of these may
    // appear.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(info.st_uid, 4321u);
        EXPECT_EQ(info.st_gid, 4322u);
    }
}

// mesh2dat under a file-size limit of 4 KB: with SIGXFSZ ignored the write
// fails as on a full disk; with its default action the signal ends it in
// the middle of writing.
ProcessResult convertWithFileLimit(const std::string& input, const std::string& output, bool ignoreSignal) {
    RunOptions options;
    // Far below the size of the grid's output, so the limit is hit partway through.
    options.fileSizeLimit = 4096;
    options.ignoreFileSizeSignal = ignoreSignal;
    return runProcess({CONVERTER, input, "-o", output}, options);
}

TEST(ConverterOutputs, AFullDiskOrASignalLeavesThePreviousFileAndNoTemporaryOne) {
    NEED_CONVERTER();
    ScratchFolder folder;
    const std::string input = folder.file("grid.obj"), output = folder.file("out.dat");
    writeBytes(input, gridObj());
    writeBytes(output, "previous\n");
    // Taken before both runs, so each is held against the same two names, grid.obj and out.dat.
    const std::vector<std::string> before = folderEntries(folder.path());

    const ProcessResult full = convertWithFileLimit(input, output, true);
    expectOutputRefused(full, output, "cannot write: File too large");
    EXPECT_EQ(readBytes(output), "previous\n");
    EXPECT_EQ(folderEntries(folder.path()), before) << "a temporary file was left";

    // expectOutputRefused doesn't fit here, as it demands an exit without a signal. The parent
    // must see SIGXFSZ as the cause of death, and the temporary file must be gone all the same.
    const ProcessResult killed = convertWithFileLimit(input, output, false);
    EXPECT_EQ(killed.signal, SIGXFSZ) << describe(killed);
    EXPECT_EQ(readBytes(output), "previous\n");
    EXPECT_EQ(folderEntries(folder.path()), before) << "a temporary file was left";
}

}  // namespace
