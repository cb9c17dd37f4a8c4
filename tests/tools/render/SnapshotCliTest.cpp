/*
 * Runs the `cirrane` program twice: once for a picture to hold against the golden image, once with
 * a gain it must refuse.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/editor/ImageCompare.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

// The editor a user gets from `cirrane snapshot` is the one in the golden image.
TEST(SnapshotCli, DrawsTheEditorAsTheGoldenImageShowsIt)
{
    TempFolder folder;
    const std::string out = (fs::path(folder.Path()) / "editor.png").string();
    const ProgramRun run = RunProgram(
        CIRRANE_TOOL, {"snapshot", out, "--azimuth", "90", "--elevation", "-30", "--width", "20", "--gain", "3.5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ImageDifference diff = CompareImages(CIRRANE_SOURCE_DIR "/tests/editor/golden/editor.png", out);
    ASSERT_TRUE(diff.loaded && diff.sameSize);
    // Strictly under a five-hundredth may differ: with a total of 100000, 199 passes and 200
    // fails.
    EXPECT_LT(diff.differing, diff.total / 500) << "worst " << diff.worst;

    // `out` is still there from the first run, so the refusal is judged by exit code and message
    // alone.
    const ProgramRun bad = RunProgram(CIRRANE_TOOL, {"snapshot", out, "--gain", "40"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--gain"), std::string::npos);
}
