/*
 * Adds the render subcommand, which plays an audio file through one plug-in instance and writes
 * the result. The parser fills a RenderOptions, and Render then checks the options and paths,
 * loads automation and state, creates the plug-in, and lets OfflineRenderer pull blocks from a
 * reading thread and push them to a writing thread. Outputs are opened only after the settings and
 * inputs have been accepted, and put in place only after the whole render has succeeded. A failure
 * found on the way is thrown as BadInput, which the command's callback turns into a message and an
 * exit code.
 */
#include "tools/cirrane/RenderCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>

#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CreateCirrane.h"
#include "engine/plugin/SampleRates.h"
#include "framework/IEffectBase.h"
#include "framework/StateBuffer.h"
#include "tools/cirrane/AtomicFile.h"
#include "tools/cirrane/BackgroundAudioIo.h"
#include "tools/cirrane/BoundedRead.h"
#include "tools/cirrane/HrtfSelection.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/OfflineRenderer.h"
#include "tools/cirrane/ParameterOptions.h"
#include "tools/cirrane/ResourceFolder.h"
#include "tools/cirrane/TerminalText.h"

namespace
{
// The options as typed. An empty string means that the option was not given, which is how Render
// decides whether there is a state, an automation file or a second output to handle.
struct RenderOptions
{
    std::string in, out;
    ParameterOptions params;
    std::optional<double> orbit;
    int block = 512;
    std::string automation, hrtf, state, saveState;
    bool bypass = false, raw = false, quiet = false, force = false;
    std::string format;  // empty: OUT's container's default
};

// Thrown for bad input; main turns it into one line on stderr and exit code 2.
struct BadInput
{
    std::string message;
};

// Draws one status line on stderr, going back to its start with a carriage return each time. The
// clock starts at construction, so Render creates the bar after the plug-in is prepared and the
// loading time does not count in the speed.
class ProgressBar
{
public:
    ProgressBar(bool enabled, int sampleRate) : mEnabled(enabled), mRate(sampleRate) {}

    void Update(int64_t done, int64_t total)
    {
        if (!mEnabled)
            return;
        const auto now = std::chrono::steady_clock::now();
        // At most ten draws a second, except that the report reaching a known total is drawn at
        // once, so the bar cannot stop short of 100%.
        if ((done < total || total == kUnknownProgressTotal) && now - mLastDraw < std::chrono::milliseconds(100))
            return;
        mLastDraw = now;
        const double elapsed = std::chrono::duration<double>(now - mStart).count();
        // Seconds of audio per second of clock time: 441000 frames at 44100 Hz done in 2 s give
        // 5x.
        const double speed = elapsed > 0 ? static_cast<double>(done) / mRate / elapsed : 0.0;
        if (total == kUnknownProgressTotal)
        {
            // No length to measure against: how much audio is done so far.
            std::fprintf(stderr, "\r%9.1f s of audio  %6.1f s  %6.1fx real time", static_cast<double>(done) / mRate,
                         elapsed, speed);
            return;
        }
        const double fraction = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(fraction * kWidth);
        std::fprintf(stderr, "\r[%-*s] %3d%%  %6.1f s  %6.1fx real time", kWidth, std::string(filled, '#').c_str(),
                     static_cast<int>(fraction * 100.0), elapsed, speed);
        // OfflineRenderer::Render holds back reports that would reach the total until its closing
        // one, so the line is ended once, on success.
        if (done >= total)
            std::fputc('\n', stderr);
    }

private:
    bool mEnabled;
    double mRate;
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point mLastDraw{};
};

// Nothing for an empty name, which leaves the sample format to ChooseAudioFileFormat; an unknown
// name throws.
std::optional<SampleFormat> ParseFormat(const std::string& name)
{
    SampleFormat format;
    if (name.empty())
        return std::nullopt;
    if (!ParseSampleFormat(name, format))
        throw BadInput{"--format " + name + " is not one of f32, s16, s24"};
    return format;
}

// The one line telling of integer samples clamped at full scale, and how far
// --gain must come down for none to be (at least 0.1 dB, rounded up to 0.1).
std::string ClippingLine(int64_t clipped, double largestPeak)
{
    // A peak of 1.5 is 3.52 dB over full scale and rounds up to 3.6. A peak of exactly 1.0 gives
    // 0, which the max below lifts to 0.1.
    const double over = std::ceil(20.0 * std::log10(largestPeak) * 10.0) / 10.0;
    char line[128];
    std::snprintf(line, sizeof line, "clipped %lld sample%s; lower --gain by %.1f dB", static_cast<long long>(clipped),
                  clipped == 1 ? "" : "s", std::max(over, 0.1));
    return line;
}

// The one line telling that a Quality switch during the input changed the
// latency: the output keeps the compensation of the input's start, so what
// follows the switch is shifted by the difference.
std::string LatencyChangeLine(int latency, const OfflineRenderer::LatencyChange& change)
{
    // Positive when the latency grew: from 100 to 612 frames, what follows comes 512 frames later.
    const int shift = change.latency - latency;
    char line[192];
    std::snprintf(line, sizeof line,
                  "warning: the latency changes from %d to %d frames at frame %lld (a Quality switch); the output "
                  "after it is %d frames %s, not realigned",
                  latency, change.latency, static_cast<long long>(change.frame), std::abs(shift),
                  shift > 0 ? "later" : "earlier");
    return line;
}

void Render(const RenderOptions& o, const std::string& argv0)
{
    if (const std::string problem = CheckParameterOptions(o.params); !problem.empty())
        throw BadInput{problem};
    // The renderer steps its loops by the block size, so a block of 0 would never get through the
    // pre-roll.
    if (o.block < 1 || o.block > 8192)
        throw BadInput{"--block " + std::to_string(o.block) + " is outside 1 to 8192"};
    // The orbit's turn is divided by this time: 0 would give 0/0 at the first frame, and a
    // negative time would take the wrapped sum below 0, which the wrap does not handle.
    if (o.orbit && !(std::isfinite(*o.orbit) && *o.orbit > 0.0))
        throw BadInput{"--orbit takes a positive number of seconds"};
    const std::optional<SampleFormat> samples = ParseFormat(o.format);

    // Every output is checked, and told apart from every file read, before
    // anything is read or written.
    std::string error;
    OutputRules rules;
    rules.force = o.force;
    rules.offersForce = true;
    AudioFileWriter output;
    OutputFile stateOutput;
    AudioFileFormat format;
    if (!output.Output().Locate("OUT", o.out, rules, error) ||
        !ChooseAudioFileFormat("OUT", o.out, samples, format, error))
        throw BadInput{error};
    std::vector<CommandOutput> outputs = {{"OUT", &output.Output()}};
    if (!o.saveState.empty())
    {
        if (!stateOutput.Locate("--save-state", o.saveState, rules, error))
            throw BadInput{error};
        outputs.push_back({"--save-state", &stateOutput});
    }
    const std::vector<CommandInput> inputs = {
        {"IN", o.in}, {"--state", o.state, "--save-state"}, {"--automation", o.automation}, {"--hrtf", o.hrtf}};
    if (!CheckDistinctFiles(inputs, outputs, error))
        throw BadInput{error};
    // Asked only once the outputs are known to be distinct from each other and from the inputs.
    if (!output.Output().Permit(error) || (!o.saveState.empty() && !stateOutput.Permit(error)))
        throw BadInput{error};

    AudioFileReader input;
    if (!input.Open(o.in, error))
        throw BadInput{error};
    // The renderer holds two input channel pointers and clamps its channel count to 2, so a wider
    // file has to be refused here.
    if (input.Channels() > 2)
        throw BadInput{"'" + o.in + "' has " + std::to_string(input.Channels()) + " channels; mono or stereo only"};
    if (!IsSupportedSampleRate(input.SampleRate()))
        throw BadInput{"'" + o.in + "' has a sample rate of " + std::to_string(input.SampleRate()) + " Hz; " +
                       std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate) + " Hz only"};

    RenderSettings settings;
    settings.parameters = o.params;
    settings.blockSize = o.block;
    settings.orbitSeconds = o.orbit;
    settings.bypass = o.bypass;
    settings.raw = o.raw;
    if (!o.automation.empty() && !LoadAutomationCsv(o.automation, settings.automation, error))
        throw BadInput{error};
    // Has to follow the loading of the automation, whose events it searches for azimuth.
    if (const std::string problem = OrbitProblem(settings); !problem.empty())
        throw BadInput{problem};
    if (!o.state.empty())
    {
        if (!ReadStateFile(o.state, settings.state, error))
            throw BadInput{error};
        // Set apart from the bytes, so that a chunk of no bytes would still count as a given state
        // and go through the check below.
        settings.haveState = true;
    }

    // --hrtf is checked as every command checks it; the set it names is the
    // plug-in's choice, like a user's in a host, after the state's.
    HrtfSelection chosen;
    if (!chosen.Select(o.hrtf, argv0, error))
        throw BadInput{error};
    settings.hrtf = o.hrtf;
    PlatformContext platform;
    platform.resourceSearchPath = FindResourceFolder(argv0.c_str());
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    // The check needs a plug-in instance, so it waits until one exists. Prepare later loads the
    // same bytes without looking for a problem, so a bad chunk must be stopped here.
    if (settings.haveState)
    {
        StateBuffer state;
        state.PutBytes(settings.state.data(), static_cast<int>(settings.state.size()));
        if (const std::string problem = plug->StateProblem(state); !problem.empty())
            throw BadInput{"state file '" + o.state + "' " + problem};
    }

    OfflineRenderer renderer(*plug);
    renderer.Prepare(settings, input.Channels(), input.SampleRate());
    chosen.Release();
    // Asked after Prepare, which has by then loaded the state and chosen the --hrtf file. A
    // message is fatal when --hrtf was given, since the user asked for that very file; otherwise
    // it becomes the warning below.
    const FileChoice choice = plug->ChosenFile();
    if (!o.hrtf.empty() && !choice.message.empty())
        throw BadInput{"--hrtf '" + o.hrtf + "': " + choice.message};
    // The shipped data matter only when no file of the user's plays.
    if (const IEffectBase::Refusal refusal = plug->RefusalAt(input.SampleRate()))
        throw BadInput{refusal.reason};
    // A state naming a file that is gone renders with the shipped set, as a
    // host plays such a project.
    if (!choice.message.empty())
        PrintCommandError("render", "state file '" + o.state + "': " + choice.message + "; the shipped set plays");

    // Before the file threads start: they inherit the signal mask.
    TakeInterrupts();
    if (!output.Open(2, input.SampleRate(), format, error))
        throw BadInput{error};
    if (!o.saveState.empty() && !stateOutput.Create(error))
        throw BadInput{error};
    // Without a terminal on stderr there is no bar, so a redirected log does not fill with redrawn
    // lines.
    ProgressBar bar(!o.quiet && isatty(STDERR_FILENO), input.SampleRate());
    // Decoding and encoding run on threads of their own, beside the rendering.
    constexpr int64_t kChunkFrames = 16384;
    // Declared after input and output, so both are destroyed before the files they work on, also
    // when something below throws.
    PrefetchingReader reader(input, kChunkFrames);
    BackgroundWriter writer(output, 2, kChunkFrames);
    // Render returns false for a failed read and a failed write alike; this flag tells them apart
    // for the message.
    bool readFailed = false;
    const bool rendered = renderer.Render(
        input.Frames(),
        [&](double* const* channels, int64_t frames) {
            const int64_t got = reader.Read(channels, frames);
            readFailed = got < 0;
            return got;
        },
        [&](const double* const* channels, int64_t frames) { return writer.Write(channels, frames); },
        [&](int64_t done, int64_t total) {
            // The callback is passed even when the bar is off, because interrupts are polled here
            // while rendering.
            bar.Update(done, total);
            ExitIfInterrupted();
        });
    // Finished before the results are judged, also after a failed render, because it supplies the
    // error text for a failed write.
    const bool written = writer.Finish(error);
    ExitIfInterrupted();
    if (readFailed)
        throw BadInput{"error reading '" + o.in + "'"};
    if (!rendered || !written)
        throw BadInput{error.empty() ? "cannot write '" + o.out + "'" : error};
    if (!o.saveState.empty())
    {
        // Prepare took this chunk before the first automation events and the orbit were applied,
        // so it holds the starting settings and not those at the end of the file.
        const std::vector<uint8_t>& state = renderer.SavedState();
        if (!stateOutput.WriteAll(state.data(), state.size(), error))
            throw BadInput{error};
    }
    {
        // Both files are put in place, or an interrupt comes after both.
        DeferInterrupts defer;
        if (!output.Commit(error))
            throw BadInput{error.empty() ? "cannot write '" + o.out + "'" : error};
        if (!o.saveState.empty() && !stateOutput.Commit(error))
            throw BadInput{error};
    }
    ExitIfInterrupted();
    if (output.ClippedSamples() > 0)
        PrintCommandError("render", ClippingLine(output.ClippedSamples(), output.LargestClippedPeak()));
    // Raw output was never compensated, so there is no alignment for a latency change to upset.
    if (const OfflineRenderer::LatencyChange change = renderer.FirstLatencyChange(); change.frame >= 0 && !o.raw)
        PrintCommandError("render", LatencyChangeLine(renderer.Latency(), change));
}
}

void RegisterRenderCommand(CLI::App& app, CommandContext& context)
{
    // Shared because parsing happens after this function has returned: the options refer to these
    // fields, and the callback's copy of the pointer keeps them alive. context is captured by
    // reference and must itself outlive the parsing.
    auto o = std::make_shared<RenderOptions>();
    CLI::App* cmd = app.add_subcommand("render", "Render an audio file through one instance of the plug-in");
    cmd->add_option("IN", o->in, "Input audio file (mono or stereo, any format libsndfile reads)")->required();
    cmd->add_option("OUT", o->out, "Output audio file, stereo at the input's rate: .wav, .flac, .aiff, .aif or .ogg")
        ->required();
    AddParameterOptions(*cmd, o->params);
    cmd->add_option("--block", o->block, "Frames per processing call, 1 to 8192 (default 512)");
    cmd->add_option("--automation", o->automation, "CSV of parameter changes: frame,parameter,value");
    cmd->add_option("--orbit", o->orbit, "Circle the head once every SECONDS (drives Azimuth)");
    cmd->add_option("--hrtf", o->hrtf, "HRTF set: a SOFA file or a data folder (saved in the state)");
    cmd->add_option("--state", o->state, "Load a saved state chunk first (its HRTF file too)");
    cmd->add_option("--save-state", o->saveState, "Write the state chunk after the settings are applied");
    cmd->add_flag("--bypass", o->bypass, "Start bypassed (the input, delayed like the processed signal)");
    cmd->add_flag("--raw", o->raw, "Keep the plug-in's latency at the start of the output");
    cmd->add_option("--format", o->format,
                    "Samples: f32, s16 (TPDF-dithered) or s24 (rounded); default f32, s24 for .flac; not for .ogg");
    cmd->add_flag("--quiet", o->quiet, "No progress bar");
    cmd->add_flag("--force", o->force, "Replace OUT or the --save-state file even when read-only or hard-linked");
    // Only BadInput is turned into an exit code here; any other exception passes on to the caller
    // of the parser.
    cmd->callback([o, &context] {
        try
        {
            Render(*o, context.argv0);
        }
        catch (const BadInput& e)
        {
            PrintCommandError("render", e.message);
            context.exitCode = kBadInputExitCode;
        }
    });
}
