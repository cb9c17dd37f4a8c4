/*
 * Adds the "hrtf" subcommands to the command line and runs them from their callbacks. Parsing
 * fills an options struct, the callback hands it to the import or to Plot, and an error text that
 * comes back is printed and turned into an exit code in the shared context. The callbacks hold
 * that context by reference, so it must outlive the parsing.
 */
#include "tools/cirrane/HrtfCommand.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CreateCirrane.h"
#include "engine/plugin/SampleRates.h"
#include "tools/cirrane/HrtfImport.h"
#include "tools/cirrane/HrtfPlot.h"
#include "tools/cirrane/HrtfSelection.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/ParameterOptions.h"
#include "tools/cirrane/ResourceFolder.h"
#include "tools/cirrane/TerminalText.h"

namespace
{
struct ImportOptions
{
    std::string sofa;
    std::string outFolder;
};

struct PlotOptions
{
    std::string out;
    std::string hrtf;
    double elevation = 0.0;
    int rate = 48000;
};

bool EndsWithPng(std::string path)
{
    // Works on its own copy, so the caller's path keeps its case. The lambda takes unsigned char
    // because tolower is undefined for negative values. "a.PNG" passes; ".png" alone does not, as
    // the size must exceed 4.
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
}

// Every option is checked before anything is drawn or written.
bool Plot(const PlotOptions& o, const std::string& argv0, std::string& error)
{
    // Only the elevation is filled in, so that CheckParameterOptions can judge its range.
    ParameterOptions elevation;
    elevation.elevation = o.elevation;
    // The chain stops at the first problem. Its second condition assigns error while testing it,
    // which is why that branch has an empty body.
    if (!EndsWithPng(o.out))
        error = "OUT '" + o.out + "' must be a .png file";
    else if (error = CheckParameterOptions(elevation); !error.empty())
        ;
    else if (!IsSupportedSampleRate(o.rate))
        error = "--rate " + std::to_string(o.rate) + " is outside " + std::to_string(kLowestSampleRate) + " to " +
                std::to_string(kHighestSampleRate);
    if (!error.empty())
        return false;

    HrtfSelection set;
    if (!set.Select(o.hrtf, argv0, error))
        return false;
    PlatformContext platform;
    // A folder is given to the plug-in directly as its resources. With a SOFA file the plug-in
    // starts from the normal resource folder, and ChooseFile switches the set afterwards.
    platform.resourceSearchPath = set.Converted() ? FindResourceFolder(argv0.c_str()) : set.Folder();
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    // A SOFA file is the plug-in's choice, as a user's in a host; the
    // selection's share makes the choice find the set already loaded.
    if (set.Converted())
        if (const std::string problem = plug->ChooseFile(o.hrtf); !problem.empty())
        {
            error = "--hrtf '" + o.hrtf + "': " + problem;
            return false;
        }
    // Must follow ChooseFile, which finds the loaded set through the share given up here.
    set.Release();
    // Asked before the series are computed, so a rate the plug-in refuses ends with its reason and
    // no PNG is drawn.
    if (const IEffectBase::Refusal refusal = plug->RefusalAt(o.rate))
    {
        error = refusal.reason;
        return false;
    }
    return DrawHrtfPlotPng(ComputeHrtfPlotSeries(*plug, o.elevation, o.rate), o.out, error);
}
}

void RegisterHrtfCommand(CLI::App& app, CommandContext& context)
{
    CLI::App* hrtf = app.add_subcommand("hrtf", "Measured head-related responses");
    // Exactly one of the subcommands must follow; a bare "hrtf" is a usage error.
    hrtf->require_subcommand(1);

    // Owned by the callback; CLI11 keeps it as long as the app.
    auto options = std::make_shared<ImportOptions>();
    CLI::App* importCommand = hrtf->add_subcommand(
        "import", "Convert a SOFA SimpleFreeFieldHRIR file into a data folder (written whole, or not at all)");
    // CLI11 keeps references to these strings and fills them during parsing, after this function
    // has returned. They therefore live in the shared struct and not on the stack.
    importCommand->add_option("FILE", options->sofa, "SOFA file to read")->required();
    importCommand->add_option("OUTDIR", options->outFolder, "Data folder to create or update")->required();
    importCommand->callback([options, &context] {
        // Taken from the start, so that an interrupt during the read is acted on at a safe point.
        TakeInterrupts();
        ImportSummary summary;
        std::string error;
        if (!ImportSofaFile(options->sofa, options->outFolder, summary, error))
        {
            PrintCommandError("hrtf import", error);
            context.exitCode = kBadInputExitCode;
            return;
        }
        std::fputs(DescribeImport(summary, options->outFolder).c_str(), stdout);
    });

    auto plot = std::make_shared<PlotOptions>();
    CLI::App* draw = hrtf->add_subcommand(
        "plot", "Draw interaural time and level differences and both ears' magnitude responses into a PNG file");
    draw->add_option("OUT", plot->out, "PNG file to write")->required();
    draw->add_option("--hrtf", plot->hrtf, "HRTF data folder or SOFA file (default: the shipped one)");
    draw->add_option("--elevation", plot->elevation, "Elevation in degrees, -90 (overhead) to 40 (below); default 0");
    draw->add_option("--rate", plot->rate, "Sample rate in Hz the responses are built for (default 48000)");
    draw->callback([plot, &context] {
        std::string error;
        if (!Plot(*plot, context.argv0, error))
        {
            PrintCommandError("hrtf plot", error);
            context.exitCode = kBadInputExitCode;
        }
    });
}
