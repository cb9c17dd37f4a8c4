// Instances the plug-in cannot run: the host's initialisation fails with an
// SDK error code and the reason goes to the host's trace log, as the LV2
// adapter refuses to instantiate them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "description/CirraneDescription.h"
#include "tests/host/aax/AaxTestSignals.h"
#include "tests/tools/BrokenDataFolders.h"

namespace fs = std::filesystem;

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// The traces that an initialisation at rate of either layout leaves, and its results.
struct Outcome
{
    AAX_Result mono = AAX_SUCCESS;
    AAX_Result stereo = AAX_SUCCESS;
    std::vector<std::string> traces;
};

Outcome InitialiseBoth(float rate, const Registration* registration = nullptr)
{
    if (registration == nullptr)
        SharedRegistration();  // the module started: the host's services are known to it
    ClearHostTraces();
    Outcome outcome;
    outcome.mono = AaxInstance::Initialise(0, rate, registration);
    outcome.stereo = AaxInstance::Initialise(1, rate, registration);
    outcome.traces = HostTraces();
    return outcome;
}

TEST(AaxRefusal, RatesOutside8To384KilohertzFailInitialisationAndSayWhy)
{
    const struct
    {
        float rate;
        const char* shown;  // as the reason writes it; null: accepted
    } cases[] = {
        {1.0f, "1"},
        {100.0f, "100"},
        {1000.0f, "1000"},
        {7999.0f, "7999"},
        {384001.0f, "384001"},
        {768000.0f, "768000"},
        {1e6f, "1000000"},
        {kInf, "inf"},
        {0.0f, "0"},
        {-44100.0f, "-44100"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {8000.0f, nullptr},
        {44100.0f, nullptr},
        {384000.0f, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        const Outcome outcome = InitialiseBoth(c.rate);
        if (c.shown == nullptr)
        {
            EXPECT_EQ(outcome.mono, AAX_SUCCESS);
            EXPECT_EQ(outcome.stereo, AAX_SUCCESS);
            EXPECT_TRUE(outcome.traces.empty());
            continue;
        }
        EXPECT_EQ(outcome.mono, AAX_ERROR_ARGUMENT_OUT_OF_RANGE);
        EXPECT_EQ(outcome.stereo, AAX_ERROR_ARGUMENT_OUT_OF_RANGE);
        const std::string reason =
            std::string(kCirraneEffectName) + ": cannot run at " + c.shown + " Hz; it renders 8000 to 384000 Hz";
        EXPECT_EQ(outcome.traces, std::vector<std::string>(2, reason));
    }
}

// A copy of the built bundle's module in a folder of its own, its data folder
// as the case makes it. A copy, not a link: the module finds its data from its
// own file, links resolved.
class BundleCopy
{
public:
    BundleCopy()
    {
        char pattern[] = "/tmp/cirrane-aax-refusal-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            mRoot = pattern;
        fs::create_directories(Contents() / "x86_64-linux");
        fs::copy_file(AaxModulePath(), Contents() / "x86_64-linux/Cirrane.so");
    }
    ~BundleCopy()
    {
        std::error_code error;
        fs::remove_all(mRoot, error);
    }
    BundleCopy(const BundleCopy&) = delete;
    BundleCopy& operator=(const BundleCopy&) = delete;

    fs::path Contents() const { return mRoot / "Cirrane.aaxplugin/Contents"; }
    fs::path Module() const { return Contents() / "x86_64-linux/Cirrane.so"; }

private:
    fs::path mRoot;
};

TEST(AaxRefusal, AnEmptyMissingIncompleteOrDamagedDataFolderFailsInitialisationAndSaysWhy)
{
    const fs::path shipped = fs::path(CIRRANE_AAX_BUNDLE_DIR) / "Contents/Resources";
    const struct
    {
        const char* name;
        const char* broken;  // a BrokenDataFolders case; null: the folder as named
        const char* says;
    } cases[] = {
        {"no Resources folder", nullptr, "no HRTF data folder was found (a folder holding dummy.txt)"},
        {"an empty Resources folder", nullptr, "no HRTF data folder was found (a folder holding dummy.txt)"},
        {"elevation 20 missing", "elevation 20 missing", "elevation 20 has no measurement"},
        {"one byte flipped under a manifest", "one byte flipped under a manifest",
         "H20e090a.dat does not match its SHA-256"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BundleCopy bundle;
        const fs::path resources = bundle.Contents() / "Resources";
        if (c.broken != nullptr)
            ASSERT_TRUE(MakeBrokenDataFolder(c.broken, shipped.string(), resources.string()));
        else if (std::string(c.name) == "an empty Resources folder")
            fs::create_directory(resources);
        AaxModule module(bundle.Module().string());
        ASSERT_TRUE(module.Loaded()) << module.Error();
        Registration registration;
        ASSERT_EQ(module.Register(registration), 0);
        const Outcome outcome = InitialiseBoth(44100.0f, &registration);
        EXPECT_EQ(outcome.mono, AAX_ERROR_INVALID_INTERNAL_DATA);
        EXPECT_EQ(outcome.stereo, AAX_ERROR_INVALID_INTERNAL_DATA);
        ASSERT_EQ(outcome.traces.size(), 2u);
        for (const std::string& trace : outcome.traces)
        {
            EXPECT_EQ(trace.rfind(std::string(kCirraneEffectName) + ": ", 0), 0u) << trace;
            EXPECT_NE(trace.find(c.says), std::string::npos) << trace;
            EXPECT_EQ(trace.find('\n'), std::string::npos) << trace;
        }
    }
}
}  // namespace
