// The state loader as a host restoring a project drives it: any bytes as the
// saved chunk. Every parameter stays a finite value within its range, and the
// state saved afterwards is the plug-in's usual 40 bytes and reloads to itself.
#include <cmath>
#include <vector>

#include "framework/StateBuffer.h"
#include "tests/editor/EditorTestPlug.h"
#include "tests/fuzz/FuzzTarget.h"

namespace
{
std::vector<uint8_t> Saved(IEffectBase& plug)
{
    StateBuffer state;
    plug.SerializeParams(state);
    return {state.Data(), state.Data() + state.Size()};
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The plug-in's base with its parameter table and nothing of the engine.
    static EditorTestPlug plug;
    plug.mEdits.clear();
    StateBuffer state;
    state.PutBytes(data, static_cast<int>(size));
    plug.RestoreStateFromHost(state);
    for (int i = 0; i < 4; ++i)
    {
        const IParam& p = *plug.ParamAt(i);
        FuzzCheck(std::isfinite(p.Value()) && p.Value() >= p.Min() && p.Value() <= p.Max(),
                  "a restored parameter is finite and within its range");
    }
    const std::vector<uint8_t> saved = Saved(plug);
    FuzzCheck(saved.size() == 40, "the saved state is 40 bytes");
    StateBuffer again;
    again.PutBytes(saved.data(), static_cast<int>(saved.size()));
    plug.RestoreStateFromHost(again);
    FuzzCheck(Saved(plug) == saved, "a saved state reloads to itself");
    return 0;
}
