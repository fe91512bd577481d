// A MESH that cannot be opened: openModelArgument hands the reason back to
// the program's main (which prints it and ends), the process goes on, and a
// good mesh opened after it is shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/viewer.h"
#include "mesh/model_store.h"
#include "tests/support/scratch_folder.h"

namespace {

#ifdef FINLINES_IMPORT
const char* const TETRAHEDRON = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";

TEST(OpenMesh, ARefusalIsHandedBackNotEnded) {
    const ScratchFolder scratch;
    writeBytes(scratch.file("good.obj"), TETRAHEDRON);
    writeBytes(scratch.file("points.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    writeBytes(scratch.file("cut.dat"), "3\n0 0 0\n1 0 0\n");
    const struct {
        const char* file;
        const char* up;
        const char* front;
        bool usage;
        const char* why;  // its start
    } cases[] = {
        {"missing.obj", "", "", false, "cannot be read: No such file or directory"},
        {"points.obj", "", "", false, "holds only points (a point cloud), no faces to draw"},
        {"cut.dat", "", "", false, "the file ends after 2 of 3 vertices"},
        {"good.obj", "y", "-y", true, "--up and --front must be different axes at right angles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        useMeshOptions({c.up, c.front, false});
        MeshRefusal refusal;
        testing::internal::CaptureStdout();
        const bool opened = openModelArgument(scratch.file(c.file).c_str(), &refusal);
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // main says it, once
        EXPECT_FALSE(opened);
        EXPECT_EQ(refusal.usage, c.usage);
        EXPECT_EQ(refusal.why.compare(0, std::strlen(c.why), c.why), 0) << refusal.why;
        EXPECT_FALSE(modelArgumentOpened());
    }
    // What main prints and the status it ends with.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = reportMeshRefusal("m.obj", {false, "holds no faces"});
    const int usage = reportMeshRefusal("m.obj", {true, "a fault"});
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "m.obj: holds no faces\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(program_invocation_short_name) + ": a fault\n");
    EXPECT_EQ(status, -1);
    EXPECT_EQ(usage, 2);

    useMeshOptions({"", "", false});
    EXPECT_TRUE(openModelArgument(scratch.file("good.obj").c_str()));
    EXPECT_TRUE(modelArgumentOpened());
    EXPECT_EQ(models[MESH_SLOT].triangleCount, 4);
}
#endif

}  // namespace
