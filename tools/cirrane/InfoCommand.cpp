#include "tools/cirrane/InfoCommand.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engine/hrtf/GridConversion.h"
#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/HrtfFileSet.h"
#include "engine/plugin/Cirrane.h"
#include "engine/plugin/CreateCirrane.h"
#include "engine/plugin/SampleRates.h"
#include "framework/IEffectDriver.h"
#include "framework/IParam.h"
#include "tools/cirrane/HrtfSelection.h"
#include "tools/cirrane/ResourceFolder.h"
#include "tools/cirrane/TerminalText.h"

namespace
{
void PrintElevations(const HRTF& set)
{
    // The data counts elevations with 90 overhead; the Elevation parameter is its negative.
    std::printf("  by data elevation (90 overhead, -40 below; the Elevation parameter is the negative):\n");
    for (int e = 0; e < kHrtfElevations; ++e)
    {
        const int elevation = HrtfElevationOfIndex(e), n = set.MeasuredDirections(e);
        std::printf("  elevation %3d (Elevation %3d): %3d direction%s\n", elevation, -elevation, n, n == 1 ? "" : "s");
    }
}

// The latency at each quality, as an instance prepared the way a host
// prepares it reports it: for blocks of the engine's length or longer, and
// for shorter ones.
void PrintLatencies(const PlatformContext& platform, int rate)
{
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    IEffectDriver driver(*plug, ApiKind::kStandalone);
    const IParam& quality = *plug->ParamAt(Cirrane::kQuality);
    std::printf("Latency at %d Hz, with blocks of %d frames or more and with shorter blocks:\n", rate,
                Cirrane::kBlockLength);
    for (int q = static_cast<int>(quality.Min()); q <= static_cast<int>(quality.Max()); ++q)
    {
        int frames[2] = {};
        for (int b = 0; b < 2; ++b)
        {
            driver.Prepare(rate, b == 0 ? Cirrane::kBlockLength : Cirrane::kBlockLength / 2, 1, 2);
            driver.SetParameter(Cirrane::kQuality, q);
            frames[b] = driver.LatencyFrames();
        }
        std::printf("  %-8s %d and %d frames\n", quality.DisplayTextFor(q), frames[0], frames[1]);
    }
}

// A rate outside the plug-in's, or a --hrtf that names no data folder and no
// readable SOFA file, is refused before anything is printed; without --hrtf a
// missing shipped set is reported.
int PrintInfo(const std::string& hrtfOption, int rate, const std::string& argv0)
{
    if (!IsSupportedSampleRate(rate))
    {
        PrintCommandError("info", "--rate " + std::to_string(rate) + " is outside " +
                                      std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate));
        return kBadInputExitCode;
    }
    HrtfSelection selection;
    std::string error;
    if (!hrtfOption.empty() && !selection.Select(hrtfOption, argv0, error))
    {
        PrintCommandError("info", error);
        return kBadInputExitCode;
    }
    PlatformContext platform;
    platform.resourceSearchPath = hrtfOption.empty() || selection.Converted() ? FindResourceFolder(argv0.c_str())
                                                                              : selection.Folder();
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    const auto& cirrane = static_cast<const Cirrane&>(*plug);

    std::printf("%s %d.%d.%d by %s\n", plug->EffectName(), plug->VendorVersion() >> 16,
                (plug->VendorVersion() >> 8) & 0xff, plug->VendorVersion() & 0xff, plug->ManufacturerName());
    std::printf("Parameters:\n");
    for (int i = 0; i < plug->ParamCount(); ++i)
    {
        const IParam& p = *plug->ParamAt(i);
        char value[32], low[32], high[32];
        p.FormatValue(p.Default(), false, value, p.DisplayTextCount() > 0);
        if (p.DisplayTextCount() > 0)
        {
            // A switch or a choice: each value with its name.
            std::string texts;
            for (int t = 0; t < p.DisplayTextCount(); ++t)
            {
                int v = 0;
                const char* text = p.DisplayTextAt(t, &v);
                texts += (t == 0 ? "" : ", ") + std::to_string(v) + " " + (text != nullptr ? text : "");
            }
            std::printf("  %d %-12s %-20s default %s\n", i + 1, p.NameText(), texts.c_str(), value);
            continue;
        }
        p.FormatValue(p.Min(), false, low, false);
        p.FormatValue(p.Max(), false, high, false);
        const std::string unit = p.UnitText();
        const bool degrees = i <= Cirrane::kElevation;
        std::printf("  %d %-12s %8s to %-8s default %-6s %s\n", i + 1, p.NameText(), low, high, value,
                    degrees       ? "degrees"
                    : unit == " " ? ""
                                  : unit.c_str());
    }
    PrintLatencies(platform, rate);

    // A SOFA file, brought onto the grid in memory as the plug-in reads it:
    // every direction renders, the coverage says how each was made.
    if (selection.Converted())
    {
        const HRTF& set = *selection.Set();
        const int covered = set.MeasuredDirections();
        std::printf("HRTF set: %s (a SOFA file, converted), %d of %d directions covered (azimuths 0 to 180, mirrored "
                    "for the left half)\n",
                    PrintableText(hrtfOption).c_str(), covered, kGridDirections);
        std::printf("HRTF coverage: %s\n", selection.Coverage().c_str());
        PrintElevations(set);
        if (covered == kGridDirections)
            std::printf("HRTF set: complete\n");
        else
            std::printf("HRTF set: usable; %d directions take the nearest measurement\n", kGridDirections - covered);
        return 0;
    }

    const HRTF& set = cirrane.HrtfSet();
    if (cirrane.ResourceFolder().empty())
    {
        std::printf("HRTF set: none found; cirrane render and the plug-in refuse to run without one\n");
        return 0;
    }
    std::printf("HRTF set: %s, %d measured directions (azimuths 0 to 180, mirrored for the left half)\n",
                PrintableText(cirrane.ResourceFolder()).c_str(), set.MeasuredDirections());
    std::printf("HRTF coverage: %s\n", DescribeHrtfFolderCoverage(set).c_str());
    PrintElevations(set);
    // A folder with a damaged data file is refused whole (it holds no direction);
    // otherwise the coverage says what is missing.
    if (plug->RefusalAt(plug->SampleRate()))
        std::printf("HRTF set: incomplete, not usable: %s\n",
                    PrintableText(set.Damage().empty() ? DescribeMissingHrtfCoverage(set) : set.Damage()).c_str());
    else
        std::printf("HRTF set: complete\n");
    return 0;
}
}

void RegisterInfoCommand(CLI::App& app, CommandContext& context)
{
    struct InfoOptions
    {
        std::string hrtf;
        int rate = 48000;
    };
    auto o = std::make_shared<InfoOptions>();
    CLI::App* cmd = app.add_subcommand("info", "Show the plug-in's parameters, latency and HRTF coverage");
    cmd->add_option("--hrtf", o->hrtf, "HRTF data folder or SOFA file (default: the shipped one)");
    cmd->add_option("--rate", o->rate, "Sample rate in Hz the latency is given for (default 48000)");
    cmd->callback([o, &context] { context.exitCode = PrintInfo(o->hrtf, o->rate, context.argv0); });
}
