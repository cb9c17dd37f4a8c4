#include "tools/cirrane/OfflineRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CirraneParameters.h"
#include "engine/plugin/SecureRestarter.h"
#include "framework/IEffectBase.h"
#include "framework/ITransportSource.h"

namespace
{
constexpr int kOutputs = 2;

// A playing transport at the position of the block being rendered.
class PlayingTransport : public ITransportSource
{
public:
    bool FillTransport(TransportInfo& info) override
    {
        info.playing = true;
        info.samplePosition = static_cast<double>(mPosition);
        info.tempo = 120.0;
        info.numerator = 4;
        info.denominator = 4;
        return true;
    }
    void Advance(int frames, double) override { mPosition += frames; }
    int64_t mPosition = -OfflineRenderer::kPreRollFrames;  // the input's first frame is at 0
};

static_assert(OfflineRenderer::kPreRollFrames >= SecureRestarter::kFadeFrames, "the fade-in ends in the pre-roll");
static_assert(OfflineRenderer::kPreRollFrames == 10 * Cirrane::kBlockLength, "ten engine blocks");

int ParamIndexOf(AutomationEvent::Target target)
{
    switch (target)
    {
    case AutomationEvent::Target::kAzimuth: return 0;
    case AutomationEvent::Target::kElevation: return 1;
    case AutomationEvent::Target::kWidth: return 2;
    case AutomationEvent::Target::kGain: return 3;
    case AutomationEvent::Target::kQuality: return 4;
    case AutomationEvent::Target::kDiffuseEq: return 5;
    case AutomationEvent::Target::kBypass: break;
    }
    return -1;
}
}

std::string OrbitProblem(const RenderSettings& settings)
{
    if (!settings.orbitSeconds)
        return {};
    for (const AutomationEvent& event : settings.automation)
        if (event.target == AutomationEvent::Target::kAzimuth)
            return "automation line " + std::to_string(event.line) +
                   ": azimuth cannot be automated with --orbit, which drives Azimuth";
    return {};
}

void OfflineRenderer::SetFromHost(int index, double plainValue)
{
    mDriver.SetParameter(index, plainValue);
}

void OfflineRenderer::Prepare(const RenderSettings& settings, int inputChannels, int sampleRate)
{
    mSettings = settings;
    mInputChannels = std::clamp(inputChannels, 1, 2);
    mSampleRate = sampleRate;
    mBypassed = settings.bypass;

    std::lock_guard lock(mPlug.Mutex());
    mDriver.Prepare(sampleRate, settings.blockSize, mInputChannels, kOutputs);

    if (settings.haveState)
    {
        StateBuffer state;
        state.PutBytes(settings.state.data(), static_cast<int>(settings.state.size()));
        // The command checked the state when it read the file.
        mDriver.LoadState(state);
    }
    if (!settings.hrtf.empty())
        mDriver.ChooseFile(settings.hrtf);
    ApplyParameterOptions(mDriver, settings.parameters);
    // Hosts announce every parameter once when a project loads.
    for (int i = 0; i < kCirraneUserParams; ++i)
        mDriver.SetParameter(i, mPlug.ParamAt(i)->Value());

    mOrbitStart = mPlug.ParamAt(0)->Value();

    StateBuffer saved;
    mDriver.SaveState(saved);
    mSavedState.assign(saved.Data(), saved.Data() + saved.Size());

    // The pre-roll plays with what the input's first call applies: the
    // transport's start restarts the plug-in there with its direction
    // smoothers on those values, so that none glides into the input. The
    // latency those values give is the one the output is compensated for.
    mNextEvent = 0;
    ApplyBeforeCall(0, mNextEvent);
    mLatency = mDriver.LatencyFrames();
    mLatencyChange = {};
}

void OfflineRenderer::ApplyEvent(const AutomationEvent& event)
{
    if (event.target == AutomationEvent::Target::kBypass)
        mBypassed = event.value != 0.0;
    else
        SetFromHost(ParamIndexOf(event.target), event.value);
}

void OfflineRenderer::ApplyBeforeCall(int64_t s, size_t& nextEvent)
{
    const int n = mSettings.blockSize;
    while (nextEvent < mSettings.automation.size() && mSettings.automation[nextEvent].frame < s + n)
        ApplyEvent(mSettings.automation[nextEvent++]);
    if (mSettings.orbitSeconds)
    {
        // From the starting Azimuth, wrapped into -180 to 180 degrees (the sum is never below 0).
        const double turn = 360.0 * static_cast<double>(s) / (mSampleRate * *mSettings.orbitSeconds);
        SetFromHost(0, std::fmod(mOrbitStart + turn + 180.0, 360.0) - 180.0);
    }
}

bool OfflineRenderer::Render(int64_t expectedFrames, const BlockReader& read, const BlockWriter& write,
                             const RenderProgress& progress)
{
    const int n = mSettings.blockSize;
    const int64_t skip = mSettings.raw ? 0 : mLatency;
    // The input ends where the reader first returns fewer frames than asked
    // for, whatever its header claimed; until then its length is unknown.
    constexpr int64_t kUnknown = std::numeric_limits<int64_t>::max();
    int64_t inputFrames = kUnknown;
    // Progress only. A header that claims no length (libsndfile's largest
    // count, as for a FLAC stream without a sample count or a cut Ogg file)
    // or one too large to add the latency to leaves the total unknown.
    const bool claimUsable = expectedFrames >= 0 && expectedFrames <= kUnknown - 1 - mLatency;
    int64_t total = claimUsable ? expectedFrames + mLatency : kUnknownProgressTotal;

    PlayingTransport transport;
    mDriver.SetTransport(&transport);
    // Also when read or write throws (out of memory on a file thread).
    struct TransportReset
    {
        IEffectDriver& driver;
        ~TransportReset() { driver.SetTransport(nullptr); }
    } transportReset{mDriver};

    std::vector<std::vector<double>> inBlock(static_cast<size_t>(mInputChannels), std::vector<double>(n, 0.0));
    std::vector<std::vector<double>> outBlock(kOutputs, std::vector<double>(n, 0.0));
    double* inPtrs[2] = {inBlock[0].data(), mInputChannels > 1 ? inBlock[1].data() : nullptr};
    double* outPtrs[2] = {outBlock[0].data(), outBlock[1].data()};

    bool ok = true;
    int64_t written = 0;
    size_t& nextEvent = mNextEvent;  // those of the first call were applied by Prepare
    // Calls of at most a block: the pairs' rounds in it are counted in blocks.
    const int preRollCall = std::min(n, Cirrane::kBlockLength);
    for (int done = 0; done < kPreRollFrames; done += preRollCall)
        mDriver.Process(inPtrs, outPtrs, std::min(preRollCall, kPreRollFrames - done), mBypassed);
    // Until every input frame has come out, the last ones a latency after they went in.
    for (int64_t s = 0; ok && written < inputFrames; s += n)
    {
        if (s > 0)
            ApplyBeforeCall(s, nextEvent);

        const int64_t got = inputFrames == kUnknown ? read(inPtrs, n) : 0;
        if (got < 0)
        {
            ok = false;
            break;
        }
        if (got < n && inputFrames == kUnknown)
        {
            inputFrames = s + got;
            total = inputFrames + mLatency;
        }
        for (auto& channel : inBlock)
            std::fill(channel.begin() + got, channel.end(), 0.0);

        mDriver.Process(inPtrs, outPtrs, n, mBypassed);
        // The output stays compensated for the latency of the input's start.
        if (mLatencyChange.frame < 0 && mDriver.LatencyFrames() != mLatency)
            mLatencyChange = {s, mDriver.LatencyFrames()};

        // Output frame s + i belongs to output position s + i - skip.
        const int64_t first = std::max<int64_t>(0, skip - s);
        const int64_t count = std::min<int64_t>(n - first, inputFrames - written);
        if (first < n && count > 0)
        {
            const double* outFrom[2] = {outPtrs[0] + first, outPtrs[1] + first};
            ok = write(outFrom, count);
            written += count;
        }
        if (progress && (total == kUnknownProgressTotal || s + n < total))
            progress(s + n, total);
    }
    if (progress && ok)
        progress(total, total);
    return ok;
}
