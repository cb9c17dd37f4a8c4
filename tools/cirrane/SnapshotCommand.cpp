/*
 * Builds the plug-in without a host, sets its parameters through a driver, draws its editor
 * offscreen and writes the picture as a PNG. The options and the output name are checked before
 * the plug-in is created, and the output is created only once the PNG bytes exist, so a failed
 * drawing never gets as far as writing OUT. The animation clock is replaced while the plug-in is
 * set up and drawn.
 */
#include "tools/cirrane/SnapshotCommand.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/IGraphics.h"
#include "editor/MillisecondClock.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "framework/IEffectDriver.h"
#include "tools/cirrane/AtomicFile.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/ParameterOptions.h"
#include "tools/cirrane/ResourceFolder.h"
#include "tools/cirrane/TerminalText.h"

namespace
{
struct SnapshotOptions
{
    std::string out;
    ParameterOptions params;
    bool force = false;
};

// A fixed moment of the logo's animation (half-way up), so every snapshot shows the same frame.
uint64_t SnapshotMoment()
{
    return 1000;
}

int Snapshot(const SnapshotOptions& o, const std::string& argv0)
{
    if (const std::string problem = CheckParameterOptions(o.params); !problem.empty())
    {
        PrintCommandError("snapshot", problem);
        return kBadInputExitCode;
    }
    OutputRules rules;
    rules.force = o.force;
    rules.offersForce = true;
    rules.ending = ".png";
    OutputFile output;
    std::string error;
    if (!output.Check("OUT", o.out, rules, error))
    {
        PrintCommandError("snapshot", error);
        return kBadInputExitCode;
    }
    // Set before the plug-in exists, so that its construction and its drawing read the same fixed
    // time. It is taken back right after the drawing, ahead of the check of the result, so the
    // failure path restores it too.
    SetMillisecondClockSource(SnapshotMoment);
    PlatformContext platform;
    platform.resourceSearchPath = FindResourceFolder(argv0.c_str());
    platform.makeEditor = MakeOffscreenCirraneEditor;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    IEffectDriver driver(*plug, ApiKind::kStandalone);
    // Must come before the drawing, or the picture would show the defaults.
    ApplyParameterOptions(driver, o.params);
    // Null when there is no editor or it is not an IGraphics; both end in the same message as a
    // failed drawing, with the status for a failure rather than for bad input.
    auto* editor = dynamic_cast<IGraphics*>(plug->Editor());
    std::vector<uint8_t> png;
    const bool drawn = editor && SnapshotEditorPngBytes(*editor, png);
    SetMillisecondClockSource(nullptr);
    if (!drawn)
    {
        PrintCommandError("snapshot", "cannot draw the editor");
        return kFailureExitCode;
    }
    if (!output.Create(error) || !output.WriteAll(png.data(), png.size(), error) || !output.Commit(error))
    {
        PrintCommandError("snapshot", error);
        return kBadInputExitCode;
    }
    // An interrupt during Commit waited for it; the status still tells of it.
    ExitIfInterrupted();
    return 0;
}
}

void RegisterSnapshotCommand(CLI::App& app, CommandContext& context)
{
    auto o = std::make_shared<SnapshotOptions>();
    CLI::App* cmd = app.add_subcommand("snapshot", "Draw the plug-in's editor into a PNG file");
    cmd->add_option("OUT", o->out, "PNG file to write (its name ends in .png)")->required();
    AddParameterOptions(*cmd, o->params);
    cmd->add_flag("--force", o->force, "Replace OUT even when read-only or hard-linked");
    cmd->callback([o, &context] { context.exitCode = Snapshot(*o, context.argv0); });
}
