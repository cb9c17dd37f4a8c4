#include "engine/convolution/FftPlans1.h"

#include <fftw3.h>

#include <atomic>
#include <cassert>
#include <mutex>

namespace
{
constexpr int kLengthCount = 15;  // 2^1 .. 2^15

enum Kind
{
    kForward,
    kInverse,
    kRealForward,
    kRealInverse,
    kKinds
};

// FFTW requires arrays of the alignment class a plan was made for: every
// transform has a plan for 16-byte aligned arrays (what malloc and the
// engine's buffers give) and one for any alignment, made when first needed.
// Complex plans are out of place: in place, FFTW's plans from 2048 points up
// allocate a buffer on every execution; these never do.
struct Slot
{
    std::once_flag once;
    fftw_plan plan = nullptr;
};

// Destroyed with the module: the plans, then what FFTW's planner keeps.
struct PlanStore
{
    Slot slots[kKinds][kLengthCount][2];
    ~PlanStore()
    {
        for (auto& kind : slots)
            for (auto& length : kind)
                for (Slot& slot : length)
                    if (slot.plan)
                        fftw_destroy_plan(slot.plan);
        fftw_cleanup();
    }
};

PlanStore gStore;
std::mutex gPlannerLock;  // FFTW's planner is not reentrant
std::atomic<long> gPlansMade{0};

int LengthIndex(int n)
{
    assert(FftPlans1::IsSupportedLength(n));
    int index = 0;
    while ((2 << index) < n)
        ++index;
    return index;
}

bool IsAligned(const void* p)
{
    return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0;
}

fftw_plan MakePlan(Kind kind, int n, bool aligned)
{
    // Estimated plans: planning takes milliseconds instead of seconds, and
    // measured plans were no faster for the real transforms the engine runs.
    const unsigned flags = aligned ? FFTW_ESTIMATE : FFTW_ESTIMATE | FFTW_UNALIGNED;
    double* real = fftw_alloc_real(static_cast<size_t>(n));
    fftw_complex* bins = fftw_alloc_complex(static_cast<size_t>(n));
    fftw_complex* other = fftw_alloc_complex(static_cast<size_t>(n));
    std::lock_guard lock(gPlannerLock);
    fftw_plan plan = nullptr;
    gPlansMade.fetch_add(1, std::memory_order_relaxed);
    switch (kind)
    {
    case kForward: plan = fftw_plan_dft_1d(n, bins, other, FFTW_FORWARD, flags); break;
    case kInverse: plan = fftw_plan_dft_1d(n, bins, other, FFTW_BACKWARD, flags); break;
    case kRealForward: plan = fftw_plan_dft_r2c_1d(n, real, bins, flags); break;
    case kRealInverse: plan = fftw_plan_dft_c2r_1d(n, bins, real, flags); break;
    case kKinds: break;
    }
    fftw_free(other);
    fftw_free(bins);
    fftw_free(real);
    return plan;
}

// The plan, made on first use. Made by Init or Prepare, as the engine does,
// that first use is never on the audio thread.
fftw_plan Plan(Kind kind, int n, bool aligned)
{
    Slot& slot = gStore.slots[kind][LengthIndex(n)][aligned ? 0 : 1];
    std::call_once(slot.once, [&] { slot.plan = MakePlan(kind, n, aligned); });
    return slot.plan;
}

fftw_complex* AsFftw(const Complex* p)
{
    return reinterpret_cast<fftw_complex*>(const_cast<Complex*>(p));
}
}

void FftPlans1::Init()
{
    for (int n = kMinLength; n <= kMaxLength; n *= 2)
    {
        Plan(kForward, n, true);
        Plan(kInverse, n, true);
    }
}

void FftPlans1::PrepareReal(int n)
{
    Plan(kRealForward, n, true);
    Plan(kRealInverse, n, true);
}

long FftPlans1::PlansMade()
{
    return gPlansMade.load(std::memory_order_relaxed);
}

bool FftPlans1::IsSupportedLength(int n)
{
    return n >= kMinLength && n <= kMaxLength && (n & (n - 1)) == 0;
}

// FFTW keeps the input of these plans (all but the inverse real one); its
// signatures still ask for mutable pointers.
void FftPlans1::Forward(const Complex* in, Complex* out, int n)
{
    assert(in != out);
    fftw_execute_dft(Plan(kForward, n, IsAligned(in) && IsAligned(out)), AsFftw(in), AsFftw(out));
}

void FftPlans1::Inverse(const Complex* in, Complex* out, int n)
{
    assert(in != out);
    fftw_execute_dft(Plan(kInverse, n, IsAligned(in) && IsAligned(out)), AsFftw(in), AsFftw(out));
}

void FftPlans1::RealForward(const double* in, Complex* out, int n)
{
    fftw_execute_dft_r2c(Plan(kRealForward, n, IsAligned(in) && IsAligned(out)), const_cast<double*>(in), AsFftw(out));
}

void FftPlans1::RealInverse(Complex* in, double* out, int n)
{
    fftw_execute_dft_c2r(Plan(kRealInverse, n, IsAligned(in) && IsAligned(out)), AsFftw(in), out);
}
