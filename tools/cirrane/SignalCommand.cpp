/*
 * Generates a mono test signal and writes it as a float WAV. Parsing fills SignalOptions, then the
 * callback runs WriteSignal, which validates the options, builds the whole signal in memory and
 * writes it in one go.
 */
#include "tools/cirrane/SignalCommand.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/plugin/SampleRates.h"
#include "tools/cirrane/AudioFile.h"
#include "tools/cirrane/TestSignals.h"

namespace
{
struct SignalOptions
{
    std::string out;
    std::string kind = "demo";
    double seconds = 8.0;
    int rate = 48000;
};

// Returns the exit code. Each check prints one line and returns before anything is written.
int WriteSignal(const SignalOptions& o)
{
    SignalKind kind;
    if (!ParseSignalKind(o.kind, kind))
    {
        std::fprintf(stderr, "cirrane signal: --kind %s is not one of pink, clicks, demo\n", o.kind.c_str());
        return kBadInputExitCode;
    }
    // Zero is refused and 3600 accepted. The upper limit also bounds the memory, as the signal is
    // held whole.
    if (!(std::isfinite(o.seconds) && o.seconds > 0.0 && o.seconds <= 3600.0))
    {
        std::fprintf(stderr, "cirrane signal: --seconds takes a length from 0 to 3600\n");
        return kBadInputExitCode;
    }
    if (!IsSupportedSampleRate(o.rate))
    {
        std::fprintf(stderr, "cirrane signal: --rate %d is outside %d to %d Hz\n", o.rate, kLowestSampleRate,
                     kHighestSampleRate);
        return kBadInputExitCode;
    }
    AudioData audio;
    audio.sampleRate = o.rate;
    // The length is rounded to the nearest frame: 8 s at 48000 Hz makes 384000.
    audio.channels.push_back(MakeSignal(kind, std::llround(o.seconds * o.rate), o.rate));
    std::string error;
    if (!WriteWavFile(o.out, audio, SampleFormat::kFloat32, error))
    {
        std::fprintf(stderr, "cirrane signal: %s\n", error.c_str());
        return kBadInputExitCode;
    }
    return 0;
}
}

void RegisterSignalCommand(CLI::App& app, CommandContext& context)
{
    auto o = std::make_shared<SignalOptions>();
    CLI::App* cmd = app.add_subcommand("signal", "Write a mono test signal as a 32-bit float WAV");
    cmd->add_option("OUT", o->out, "Output WAV file")->required();
    cmd->add_option("--kind", o->kind, "pink (noise), clicks (two a second) or demo (noise bursts with clicks)");
    cmd->add_option("--seconds", o->seconds, "Length in seconds (default 8)");
    cmd->add_option("--rate", o->rate, "Sample rate in Hz (default 48000)");
    // The shared pointer keeps the options alive until parsing runs this. Unlike the render
    // command, it sets exitCode on success too, to 0.
    cmd->callback([o, &context] { context.exitCode = WriteSignal(*o); });
}
