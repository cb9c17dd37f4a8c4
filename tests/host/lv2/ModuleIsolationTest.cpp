// The shipped module in a host's process with another FFTW user, and unloaded
// and loaded again: the engine's FFTW is its own copy, and the module leaves
// nothing behind when the host closes it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/host/lv2/LilvHost.h"
#include "tests/support/Signals.h"

namespace
{
const std::string kBundle = CIRRANE_LV2_BUNDLE_DIR;
const std::string kModule = kBundle + "/cirrane.so";
const std::string kMono = CIRRANE_LV2_URI_PREFIX "mono";

// Another plug-in's FFTW: the system library, loaded on its own, planning,
// executing and cleaning up as such a plug-in may, whenever it likes.
class OtherFftwUser
{
public:
    OtherFftwUser() : mLib(dlopen("libfftw3.so.3", RTLD_NOW | RTLD_LOCAL))
    {
        if (!mLib)
            return;
        mMalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(mLib, "fftw_malloc"));
        mFree = reinterpret_cast<void (*)(void*)>(dlsym(mLib, "fftw_free"));
        mPlan = reinterpret_cast<void* (*)(int, double*, void*, unsigned)>(dlsym(mLib, "fftw_plan_dft_r2c_1d"));
        mExecute = reinterpret_cast<void (*)(void*)>(dlsym(mLib, "fftw_execute"));
        mDestroy = reinterpret_cast<void (*)(void*)>(dlsym(mLib, "fftw_destroy_plan"));
        mCleanup = reinterpret_cast<void (*)()>(dlsym(mLib, "fftw_cleanup"));
    }
    ~OtherFftwUser()
    {
        if (mLib)
            dlclose(mLib);
    }
    bool Ok() const { return mMalloc && mFree && mPlan && mExecute && mDestroy && mCleanup; }

    // Plans, runs and destroys a transform of the engine's block length, then
    // frees everything FFTW's planner holds.
    void TransformAndCleanUp()
    {
        const int n = 2048;
        auto* in = static_cast<double*>(mMalloc(sizeof(double) * n));
        void* out = mMalloc(16 * (n / 2 + 1));
        for (int i = 0; i < n; ++i)
            in[i] = std::sin(0.01 * i);
        void* plan = mPlan(n, in, out, 1U << 6 /* FFTW_ESTIMATE */);
        mExecute(plan);
        mDestroy(plan);
        mFree(out);
        mFree(in);
        mCleanup();
        ++cleanups;
    }

    int cleanups = 0;

private:
    void* mLib;
    void* (*mMalloc)(size_t) = nullptr;
    void (*mFree)(void*) = nullptr;
    void* (*mPlan)(int, double*, void*, unsigned) = nullptr;
    void (*mExecute)(void*) = nullptr;
    void (*mDestroy)(void*) = nullptr;
    void (*mCleanup)() = nullptr;
};

struct RenderContext
{
    OtherFftwUser* other = nullptr;
};

// A moving source over noise, 256-frame runs; the other FFTW user (when
// given) cleans up before every fourth run.
std::vector<std::vector<float>> RenderMoving(OtherFftwUser* other)
{
    LilvBundle bundle(kBundle);
    HostedPlugin plugin(bundle, kMono, 48000.0);
    EXPECT_TRUE(plugin.Ok());
    if (!plugin.Ok())
        return {};
    RenderContext context{other};
    plugin.Driver().beforeRunContext = &context;
    plugin.Driver().beforeRun = [](Lv2Driver& driver, int64_t frame, void* c) {
        driver.azimuth = static_cast<float>(std::fmod(frame * 360.0 / 48000.0, 360.0) - 180.0);
        auto* ctx = static_cast<RenderContext*>(c);
        if (ctx->other && frame % 1024 == 0)
            ctx->other->TransformAndCleanUp();
    };
    return plugin.Driver().Render({WhiteNoise<float>(48000, 7, 0.5)}, {256}, 4096);
}

bool ModuleLoaded()
{
    void* handle = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
}

TEST(Lv2Module, AnotherFftwUserCleaningUpBetweenRunsChangesNothing)
{
    OtherFftwUser other;
    ASSERT_TRUE(other.Ok()) << "the system's libfftw3.so.3";
    const auto reference = RenderMoving(nullptr);
    const auto shared = RenderMoving(&other);
    EXPECT_GT(other.cleanups, 40);
    ASSERT_EQ(reference.size(), 2u);
    ASSERT_EQ(shared.size(), 2u);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(MaxAbsDiff(shared[ch], reference[ch]), 0.0) << "channel " << ch;
}

TEST(Lv2Module, UnloadsWithTheHostAndReloadsToTheSameOutput)
{
    const auto first = RenderMoving(nullptr);
    EXPECT_FALSE(ModuleLoaded()) << "the host's dlclose unloads the module";
    const auto second = RenderMoving(nullptr);
    EXPECT_FALSE(ModuleLoaded());
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT(PeakAbs(first[ch]), 0.01) << "audible";
        EXPECT_EQ(MaxAbsDiff(second[ch], first[ch]), 0.0) << "channel " << ch;
    }
}
