#include "engine/render/FractionalDelay1.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/SincTable1.h"

// The loops have a clone for AVX2/FMA processors, chosen when the program
// loads, as the convolver's kernels do (not under ThreadSanitizer, whose
// runtime is not up when the loader picks one).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define CIRRANE_DELAY_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define CIRRANE_DELAY_CLONES
#endif

namespace
{
constexpr int kTaps = SincTable1::kTaps;
constexpr int kHalf = kTaps / 2;
constexpr int kLanes = 8;  // independent sums: one running sum would wait on each addition
static_assert(kTaps % kLanes == 0);
static_assert(FractionalDelay1::kMinDelay == kHalf - 1);

// Inlined into each clone of its callers, so that it is built for that processor too.
inline __attribute__((always_inline)) double Dot(const double* __restrict taps, const double* __restrict x)
{
    double lane[kLanes] = {};
    for (int j = 0; j < kTaps; j += kLanes)
        for (int k = 0; k < kLanes; ++k)
            lane[k] += taps[j + k] * x[j + k];
    double sum = 0.0;
    for (int k = 0; k < kLanes; ++k)
        sum += lane[k];
    return sum;
}

// Output sample i reads the line from x + i on.
CIRRANE_DELAY_CLONES
void SteadyLoop(const double* __restrict x, const double* __restrict taps, double* __restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = Dot(taps, x + i);
}

// Sample i at delay from + step i: the rows on either side of its fraction
// applied to the samples, the two results interpolated (the same as
// interpolating the taps, and faster: no taps to build per sample).
CIRRANE_DELAY_CLONES
void MovingLoop(const double* __restrict line, const double* __restrict rows, double* __restrict out, int n, int end,
                double from, double step)
{
    for (int i = 0; i < n; ++i)
    {
        const double delay = from + step * i;
        const double whole = std::floor(delay);
        const double position = (delay - whole) * SincTable1::kPhases;
        const int phase = std::min(static_cast<int>(position), SincTable1::kPhases - 1);
        const double between = position - phase;
        const double* a = rows + static_cast<size_t>(phase) * kTaps;
        const double* x = line + (end + i - static_cast<int>(whole) - kHalf);
        const double sumA = Dot(a, x);
        const double sumB = Dot(a + kTaps, x);
        out[i] = sumA + between * (sumB - sumA);
    }
}
}

void FractionalDelay1::Prepare(double maxDelay, int maxFrames)
{
    mTable = &SincTable1::Shared();
    mMaxDelay = std::max(maxDelay, kMinDelay);
    mMaxFrames = std::max(maxFrames, 1);
    // The oldest sample read lies kHalf before the longest whole delay.
    mHistory = static_cast<int>(std::ceil(mMaxDelay)) + kHalf + 1;
    mLine.Resize(mHistory + mMaxFrames, false);
    mTaps.Resize(kTaps, false);
    Clear();
}

void FractionalDelay1::Clear()
{
    ClearSamples(mLine);
}

double FractionalDelay1::Clamp(double delay) const
{
    return std::clamp(delay, kMinDelay, mMaxDelay);
}

bool FractionalDelay1::Ready() const
{
    return mTable && mLine.Size() == mHistory + mMaxFrames && mTaps.Size() == kTaps;
}

void FractionalDelay1::Process(const double* in, double* out, int n, double fromDelay, double toDelay)
{
    n = std::min(n, mMaxFrames);
    if (n <= 0 || !Ready())
        return;
    Stage(in, n);
    fromDelay = Clamp(fromDelay);
    toDelay = Clamp(toDelay);
    if (fromDelay == toDelay)
        ReadSteady(0, n, fromDelay, out);
    else
        MovingLoop(mLine.Data(), mTable->Row(0), out, n, mHistory, fromDelay, (toDelay - fromDelay) / n);
    Advance(n);
}

void FractionalDelay1::Stage(const double* in, int n)
{
    n = std::min(n, mMaxFrames);
    if (n <= 0 || !Ready())
        return;
    double* staged = mLine.Data() + mHistory;
    if (in)
        std::memcpy(staged, in, sizeof(double) * static_cast<size_t>(n));
    else
        ClearSamples(staged, n);
}

void FractionalDelay1::Read(int first, int n, double delay, double* out)
{
    if (first < 0 || n <= 0 || first + n > mMaxFrames || !Ready())
        return;
    ReadSteady(first, n, Clamp(delay), out);
}

void FractionalDelay1::Advance(int n)
{
    n = std::min(n, mMaxFrames);
    if (n <= 0 || !Ready())
        return;
    double* line = mLine.Data();
    std::memmove(line, line + n, sizeof(double) * static_cast<size_t>(mHistory));
}

void FractionalDelay1::ReadSteady(int first, int n, double delay, double* out)
{
    const double* line = mLine.Data() + mHistory + first;
    const double whole = std::floor(delay);
    const double position = (delay - whole) * SincTable1::kPhases;
    const int phase = std::min(static_cast<int>(position), SincTable1::kPhases - 1);
    const double between = position - phase;
    if (phase == 0 && between == 0.0)
    {
        // A whole delay: a copy, as the unit tap would give.
        std::memcpy(out, line - static_cast<int>(whole), sizeof(double) * static_cast<size_t>(n));
        return;
    }
    const double* a = mTable->Row(phase);
    const double* b = mTable->Row(phase + 1);
    double* taps = mTaps.Data();
    for (int j = 0; j < kTaps; ++j)
        taps[j] = a[j] + between * (b[j] - a[j]);
    SteadyLoop(line - static_cast<int>(whole) - kHalf, taps, out, n);
}
