// How smooth motion is: a steady tone rendered with a moving source, and the
// energy the output holds away from the tone (clicks, zipper noise, the
// crossfades' own modulation) against the whole output, for each rendering
// quality (High with its Diffuse EQ, the default). A moving source
// legitimately shifts and modulates the tone by a few hertz; everything more
// than kGuardHz away from it counts as artefact.
//   bench_motion [--hrtf DATA-FOLDER]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "tests/support/Spectra.h"
#include "tools/cirrane/SignalRender.h"

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr int kRate = 48000;
constexpr double kGuardHz = 100.0;
constexpr double kAmplitude = 0.25;
constexpr int kSettleFrames = kRate;  // the start and its fade-in are left out
constexpr int kAnalysed = 1 << 19;    // frames, about 10.9 s

// Quality as `cirrane render --quality` takes it.
struct Quality
{
    const char* name;
    const char* word;
};
constexpr Quality kQualities[] = {{"Classic", "classic"}, {"High", "high"}};

struct Motion
{
    const char* name;
    RenderSettings settings;
};

std::vector<Motion> Motions()
{
    std::vector<Motion> motions;
    RenderSettings base;
    base.blockSize = 512;
    base.parameters.elevation = 0.0;

    Motion still{"still, Azimuth 90", base};
    still.settings.parameters.azimuth = 90.0;
    motions.push_back(still);

    for (double seconds : {10.0, 2.0})
    {
        Motion orbit{seconds == 10.0 ? "orbit, one turn in 10 s" : "orbit, one turn in 2 s", base};
        orbit.settings.orbitSeconds = seconds;
        motions.push_back(orbit);
    }

    // Jumps between left and right every half second, as a host's automation sends them.
    Motion jumps{"jumps of 180 degrees, twice a second", base};
    for (int64_t frame = 0, k = 0; frame < kSettleFrames + kAnalysed; frame += kRate / 2, ++k)
        jumps.settings.automation.push_back(
            {frame, AutomationEvent::Target::kAzimuth, k % 2 ? -90.0 : 90.0, static_cast<int>(k + 2)});
    motions.push_back(jumps);
    return motions;
}

// Output of the plug-in for a tone, both ears, the analysed stretch only.
std::vector<std::vector<double>> Render(IEffectBase& plug, const RenderSettings& settings, double toneHz)
{
    return RenderSignal(
        plug, settings, kRate, kSettleFrames + kAnalysed,
        [toneHz](int64_t frame) {
            return kAmplitude * std::sin(2.0 * kPi * toneHz * static_cast<double>(frame) / kRate);
        },
        kSettleFrames);
}

}

int main(int argc, char** argv)
{
    if (argc != 1 && !(argc == 3 && std::strcmp(argv[1], "--hrtf") == 0))
    {
        std::fprintf(stderr, "usage: bench_motion [--hrtf DATA-FOLDER]\n");
        return 2;
    }
    PlatformContext platform;
    platform.resourceSearchPath = argc == 3 ? argv[2] : CIRRANE_RESOURCE_DIR;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);

    const double tones[] = {500.0, 4000.0};
    std::printf("Motion artefacts at %d Hz: output energy more than %.0f Hz from a steady tone, against the whole\n"
                "output (worse ear), in dB; 10.9 s analysed after 1 s of settling, blocks of 512 frames\n",
                kRate, kGuardHz);
    std::printf("  %-40s", "motion");
    for (const Quality& quality : kQualities)
        for (const char* tone : {"500 Hz", "4 kHz"})
            std::printf(" %15s", (std::string(quality.name) + " " + tone).c_str());
    std::printf("\n");
    for (const Motion& motion : Motions())
    {
        std::printf("  %-40s", motion.name);
        for (const Quality& quality : kQualities)
        {
            RenderSettings settings = motion.settings;
            settings.parameters.quality = quality.word;
            for (double tone : tones)
            {
                const auto out = Render(*plug, settings, tone);
                std::printf(" %12.1f dB", std::max(EnergyAwayFromToneDb(out[0], kRate, tone, kGuardHz),
                                                   EnergyAwayFromToneDb(out[1], kRate, tone, kGuardHz)));
            }
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
