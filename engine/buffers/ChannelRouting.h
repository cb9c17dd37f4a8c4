#pragma once

#include "engine/buffers/ChannelList.h"

class IEffectBase;

// Audio thread. Copies n samples of each usable main input, side-chain input
// and output (its current contents) of the plug-in base into mainIn, sideIn
// and outList, which end up holding exactly those channels. The lists are the
// caller's and are reused: blocks of a steady size allocate nothing. inputs and
// outputs are the base's slot arrays; when only one main input (output) is
// usable, entry 1 is set to null. Channels a list no longer needs are parked
// in `spare` with their storage and taken back when channels return, so that
// with room reserved in all four lists (5 channels in spare) nothing is
// freed or allocated however the connections come and go.
void GatherChannels(IEffectBase& plug, double** inputs, double** outputs, int n, ChannelList& mainIn,
                    ChannelList& sideIn, ChannelList& outList, ChannelList& spare);

// Copies each channel of list that holds exactly n samples to outputs[i], when
// that pointer is set; other channels are skipped.
void ScatterChannels(const ChannelList& list, double** outputs, int n);
