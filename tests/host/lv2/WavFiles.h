#pragma once

#include <string>
#include <vector>

// 32-bit float WAV files for the host tests, one vector per channel.
bool WriteFloatWav(const std::string& path, const std::vector<std::vector<float>>& channels, int rate);
// Empty when the file cannot be read.
std::vector<std::vector<float>> ReadWav(const std::string& path, int* rate = nullptr);
