/*
 * Checks the free functions that work on sample and complex buffers: window and size rules,
 * silence, trimming, spectrum symmetry, mixing and conversion to magnitude and phase. The inputs
 * are a few values long, so the expected results can be worked out by hand. Several tests call a
 * helper again on the buffer an earlier call left, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/buffers/BufferHelpers.h"

namespace
{
SampleBuf Buf(std::initializer_list<double> v)
{
    SampleBuf b;
    b.Append(v.begin(), static_cast<int>(v.size()));
    return b;
}
}

TEST(BufferHelpers, NextPow2AndHann)
{
    // Zero and negative sizes give 1, and exact powers of two stay as they are.
    const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(NextPow2(c[0]), c[1]) << c[0];

    SampleBuf w;
    HannWindow(4, w);
    ASSERT_EQ(w.Size(), 4);
    // The window is symmetric, with both ends at zero: w[1] = 0.5 - 0.5 * cos(2 * pi * 1 / 3) =
    // 0.75, dividing by n - 1 = 3 rather than by 4.
    EXPECT_NEAR(w[0], 0.0, 1e-15);
    EXPECT_NEAR(w[1], 0.75, 1e-15);
    EXPECT_NEAR(w[2], 0.75, 1e-15);
    EXPECT_NEAR(w[3], 0.0, 1e-15);
    HannWindow(0, w);
    EXPECT_EQ(w.Size(), 0);
}

TEST(BufferHelpers, SilenceThreshold)
{
    EXPECT_TRUE(IsSilent(SampleBuf()));
    EXPECT_TRUE(IsSilent(Buf({1e-16, -1e-16})));
    EXPECT_FALSE(IsSilent(Buf({2e-16})));
    ComplexBuf s;
    EXPECT_TRUE(IsSilentComplex(s));
    // One imaginary part beyond the threshold is enough, whatever its sign and though all real
    // parts are zero.
    const Complex bins[2] = {{0.0, 0.0}, {0.0, -3e-16}};
    s.Append(bins, 2);
    EXPECT_FALSE(IsSilentComplex(s));
}

TEST(BufferHelpers, DropFrontEdges)
{
    SampleBuf b = Buf({1, 2, 3, 4});
    DropFront(b, 0);
    EXPECT_EQ(b.Size(), 4);
    DropFront(b, 1);
    ASSERT_EQ(b.Size(), 3);
    EXPECT_EQ(b[0], 2.0);
    EXPECT_EQ(b[2], 4.0);
    DropFront(b, 3);
    EXPECT_EQ(b.Size(), 0);
    b = Buf({1, 2});
    DropFront(b, 10);
    EXPECT_EQ(b.Size(), 0);
}

TEST(BufferHelpers, MirrorSpectrumAndLowerHalf)
{
    ComplexBuf s;
    for (int k = 0; k < 8; ++k)
    {
        // Values differ from bin to bin, so a wrong source index shows: bin 5 must become the
        // conjugate of bin 3, 3 - 13i.
        const Complex c{double(k), double(10 + k)};
        s.Append(&c, 1);
    }
    MirrorSpectrum(s);
    EXPECT_EQ(s[4].re, 0.0);
    EXPECT_EQ(s[4].im, 0.0);
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_EQ(s[4 + k].re, s[4 - k].re);
        EXPECT_EQ(s[4 + k].im, -s[4 - k].im);
    }
    EXPECT_EQ(s[0].im, 10.0) << "bin 0 is kept as computed";

    // With two bins the middle one is bin 1, yet it is kept and not zeroed as bin 4 of eight was.
    ComplexBuf two;
    const Complex c[2] = {{1, 2}, {3, 4}};
    two.Append(c, 2);
    MirrorSpectrum(two);
    EXPECT_EQ(two[1].re, 3.0);
    EXPECT_EQ(two[1].im, 4.0);
    KeepLowerHalf(s);
    EXPECT_EQ(s.Size(), 4);
}

TEST(BufferHelpers, CrossfadeWeightsRunFromZeroToAlmostOne)
{
    const int n = 8;
    SampleBuf a, b;
    for (int i = 0; i < n; ++i)
    {
        const double one = 1.0, zero = 0.0;
        a.Append(&one, 1);
        b.Append(&zero, 1);
    }
    double out[n];
    // With a all ones and b all zeros, out shows the weight of a directly; it ends at 1 - 7/8 =
    // 0.125, not at 0.
    CrossfadeBuffers(a, b, out, 0.0, 1.0, 0.0, 1.0);
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(out[i], 1.0 - double(i) / n);
    EXPECT_EQ(out[0], 1.0);
}

TEST(BufferHelpers, DownmixAndInterpolation)
{
    SampleBuf out = Buf({7});
    DownmixToMono(out, SampleBuf(), SampleBuf());
    EXPECT_EQ(out.Size(), 1) << "both empty leaves out alone";
    DownmixToMono(out, SampleBuf(), Buf({1, 2}));
    EXPECT_EQ(out.Size(), 0) << "an empty a gives an empty out";
    DownmixToMono(out, Buf({1, 3}), Buf({3, 5}));
    ASSERT_EQ(out.Size(), 2);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_EQ(out[1], 4.0);
    // A lone a is copied at full level, not halved as in the mean of two channels.
    DownmixToMono(out, Buf({1, 3}), SampleBuf());
    EXPECT_EQ(out[1], 3.0);

    // 0.5 goes between the first and third buffers (0 and 10 give 5, 1 and 11 give 6), then 0.25
    // between those two: 5.25.
    BilerpBuffers(out, Buf({0}), Buf({1}), Buf({10}), Buf({11}), 0.5, 0.25);
    EXPECT_DOUBLE_EQ(out[0], 5.0 * 0.75 + 6.0 * 0.25);
}

TEST(BufferHelpers, ZeroPaddedResizeAndFileName)
{
    SampleBuf b = Buf({1, 2});
    ResizeZeroPadded(b, 4);
    ASSERT_EQ(b.Size(), 4);
    EXPECT_EQ(b[3], 0.0);
    ResizeZeroPadded(b, 1);
    EXPECT_EQ(b.Size(), 1);
    EXPECT_STREQ(FileNameOfPath("manual/OV-Cirrane_manual-EN.pdf"), "OV-Cirrane_manual-EN.pdf");
    EXPECT_STREQ(FileNameOfPath("plain"), "plain");
}

TEST(BufferHelpers, MagnitudePhaseRoundTrip)
{
    ComplexBuf s;
    // The points lie in different directions, so the phase must cover the full circle: pi for -1,
    // -pi/2 for -2i.
    const Complex c[3] = {{3, 4}, {-1, 0}, {0, -2}};
    s.Append(c, 3);
    SampleBuf mag, phase;
    ToMagnitudePhase(mag, phase, s);
    EXPECT_DOUBLE_EQ(mag[0], 5.0);
    ComplexBuf back;
    FromMagnitudePhase(back, mag, phase);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(back[i].re, c[i].re, 1e-15);
        EXPECT_NEAR(back[i].im, c[i].im, 1e-15);
    }
    // Two phases now face three magnitudes; back still has its three bins from the call before.
    phase.Resize(2);
    FromMagnitudePhase(back, mag, phase);
    EXPECT_EQ(back.Size(), 3) << "unequal lengths leave the spectrum alone";
}
