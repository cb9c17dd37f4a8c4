// The data-file reader on any file content: two channels of exactly 128
// samples, each a 16-bit sample over 32767, the frames past the file's end 0.
#include <algorithm>

#include "engine/hrtf/HrtfLoader.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HrtfFilePair pair;
    DecodeHrtfBytes(data, size, pair);
    FuzzCheck(pair.Holds(), "the pair holds two channels");
    const size_t frames = std::min<size_t>(size, kHrtfFileBytes) / 4;
    for (const SampleBuf& channel : pair.channel)
    {
        FuzzCheck(channel.Size() == kHrtfFileFrames, "a channel holds 128 samples");
        for (int k = 0; k < channel.Size(); ++k)
        {
            const double x = channel[k];
            FuzzCheck(x >= -32768.0 / 32767.0 && x <= 1.0, "a sample is an int16 over 32767");
            FuzzCheck(static_cast<size_t>(k) < frames || x == 0.0, "frames past the end are 0");
        }
    }
    FuzzCheck(!pair.HearsBothEars() || size >= 4, "a measurement needs a whole frame");
    return 0;
}
