#pragma once

#include <string>

// How far two PNG files are apart, pixel by pixel, channel by channel.
struct ImageDifference
{
    bool loaded = false;  // both files decoded
    bool sameSize = false;
    int differing = 0;  // pixels with a channel off by more than the threshold
    int worst = 0;      // largest channel difference, 0 to 255
    int total = 0;      // pixels compared
};

ImageDifference CompareImages(const std::string& expectedPath, const std::string& actualPath, int threshold = 16);
