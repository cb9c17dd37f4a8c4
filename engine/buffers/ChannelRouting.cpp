/*
 * Moves audio between raw slot pointers and per-channel buffers. Gathering takes the main inputs,
 * the side-chain input and the outputs in turn, fills each list from the front, then cuts it to
 * the number found. Buffers cut from one list wait in the spare list, where the next one can pick
 * them up in the same call.
 */
#include "engine/buffers/ChannelRouting.h"

#include <algorithm>
#include <cstring>

#include "framework/IEffectBase.h"

namespace
{
// Copies n samples into element `count` of list, reusing its storage (or a
// parked channel's), and counts it.
void Collect(ChannelList& list, size_t& count, const double* src, int n, ChannelList& spare)
{
    if (count == list.size())
    {
        if (spare.empty())
        {
            list.emplace_back();
        }
        else
        {
            list.push_back(std::move(spare.back()));
            spare.pop_back();
        }
    }
    list[count].Assign(src, n);
    ++count;
}

// Cuts list to count channels, parking the rest with their storage.
void Fit(ChannelList& list, size_t count, ChannelList& spare)
{
    while (list.size() > count)
    {
        spare.push_back(std::move(list.back()));
        list.pop_back();
    }
}
}

void GatherChannels(IEffectBase& plug, double** inputs, double** outputs, int n, ChannelList& mainIn,
                    ChannelList& sideIn, ChannelList& outList, ChannelList& spare)
{
    // Assign ignores a negative count, which would leave the previous block's samples in the
    // channel.
    n = std::max(n, 0);
    const int s = std::min(plug.NSideChainInputs(), 1);
    const int m = plug.NInChannels() - s;

    size_t mains = 0;
    for (int i = 0; i < 2 && i < m; ++i)
        if (plug.InputConnected(i) && inputs[i])
            Collect(mainIn, mains, inputs[i], n, spare);
    Fit(mainIn, mains, spare);

    size_t sides = 0;
    // The side-chain slot follows the main ones: with 3 input channels, 1 of them side-chain, m is
    // 2 and inputs[2] is read.
    if (s >= 1 && m >= 0 && plug.InputConnected(m) && inputs[m])
        Collect(sideIn, sides, inputs[m], n, spare);
    Fit(sideIn, sides, spare);

    size_t outs = 0;
    for (int i = 0; i < 2; ++i)
        if (plug.OutputConnected(i) && outputs[i])
            Collect(outList, outs, outputs[i], n, spare);
    Fit(outList, outs, spare);

    // Entry 1 is cleared only after the loop above has read it.
    if (mains == 1 && plug.InputSlotCount() > 1)
        inputs[1] = nullptr;
    if (outs == 1 && plug.OutputSlotCount() > 1)
        outputs[1] = nullptr;
}

void ScatterChannels(const ChannelList& list, double** outputs, int n)
{
    // List position alone picks the slot, so outputs needs at least list.size() entries.
    for (size_t i = 0; i < list.size(); ++i)
    {
        const TypedBuf<double>& channel = list[i];
        if (outputs[i] && channel.Size() == n && n > 0)
            std::memcpy(outputs[i], channel.Data(), sizeof(double) * static_cast<size_t>(n));
    }
}
