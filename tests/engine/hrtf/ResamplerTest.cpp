/*
 * Compares the low-pass filter, the linear resampling kit and the buffer functions built on them
 * with a plain reference written out here. ReferenceResample follows the same route in separate
 * whole-signal steps: low-pass first when the rate goes down, interpolate, low-pass last when it
 * goes up, then fill the undelivered end with zeros. The remaining tests cover what a comparison
 * at ordinary rates would not show: steady gain, subnormal input, rates of zero or below, lengths
 * too large to hold, and two buffers resampled together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/hrtf/LinearResampler1.h"
#include "engine/hrtf/LowpassBiquad1.h"
#include "engine/hrtf/ResampleBuffer.h"
#include "engine/hrtf/Resampler2.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/support/Signals.h"

namespace
{
constexpr double kPi = 3.141592653589793;

// The cookbook low-pass written out with unnormalised coefficients over a
// whole signal, subnormal results flushed.
std::vector<double> ReferenceLowpass(const std::vector<double>& x, double cutoff)
{
    // Widened from float, so the reference uses the same value the filter is given as 0.707f.
    const double q = static_cast<double>(0.707f);
    // The cut-off is a fraction of half the sample rate: 0.5 gives pi / 2, a quarter of the sample
    // rate.
    const double w0 = kPi * cutoff;
    const double alpha = std::sin(w0) / (2 * q);
    const double b0 = (1 - std::cos(w0)) / 2, b1 = 1 - std::cos(w0), b2 = b0;
    const double a0 = 1 + alpha, a1 = -2 * std::cos(w0), a2 = 1 - alpha;
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double x1 = n >= 1 ? x[n - 1] : 0, x2 = n >= 2 ? x[n - 2] : 0;
        const double y1 = n >= 1 ? y[n - 1] : 0, y2 = n >= 2 ? y[n - 2] : 0;
        y[n] = (b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        // Flushed inside the loop because y[n] feeds the next two results; flushing afterwards
        // would leave subnormals in the recursion.
        if (std::fpclassify(y[n]) == FP_SUBNORMAL)
            y[n] = 0;
    }
    return y;
}

// Linear interpolation at positions accumulated by r, the low-pass before it
// going down and after it going up, the undelivered end left 0.
std::vector<double> ReferenceResample(std::vector<double> x, double from, double to, int* delivered)
{
    // Truncates: 1024 samples from 44100 to 48000 Hz give 1114.56, so 1114.
    const int count = static_cast<int>(x.size() * (to / from));
    const double r = from / to;
    const double factor = static_cast<double>(0.693f);
    // Going down, frequencies above the new half rate must be removed before interpolation, or
    // they fold into the result. The cut-off is relative to the input rate: r = 2 gives 0.3465 of
    // 22050 Hz, which is 0.693 of the new 11025 Hz.
    if (r > 1)
        x = ReferenceLowpass(x, factor / r);
    std::vector<double> out;
    double p = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<size_t>(p);
        // Interpolation needs a right-hand neighbour, so output ends once the position reaches the
        // last input sample. At 88200 Hz r is 0.5 and position 1023 is reached at i = 2046, hence
        // 2046 samples out of 2048.
        if (k + 1 >= x.size())
            break;
        const double f = p - static_cast<double>(k);
        out.push_back(x[k] * (1 - f) + x[k + 1] * f);
        p += r;
    }
    *delivered = static_cast<int>(out.size());
    // Filters before the zeros are appended; in the other order the filter would ring on into the
    // end that must stay 0.
    if (r < 1)
        out = ReferenceLowpass(out, factor * r);
    out.resize(static_cast<size_t>(count), 0.0);
    return out;
}

// Measures gain as the peak output for a cosine of amplitude 1, ignoring the first half of the run
// so that the filter's start-up does not count. A cosine also works at both ends of the range: it
// is constant 1 at frequency 0 and alternates between 1 and -1 at 0.5, where a sine would be 0.
double SteadyGain(LowpassBiquad1& filter, double cyclesPerSample)
{
    // Clears what the previous measurement left in the filter; the design is kept, so one Design
    // call serves several measurements.
    filter.Reset();
    double peak = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const double y = filter.Process(std::cos(2 * kPi * cyclesPerSample * n));
        if (n >= 10000)
            peak = std::max(peak, std::fabs(y));
    }
    return peak;
}
}

TEST(LowpassBiquad, CookbookResponse)
{
    LowpassBiquad1 filter;
    // As a fraction of half the sample rate; SteadyGain takes cycles per sample, so the same
    // frequency is cutoff / 2 there.
    const double cutoff = 0.693f * 0.5;
    filter.Design(cutoff, 0.707f);
    EXPECT_NEAR(SteadyGain(filter, 0.0), 1.0, 1e-12);
    // The cookbook form has gain Q at its cut-off, and a zero at Nyquist.
    EXPECT_NEAR(SteadyGain(filter, cutoff / 2), 0.707, 2e-3);
    EXPECT_LT(SteadyGain(filter, 0.5), 1e-9);
}

TEST(LowpassBiquad, SubnormalResultsBecomeZero)
{
    LowpassBiquad1 filter;
    filter.Design(0.3, 0.707f);
    // Below the smallest normal double, about 2.2e-308.
    const double tiny = 1e-310;
    ASSERT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(filter.Process(tiny), 0.0);
    // The first coefficient is about 0.13 here, so the result is near 1.3e-301: tiny, but normal,
    // and it must not be flushed.
    EXPECT_GT(filter.Process(1e-300), 0.0);
}

TEST(ResampleBuffer, MatchesTheDescribedKitAtEveryHostRate)
{
    struct Row
    {
        double rate;
        // 1024 * rate / 44100, rounded down.
        int resampled;
        // The next power of two, or the same length if it already is one, as with 512 and 2048.
        int padded;
        // Samples computed before the input runs out; the rest up to the resampled length is 0.
        int delivered;
    };
    const Row rows[] = {
        {22050, 512, 512, 512},    {32000, 743, 1024, 743},    {48000, 1114, 2048, 1114},   {88200, 2048, 2048, 2046},
        {96000, 2229, 4096, 2227}, {176400, 4096, 4096, 4092}, {192000, 4458, 8192, 4454},  {8000, 185, 256, 185},
        {11025, 256, 256, 256},    {16000, 371, 512, 371},     {384000, 8916, 16384, 8908},
    };
    const std::vector<double> input = WhiteNoise(1024, 7, 0.5);
    for (const Row& row : rows)
    {
        int delivered = 0;
        const std::vector<double> expected = ReferenceResample(input, 44100, row.rate, &delivered);
        ASSERT_EQ(static_cast<int>(expected.size()), row.resampled) << row.rate;
        EXPECT_EQ(delivered, row.delivered) << row.rate;

        SampleBuf unpadded = ToBuf(input);
        ResampleBuffer(unpadded, false, 44100, row.rate);
        ASSERT_EQ(unpadded.Size(), row.resampled) << row.rate;
        double worst = 0;
        for (int i = 0; i < row.resampled; ++i)
            worst = std::max(worst, std::fabs(unpadded[i] - expected[static_cast<size_t>(i)]));
        EXPECT_LT(worst, 1e-12) << row.rate;
        // The last delivered sample is not 0, so the zeros checked next begin exactly where the
        // table says.
        EXPECT_NE(unpadded[row.delivered - 1], 0.0) << row.rate;
        for (int i = row.delivered; i < row.resampled; ++i)
            ASSERT_EQ(unpadded[i], 0.0) << row.rate << " sample " << i;

        SampleBuf padded = ToBuf(input);
        ResampleBuffer(padded, true, 44100, row.rate);
        ASSERT_EQ(padded.Size(), row.padded) << row.rate;
        // Padding may only add zeros at the end, not alter a sample.
        for (int i = 0; i < row.resampled; ++i)
            ASSERT_EQ(padded[i], unpadded[i]);
        for (int i = row.resampled; i < row.padded; ++i)
            ASSERT_EQ(padded[i], 0.0);

        // The kit reports what it delivered.
        LinearResampler1 kit;
        kit.SetRates(44100, row.rate);
        std::vector<double> out(static_cast<size_t>(row.resampled));
        EXPECT_EQ(kit.Process(input.data(), 1024, out.data(), row.resampled), row.delivered) << row.rate;
    }
}

TEST(ResampleBuffer, KeepsLevelAndRemovesWhatCannotBeRepresented)
{
    // A constant stays constant once the filter has settled, either way.
    for (double rate : {22050.0, 96000.0})
    {
        SampleBuf ones = ToBuf(std::vector<double>(1024, 1.0));
        ResampleBuffer(ones, false, 44100, rate);
        const int n = ones.Size();
        // The window from half to nine tenths of the length avoids the filter settling at the
        // start and the undelivered zeros at the end.
        for (int i = n / 2; i < n * 9 / 10; ++i)
            ASSERT_NEAR(ones[i], 1.0, 1e-6) << rate << " " << i;
    }
    // The highest frequency at 44100 Hz does not survive the way down to 22050 Hz.
    std::vector<double> alternating(1024);
    // Going down by 2 keeps samples 0, 2, 4 and so on, all 1.0, so without the low-pass this
    // signal would come out as a constant 1.
    for (size_t i = 0; i < alternating.size(); ++i)
        alternating[i] = i % 2 ? -1.0 : 1.0;
    SampleBuf down = ToBuf(alternating);
    ResampleBuffer(down, false, 44100, 22050);
    // The first 100 samples are left out because the filter responds to the signal's sudden start.
    for (int i = 100; i < down.Size(); ++i)
        ASSERT_LT(std::fabs(down[i]), 1e-6) << i;
    // Subnormal samples come out as exact zeros.
    for (double rate : {22050.0, 48000.0})
    {
        SampleBuf tiny = ToBuf(std::vector<double>(1024, 1e-310));
        ResampleBuffer(tiny, false, 44100, rate);
        for (int i = 0; i < tiny.Size(); ++i)
            ASSERT_EQ(tiny[i], 0.0) << rate;
    }
}

TEST(ResampleBuffer, LeavesTheBufferWhenThereIsNothingToDo)
{
    SampleBuf b = ToBuf(WhiteNoise(1024, 3));
    const SampleBuf copy = b;
    // Padding is asked for, but 1024 is already a power of two, so neither length nor samples may
    // change.
    ResampleBuffer(b, true, 44100, 44100);
    ASSERT_EQ(b.Size(), 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(b[i], copy[i]);
    SampleBuf empty;
    ResampleBuffer(empty, true, 44100, 48000);
    EXPECT_EQ(empty.Size(), 0);
}

TEST(Resampler2, RatesAtTheEdges)
{
    const SampleBuf input = ToBuf(WhiteNoise(16, 5));
    // Starts with two samples, so that an untouched buffer can be told from an emptied one.
    SampleBuf out = Buf({1.0, 2.0});
    // Input rate 0: output untouched.
    Resampler2(0.0, 48000).Resample(input, out);
    EXPECT_EQ(out.Size(), 2);
    // Equal rates: a copy.
    Resampler2(1000, 1000).Resample(input, out);
    ASSERT_EQ(out.Size(), 16);
    EXPECT_EQ(out[15], input[15]);
    // Output rate 0 or negative rates: no samples.
    for (const auto& rates : {std::pair{44100.0, 0.0}, std::pair{-44100.0, 48000.0}, std::pair{44100.0, -1.0}})
    {
        Resampler2(rates.first, rates.second).Resample(input, out);
        EXPECT_EQ(out.Size(), 0) << rates.first << " " << rates.second;
    }
    // Rates below 1 Hz count as 1 Hz: the kit copies without filtering.
    Resampler2(0.5, 0.25).Resample(input, out);
    // The length still follows the real ratio, 16 * 0.25 / 0.5 = 8, although both rates count as 1
    // Hz when filtering and stepping.
    ASSERT_EQ(out.Size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], input[i]);
    // A length that cannot be held gives no samples rather than a wrapped count.
    Resampler2(1.0, 1e12).Resample(input, out);
    // 16 * 1e12 samples are far beyond the range of int.
    EXPECT_EQ(out.Size(), 0);
}

// Two ears resampled side by side come out exactly as one after the other,
// with silence before, inside and after the signal as the engine's responses have.
TEST(ResampleBuffer, PairsGiveTheSameSamplesAsSingleBuffers)
{
    for (double rate : {8000.0, 22050.0, 32000.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0})
    {
        std::vector<double> a(1024, 0.0), b(1024, 0.0);
        const std::vector<double> noise = WhiteNoise(128, 3, 0.5);
        for (int i = 0; i < 128; ++i)
        {
            // The ears sound at different times, a at 200 to 327 and b at 350 to 477, so there are
            // stretches where only one is silent; each seventh sample of b adds zeros within the
            // signal.
            a[200 + i] = noise[i];
            b[350 + i] = i % 7 == 0 ? 0.0 : -noise[i];
        }
        SampleBuf pairA, pairB, singleA, singleB;
        pairA.Append(a.data(), 1024);
        pairB.Append(b.data(), 1024);
        // Copied before the pair call, which resamples its buffers in place.
        singleA.CopyFrom(pairA);
        singleB.CopyFrom(pairB);
        ResampleBuffers(pairA, pairB, true, 44100.0, rate);
        ResampleBuffer(singleA, true, 44100.0, rate);
        ResampleBuffer(singleB, true, 44100.0, rate);
        ASSERT_EQ(pairA.Size(), singleA.Size()) << rate;
        ASSERT_EQ(pairB.Size(), singleB.Size()) << rate;
        for (int i = 0; i < pairA.Size(); ++i)
        {
            // Compared without a tolerance: resampling as a pair may not change a result even by
            // rounding.
            ASSERT_EQ(pairA[i], singleA[i]) << rate << " sample " << i;
            ASSERT_EQ(pairB[i], singleB[i]) << rate << " sample " << i;
        }
    }
}
