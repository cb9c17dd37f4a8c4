// The state loader as a host restoring a project drives it: any bytes as the
// saved chunk. Every parameter stays a finite value within its range, and the
// state saved afterwards is the plug-in's usual 8 bytes per parameter and reloads to itself.
#include <cmath>
#include <vector>

#include "description/CirraneDescription.h"
#include "framework/IEffectDriver.h"
#include "framework/StateBuffer.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/support/TableOnlyBase.h"

namespace
{
std::vector<uint8_t> Saved(const IEffectDriver& driver)
{
    StateBuffer state;
    driver.SaveState(state);
    return {state.Data(), state.Data() + state.Size()};
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TableOnlyBase plug;
    static IEffectDriver driver(plug, ApiKind::kStandalone);
    StateBuffer state;
    state.PutBytes(data, static_cast<int>(size));
    driver.LoadState(state);
    for (int i = 0; i < kCirraneUserParams; ++i)
    {
        const IParam& p = *plug.ParamAt(i);
        FuzzCheck(std::isfinite(p.Value()) && p.Value() >= p.Min() && p.Value() <= p.Max(),
                  "a restored parameter is finite and within its range");
    }
    const std::vector<uint8_t> saved = Saved(driver);
    FuzzCheck(saved.size() == 8 * kCirraneParamSlots, "the saved state is 8 bytes per parameter");
    StateBuffer again;
    again.PutBytes(saved.data(), static_cast<int>(saved.size()));
    FuzzCheck(driver.LoadState(again).empty(), "a saved state is accepted");
    FuzzCheck(Saved(driver) == saved, "a saved state reloads to itself");
    return 0;
}
