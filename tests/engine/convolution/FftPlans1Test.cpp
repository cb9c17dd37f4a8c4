/*
 * Holds the FFT layer to the DFT sum at short lengths, then to its own round trips up to the
 * largest one. The complex transforms, compared with the direct sum first, serve as the yardstick
 * for the real ones at lengths where that sum would be too slow. Both transform tests call Init
 * before their first transform. The last test goes through whole convolvers on several threads and
 * compares their outputs with one another, not with a reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "engine/convolution/CirraneConvolver.h"
#include "engine/convolution/FftPlans1.h"
#include "tests/support/Signals.h"

namespace
{
// Sums the definition directly in n * n steps, with sign -1 for the forward exponent and +1 for
// the inverse, and applies no scaling.
std::vector<std::complex<double>> NaiveDft(const std::vector<Complex>& x, double sign)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (size_t k = 0; k < n; ++k)
        for (size_t i = 0; i < n; ++i)
        {
            // Whole turns are dropped in integer arithmetic before the angle is formed, which
            // keeps std::polar accurate. For n = 512 and k = i = 511 the product 261121 leaves 1,
            // so the angle is one 512th of a turn instead of 510 turns and a bit.
            const double phase =
                sign * 2.0 * 3.141592653589793 * static_cast<double>((k * i) % n) / static_cast<double>(n);
            out[k] += std::complex<double>(x[i].re, x[i].im) * std::polar(1.0, phase);
        }
    return out;
}

std::vector<Complex> RandomBins(int n, uint32_t seed)
{
    const std::vector<double> v = WhiteNoise(2 * n, seed);
    std::vector<Complex> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = {v[2 * static_cast<size_t>(i)], v[2 * static_cast<size_t>(i) + 1]};
    return x;
}
}

// Unscaled, natural bin order, the inverse with the conjugate exponent.
TEST(FftPlans1, ComplexTransformsMatchTheDefinition)
{
    FftPlans1::Init();
    for (int n = FftPlans1::kMinLength; n <= 512; n *= 2)
    {
        std::vector<Complex> x = RandomBins(n, static_cast<uint32_t>(n));
        for (double sign : {-1.0, 1.0})
        {
            const auto expected = NaiveDft(x, sign);
            std::vector<Complex> y(x.size());
            if (sign < 0)
                FftPlans1::Forward(x.data(), y.data(), n);
            else
                FftPlans1::Inverse(x.data(), y.data(), n);
            // The bins are sums of n terms, so the permitted error grows with n, to about 5e-10 at
            // 512.
            for (int k = 0; k < n; ++k)
            {
                ASSERT_NEAR(y[static_cast<size_t>(k)].re, expected[static_cast<size_t>(k)].real(), 1e-12 * n) << n;
                ASSERT_NEAR(y[static_cast<size_t>(k)].im, expected[static_cast<size_t>(k)].imag(), 1e-12 * n) << n;
            }
        }
    }
}

// Every length up to the largest: the round trip gives n times the input, and the real
// transforms agree with the complex ones, also on arrays of the other alignment.
TEST(FftPlans1, RoundTripsAndRealTransformsAtEveryLength)
{
    FftPlans1::Init();
    for (int n = FftPlans1::kMinLength; n <= FftPlans1::kMaxLength; n *= 2)
    {
        const std::vector<double> signal = WhiteNoise(n, static_cast<uint32_t>(n) + 1);
        std::vector<Complex> input(static_cast<size_t>(n));
        // Zero imaginary parts make the complex spectrum directly comparable with that of
        // RealForward.
        for (int i = 0; i < n; ++i)
            input[static_cast<size_t>(i)] = {signal[static_cast<size_t>(i)], 0.0};
        std::vector<Complex> bins(static_cast<size_t>(n));
        FftPlans1::Forward(input.data(), bins.data(), n);

        std::vector<double> storage(static_cast<size_t>(n) + 1);
        double* shifted = storage.data() + 1;  // 8 bytes off the 16-byte alignment
        std::copy(signal.begin(), signal.end(), shifted);
        // The spectrum of a real signal is conjugate symmetric, so n / 2 + 1 bins hold it all: for
        // n = 8, bins 5 to 7 mirror 3 to 1.
        std::vector<Complex> half(static_cast<size_t>(n / 2 + 1));
        FftPlans1::RealForward(shifted, half.data(), n);
        double worst = 0.0;
        for (int k = 0; k <= n / 2; ++k)
            worst = std::max({worst, std::fabs(half[static_cast<size_t>(k)].re - bins[static_cast<size_t>(k)].re),
                              std::fabs(half[static_cast<size_t>(k)].im - bins[static_cast<size_t>(k)].im)});
        EXPECT_LT(worst, 1e-13 * n) << n;
        EXPECT_EQ(std::vector<double>(shifted, shifted + n), signal) << "input kept, n " << n;

        std::vector<double> back(static_cast<size_t>(n));
        FftPlans1::RealInverse(half.data(), back.data(), n);
        // This overwrites input, so the checks below compare with signal, which still has the
        // original samples.
        FftPlans1::Inverse(bins.data(), input.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_NEAR(input[static_cast<size_t>(i)].re, n * signal[static_cast<size_t>(i)], 1e-12 * n) << n;
            ASSERT_NEAR(back[static_cast<size_t>(i)], n * signal[static_cast<size_t>(i)], 1e-12 * n) << n;
        }
    }
}

// Instances built and run at once on several threads, as hosts do: planning happens once,
// and every thread gets the same output.
TEST(FftPlans1, ConcurrentInstancesFromSeveralThreads)
{
    const std::vector<double> input = WhiteNoise(8192, 9);
    SampleBuf response;
    const std::vector<double> h = WhiteNoise(2048, 10);
    response.Append(h.data(), static_cast<int>(h.size()));
    // Sized before any thread starts, because the threads hold pointers to its elements and a
    // reallocation would leave them dangling.
    std::vector<std::vector<double>> outputs(4);
    std::vector<std::thread> threads;
    threads.reserve(outputs.size());
    for (auto& out : outputs)
        threads.emplace_back([&, o = &out] {
            // Called inside the threads, so that first-time planning can be requested by several
            // of them at once.
            FftConvolver6::InitFft();
            for (bool blockTransform : {false, true})
            {
                CirraneConvolver c(1024, true, true, false);
                c.UseBlockTransform(blockTransform);
                c.SetResponse(&response);
                std::vector<double> y(input.size());
                c.Process(input.data(), y.data(), static_cast<int>(input.size()));
                o->insert(o->end(), y.begin(), y.end());
            }
        });
    // Joining makes the results visible here and keeps the locals captured by reference alive
    // until the threads are done.
    for (std::thread& t : threads)
        t.join();
    // Exact equality is meant: identical input through identical steps must not vary with the
    // thread. Each output holds 16384 samples, the partitioned run followed by the block
    // transform's.
    for (const auto& out : outputs)
        EXPECT_EQ(out, outputs[0]);
}
