// The bundle as cmake --install lays it out under a prefix, loaded from there:
// the module finds its data folder from its own location.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/aax/AaxTestSignals.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Signals.h"

namespace
{
TEST(AaxInstall, TheInstalledBundleLoadsAndFindsItsData)
{
    char pattern[] = "/tmp/cirrane-aax-install-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path prefix = pattern;
    const ProgramRun run = RunProgram(
        CIRRANE_CMAKE_COMMAND, {"--install", CIRRANE_BUILD_DIR, "--component", "aax", "--prefix", prefix.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::filesystem::path bundle = prefix / "lib/aax/Cirrane.aaxplugin/Contents";
    EXPECT_TRUE(std::filesystem::exists(bundle / "Resources/dummy.txt"));
    {
        AaxModule module((bundle / "x86_64-linux/Cirrane.so").string());
        ASSERT_TRUE(module.Loaded()) << module.Error();
        Registration registration;
        ASSERT_EQ(module.Register(registration), 0);
        AaxInstance instance(0, 44100.0f, &registration);
        ASSERT_EQ(instance.Update("1", 0.75), AAX_SUCCESS);  // Azimuth 90
        const auto out = instance.RenderSignal({Impulse<float>(8192, 3000)}, Fixed(1024));
        // The HRTF set was found: the click on the right is louder in the right ear.
        EXPECT_GT(PeakAbs(out[1]), 2.0 * PeakAbs(out[0]));
    }
    std::error_code error;
    std::filesystem::remove_all(prefix, error);
}
}  // namespace
