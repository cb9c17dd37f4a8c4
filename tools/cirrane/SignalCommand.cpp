/*
 * Checks the options, synthesizes the whole signal in memory and writes it out as one channel.
 * Registration binds the command line to a shared options struct; the parser's callback then runs
 * the job and leaves its status in the context. The output path and format are settled before any
 * sample is made, so a bad name fails at once, and Commit comes only after all samples are
 * written.
 */
#include "tools/cirrane/SignalCommand.h"

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugin/SampleRates.h"
#include "tools/cirrane/AudioFile.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/TerminalText.h"
#include "tools/cirrane/TestSignals.h"

namespace
{
struct SignalOptions
{
    std::string out;
    std::string kind = "demo";
    double seconds = 8.0;
    int rate = 48000;
    std::string format;  // empty: OUT's container's default
    bool force = false;
};

int WriteSignal(const SignalOptions& o)
{
    SignalKind kind;
    if (!ParseSignalKind(o.kind, kind))
    {
        PrintCommandError("signal", "--kind " + o.kind + " is not one of pink, clicks, demo");
        return kBadInputExitCode;
    }
    // The upper bound also limits memory, as the signal is held whole in doubles: 3600 s at 48000
    // Hz is 172,800,000 frames, about 1.4 GB.
    if (!(std::isfinite(o.seconds) && o.seconds > 0.0 && o.seconds <= 3600.0))
    {
        PrintCommandError("signal", "--seconds takes a length above 0 and up to 3600");
        return kBadInputExitCode;
    }
    if (!IsSupportedSampleRate(o.rate))
    {
        PrintCommandError("signal", "--rate " + std::to_string(o.rate) + " is outside " +
                                        std::to_string(kLowestSampleRate) + " to " +
                                        std::to_string(kHighestSampleRate) + " Hz");
        return kBadInputExitCode;
    }
    // Stays empty without --format, which leaves the choice to ChooseAudioFileFormat.
    std::optional<SampleFormat> samples;
    if (!o.format.empty())
    {
        SampleFormat parsed;
        if (!ParseSampleFormat(o.format, parsed))
        {
            PrintCommandError("signal", "--format " + o.format + " is not one of f32, s16, s24");
            return kBadInputExitCode;
        }
        samples = parsed;
    }
    OutputRules rules;
    rules.force = o.force;
    rules.offersForce = true;
    AudioFileWriter writer;
    std::string error;
    AudioFileFormat format;
    if (!writer.Prepare("OUT", o.out, rules, error) || !ChooseAudioFileFormat("OUT", o.out, samples, format, error))
    {
        PrintCommandError("signal", error);
        return kBadInputExitCode;
    }
    // The length is rounded to the nearest frame: 0.33333 s at 48000 Hz is 15999.84, so 16000
    // frames.
    const std::vector<double> signal = MakeSignal(kind, std::llround(o.seconds * o.rate), o.rate);
    const double* channels[] = {signal.data()};
    // Every kind peaks at -1 dBFS or below, so integer samples never clip.
    if (!writer.Open(1, o.rate, format, error) || !writer.Write(channels, static_cast<int64_t>(signal.size()), error) ||
        !writer.Commit(error))
    {
        PrintCommandError("signal", error);
        return kBadInputExitCode;
    }
    // An interrupt during Commit waited for it; the status still tells of it.
    ExitIfInterrupted();
    return 0;
}
}

void RegisterSignalCommand(CLI::App& app, CommandContext& context)
{
    // The parser writes into these options after this function has returned; the callback's copy
    // of the pointer keeps them alive until then. The context is held by reference, so it must
    // outlive the parsing.
    auto o = std::make_shared<SignalOptions>();
    CLI::App* cmd = app.add_subcommand("signal", "Write a mono test signal, peaking at -1 dBFS or below");
    cmd->add_option("OUT", o->out, "Output audio file: .wav, .flac, .aiff, .aif or .ogg")->required();
    cmd->add_option("--kind", o->kind, "pink (noise), clicks (two a second) or demo (noise bursts with clicks)");
    cmd->add_option("--seconds", o->seconds, "Length in seconds (default 8)");
    cmd->add_option("--rate", o->rate, "Sample rate in Hz (default 48000)");
    cmd->add_option("--format", o->format, "Samples: f32, s16 (TPDF-dithered) or s24; default f32, s24 for .flac");
    cmd->add_flag("--force", o->force, "Replace OUT even when read-only or hard-linked");
    cmd->callback([o, &context] { context.exitCode = WriteSignal(*o); });
}
