#pragma once

#include <vector>

// One supported channel layout. inputs counts main plus side-chain inputs.
struct ChannelConfig
{
    int inputs = 0;
    int outputs = 0;
    int sideChainInputs = 0;
};

// Largest counts a channel string may ask for; larger numbers are read as this.
inline constexpr int kMaxChannelCount = 64;

// Parses "I-O-S" layouts separated by single spaces ("1-2-0 2-2-0"): a number
// that cannot be read counts as 0, negative counts as 0. Null or "" gives none.
std::vector<ChannelConfig> ParseChannelString(const char* channels);
