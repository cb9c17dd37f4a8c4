/*
 * Draws the plug-in's editor off screen and saves it as a PNG. Snapshot checks the parameter
 * options, fixes the clock, creates a plug-in with the offscreen editor factory, applies the
 * options and takes the picture.
 */
#include "tools/cirrane/SnapshotCommand.h"

#include <cstdio>
#include <memory>

#include "editor/CirraneEditor.h"
#include "editor/offscreen/OffscreenCirraneEditor.h"
#include "editor/IGraphics.h"
#include "editor/MillisecondClock.h"
#include "engine/plugin/CreateCirrane.h"
#include "framework/IEffectBase.h"
#include "tools/cirrane/ParameterOptions.h"
#include "tools/cirrane/ResourceFolder.h"

namespace
{
struct SnapshotOptions
{
    std::string out;
    ParameterOptions params;
};

// A fixed moment of the logo's animation (half-way up), so every snapshot shows the same frame.
uint64_t SnapshotMoment() { return 1000; }

int Snapshot(const SnapshotOptions& o, const std::string& argv0)
{
    if (const std::string problem = CheckParameterOptions(o.params); !problem.empty())
    {
        std::fprintf(stderr, "cirrane snapshot: %s\n", problem.c_str());
        return kBadInputExitCode;
    }
    // Installed before the plug-in and its editor exist, so neither sees the running time.
    SetMillisecondClockSource(SnapshotMoment);
    PlatformContext platform;
    platform.resourceSearchPath = FindResourceFolder(argv0.c_str());
    platform.makeEditor = MakeOffscreenCirraneEditor;
    std::unique_ptr<IEffectBase> plug = CreateCirrane(platform);
    // Applied before the editor is asked for, so the picture shows these values.
    ApplyParameterOptions(*plug, o.params);
    // The cast gives null if there is no editor or it is not an IGraphics; that is reported like a
    // failed write.
    auto* editor = dynamic_cast<IGraphics*>(plug->Editor());
    const bool written = editor && SnapshotEditorPng(*editor, o.out);
    // Done before the result is checked, so both outcomes leave the fixed clock behind.
    SetMillisecondClockSource(nullptr);
    if (!written)
    {
        std::fprintf(stderr, "cirrane snapshot: cannot write '%s'\n", o.out.c_str());
        return kBadInputExitCode;
    }
    return 0;
}
}

void RegisterSnapshotCommand(CLI::App& app, CommandContext& context)
{
    auto o = std::make_shared<SnapshotOptions>();
    CLI::App* cmd = app.add_subcommand("snapshot", "Draw the plug-in's editor into a PNG file");
    cmd->add_option("OUT", o->out, "PNG file to write")->required();
    AddParameterOptions(*cmd, o->params);
    // The options live in the shared pointer because parsing happens after this function returns.
    cmd->callback([o, &context] { context.exitCode = Snapshot(*o, context.argv0); });
}
