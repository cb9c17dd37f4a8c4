/*
 * Turns a channel count into an AAX stem format by using it as the table index.
 */
#include <iterator>

#include "AAX_Enums.h"
#include "host/aax/AaxDescription.h"

namespace AaxDescription
{
uint32_t StemFormatForChannels(int channels)
{
    static constexpr uint32_t kByCount[] = {
        AAX_eStemFormat_None, AAX_eStemFormat_Mono, AAX_eStemFormat_Stereo,
        AAX_eStemFormat_LCR,  AAX_eStemFormat_Quad, AAX_eStemFormat_5_0,
        AAX_eStemFormat_5_1,  AAX_eStemFormat_6_1,  AAX_eStemFormat_7_1_DTS,
    };
    // The table covers 0 to 8; other counts, like 0, give None.
    if (channels < 0 || channels >= static_cast<int>(std::size(kByCount)))
        return AAX_eStemFormat_None;
    return kByCount[channels];
}
}  // namespace AaxDescription
