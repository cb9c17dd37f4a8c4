// The cirrane command-line tool: one registration function per subcommand.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "tools/cirrane/CommandContext.h"
#include "tools/cirrane/HrtfCommand.h"
#include "tools/cirrane/InfoCommand.h"
#include "tools/cirrane/RenderCommand.h"
#include "tools/cirrane/SignalCommand.h"
#include "tools/cirrane/SnapshotCommand.h"

int main(int argc, char** argv)
{
    CLI::App app("Tools of the Cirrane binaural panner", "cirrane");
    app.require_subcommand(1);
    CommandContext context;
    context.argv0 = argc > 0 ? argv[0] : "";
    RegisterHrtfCommand(app, context);
    RegisterInfoCommand(app, context);
    RegisterRenderCommand(app, context);
    RegisterSignalCommand(app, context);
    RegisterSnapshotCommand(app, context);
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        return app.exit(e) == 0 ? 0 : kBadInputExitCode;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "cirrane: %s\n", e.what());
        return 1;
    }
    return context.exitCode;
}
