#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/IEffectDriver.h"
#include "tools/cirrane/AutomationCsv.h"
#include "tools/cirrane/ParameterOptions.h"

class IEffectBase;
class StateBuffer;

// What one offline render does, in the units a user types.
struct RenderSettings
{
    ParameterOptions parameters;  // unset ones keep their values
    int blockSize = 512;          // frames per call, 1 to 8192
    std::vector<AutomationEvent> automation;
    std::optional<double> orbitSeconds;  // one turn around the head in this time, from the starting Azimuth
    bool bypass = false;                 // start bypassed
    bool raw = false;                    // keep the latency at the start of the output
    std::vector<uint8_t> state;          // a saved chunk to load first; empty = none
    bool haveState = false;
    std::string hrtf;  // the plug-in's HRTF file, chosen after the state; empty: the state's or the shipped set
};

// Why these settings cannot be rendered as asked, in one line; empty when
// they can. An orbit drives Azimuth, so it refuses azimuth automation rather
// than override it.
std::string OrbitProblem(const RenderSettings& settings);

// Progress callback: frames done, frames in all, or kUnknownProgressTotal
// while the input's length is not known (it is once the input has ended).
using RenderProgress = std::function<void(int64_t, int64_t)>;
inline constexpr int64_t kUnknownProgressTotal = -1;
// Fills channels[c][0..frames) with the next input frames; returns how many it
// read (fewer at the end of the input, -1 on error).
using BlockReader = std::function<int64_t(double* const* channels, int64_t frames)>;
// Takes the next output frames (stereo); false on error.
using BlockWriter = std::function<bool(const double* const* channels, int64_t frames)>;

// Plays a host's role for one instance over a whole file, through the driver:
// prepares for the channels, block size and rate, loads the state, applies the
// parameter options and automation through the host-update path, and reports
// a playing transport. Playback starts kPreRollFrames of silence before the
// file, so the plug-in's restart fade-in is over before the input's first
// frame whatever the block size. Returns the stereo output, exactly as many
// frames as the input, latency-compensated unless raw (then it starts with
// the latency, as the plug-in's output starts after a restart); the
// pre-roll's output is never part of it.
class OfflineRenderer
{
public:
    explicit OfflineRenderer(IEffectBase& plug) : mPlug(plug), mDriver(plug, ApiKind::kStandalone) {}

    // Steps before the first block; after it, SavedState() holds the chunk.
    void Prepare(const RenderSettings& settings, int inputChannels, int sampleRate);
    // Streams the input through the plug-in in blocks until read returns
    // fewer frames than asked for (the end), and writes exactly as many output
    // frames as it read. expectedFrames (a file header's claim; negative or
    // the largest int64_t when there is none) only scales the progress. False
    // when reading or writing failed.
    bool Render(int64_t expectedFrames, const BlockReader& read, const BlockWriter& write,
                const RenderProgress& progress = {});

    // Silence played before the input, in calls of at most one 1024-frame
    // engine block: longer than the restart fade-in, and ten such blocks,
    // whole rounds of the crossfading pairs' warm-up and crossfade at rates
    // up to 88.2 kHz (rounds of 2 blocks up to 44.1 kHz, of 5 above). The
    // input then meets the engine as a host's restart at its first frame
    // leaves it, fade-in aside. At higher rates the rounds are longer, and a
    // direction change can be taken a block or a few earlier or later than
    // after such a restart.
    static constexpr int kPreRollFrames = 10240;

    // The latency at the input's first frame (after the first call's
    // automation): the output is compensated for it.
    int Latency() const { return mLatency; }
    const std::vector<uint8_t>& SavedState() const { return mSavedState; }

    // The first change of the latency during the input (automation that
    // switches Quality): the output is not realigned for it, so what follows
    // frame is as much later (or earlier) as latency differs from Latency().
    struct LatencyChange
    {
        int64_t frame = -1;  // input frame of the block that changed it; -1: the latency held
        int latency = 0;
    };
    LatencyChange FirstLatencyChange() const { return mLatencyChange; }

private:
    void SetFromHost(int index, double plainValue);
    void ApplyEvent(const AutomationEvent& event);
    // The events the call at input frame s applies first, and the orbit's
    // Azimuth there.
    void ApplyBeforeCall(int64_t s, size_t& nextEvent);

    IEffectBase& mPlug;
    IEffectDriver mDriver;
    RenderSettings mSettings;
    int mInputChannels = 1;
    int mSampleRate = 44100;
    int mLatency = 0;
    LatencyChange mLatencyChange;
    size_t mNextEvent = 0;     // the next automation event to apply
    double mOrbitStart = 0.0;  // Azimuth once the state and options are applied, degrees
    bool mBypassed = false;
    std::vector<uint8_t> mSavedState;
};
