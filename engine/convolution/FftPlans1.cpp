#include "engine/convolution/FftPlans1.h"

#include <fftw3.h>

#include <cassert>
#include <mutex>

namespace
{
constexpr int kLengthCount = 15;  // 2^1 .. 2^15

// One plan set per length. FFTW requires arrays of the alignment class the
// plan was made for, so each transform has a plan for 16-byte aligned arrays
// (what malloc and the engine's buffers give) and one for any alignment.
struct PlanSet
{
    fftw_plan forward[2];
    fftw_plan inverse[2];
    fftw_plan realForward[2];
    fftw_plan realInverse[2];
};

PlanSet gPlans[kLengthCount];
std::once_flag gInitOnce;

int LengthIndex(int n)
{
    assert(FftPlans1::IsSupportedLength(n));
    int index = 0;
    while ((2 << index) < n)
        ++index;
    return index;
}

int AlignmentSlot(const void* a, const void* b = nullptr)
{
    const bool aligned = fftw_alignment_of(static_cast<double*>(const_cast<void*>(a))) == 0 &&
                         (!b || fftw_alignment_of(static_cast<double*>(const_cast<void*>(b))) == 0);
    return aligned ? 0 : 1;
}

fftw_complex* AsFftw(Complex* p) { return reinterpret_cast<fftw_complex*>(p); }

void MakePlans()
{
    // Also serialises planning by any other FFTW user in the host process.
    fftw_make_planner_thread_safe();
    for (int index = 0; index < kLengthCount; ++index)
    {
        const int n = 2 << index;
        double* real = fftw_alloc_real(static_cast<size_t>(n));
        fftw_complex* bins = fftw_alloc_complex(static_cast<size_t>(n));
        PlanSet& set = gPlans[index];
        // Estimated plans: planning takes milliseconds instead of seconds, and
        // measured plans were no faster for the real transforms the engine runs.
        const unsigned flags[2] = {FFTW_ESTIMATE, FFTW_ESTIMATE | FFTW_UNALIGNED};
        for (int slot = 0; slot < 2; ++slot)
        {
            set.forward[slot] = fftw_plan_dft_1d(n, bins, bins, FFTW_FORWARD, flags[slot]);
            set.inverse[slot] = fftw_plan_dft_1d(n, bins, bins, FFTW_BACKWARD, flags[slot]);
            set.realForward[slot] = fftw_plan_dft_r2c_1d(n, real, bins, flags[slot]);
            set.realInverse[slot] = fftw_plan_dft_c2r_1d(n, bins, real, flags[slot]);
        }
        fftw_free(bins);
        fftw_free(real);
    }
}
}

void FftPlans1::Init() { std::call_once(gInitOnce, MakePlans); }

bool FftPlans1::IsSupportedLength(int n) { return n >= kMinLength && n <= kMaxLength && (n & (n - 1)) == 0; }

void FftPlans1::Forward(Complex* data, int n)
{
    fftw_execute_dft(gPlans[LengthIndex(n)].forward[AlignmentSlot(data)], AsFftw(data), AsFftw(data));
}

void FftPlans1::Inverse(Complex* data, int n)
{
    fftw_execute_dft(gPlans[LengthIndex(n)].inverse[AlignmentSlot(data)], AsFftw(data), AsFftw(data));
}

void FftPlans1::RealForward(const double* in, Complex* out, int n)
{
    // FFTW keeps the input of a one-dimensional real-to-complex plan; its
    // signature still asks for a mutable pointer.
    double* src = const_cast<double*>(in);
    fftw_execute_dft_r2c(gPlans[LengthIndex(n)].realForward[AlignmentSlot(in, out)], src, AsFftw(out));
}

void FftPlans1::RealInverse(Complex* in, double* out, int n)
{
    fftw_execute_dft_c2r(gPlans[LengthIndex(n)].realInverse[AlignmentSlot(in, out)], AsFftw(in), out);
}
