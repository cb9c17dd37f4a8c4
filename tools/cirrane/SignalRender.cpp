/*
 * Feeds a computed mono signal through OfflineRenderer and collects the stereo output in memory,
 * using callbacks in place of files.
 */
#include "tools/cirrane/SignalRender.h"

#include <algorithm>

std::vector<std::vector<double>> RenderSignal(IEffectBase& plug, const RenderSettings& settings, int sampleRate,
                                              int64_t frames, const std::function<double(int64_t)>& input,
                                              int64_t keepFrom)
{
    OfflineRenderer renderer(plug);
    renderer.Prepare(settings, 1, sampleRate);
    std::vector<std::vector<double>> out(2);
    int64_t readAt = 0, writtenAt = 0;
    // The result is not looked at: with frames of 0 or more, neither callback reports an error.
    renderer.Render(
        frames,
        [&](double* const* channels, int64_t n) {
            // The signal ends after `frames`: a short read tells the renderer so.
            n = std::min(n, frames - readAt);
            for (int64_t i = 0; i < n; ++i)
                channels[0][i] = input(readAt + i);
            readAt += n;
            return n;
        },
        [&](const double* const* channels, int64_t n) {
            // writtenAt counts dropped frames too, so with 1000 frames and keepFrom at 200 each
            // channel gets 800 samples; keepFrom at or past the end gives empty channels.
            for (int64_t i = 0; i < n; ++i, ++writtenAt)
                if (writtenAt >= keepFrom)
                    for (int c = 0; c < 2; ++c)
                        out[c].push_back(channels[c][i]);
            return true;
        });
    return out;
}
