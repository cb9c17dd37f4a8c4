// The cirrane command-line tool: one registration function per subcommand.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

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
    // Bare: the help, and the usage error's exit code as before. A first word
    // that is no option and no command: named in the error.
    if (argc < 2)
    {
        std::fputs(app.help().c_str(), stdout);
        return kBadInputExitCode;
    }
    std::string known;
    bool isCommand = false;
    for (const CLI::App* sub : app.get_subcommands({}))
    {
        known += (known.empty() ? "" : ", ") + sub->get_name();
        isCommand = isCommand || sub->get_name() == argv[1];
    }
    if (argv[1][0] != '-' && !isCommand)
    {
        std::fprintf(stderr, "cirrane: unknown command '%s' (commands: %s; see cirrane --help)\n", argv[1],
                     known.c_str());
        return kBadInputExitCode;
    }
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
