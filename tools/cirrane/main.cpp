// The cirrane command-line tool: one registration function per subcommand.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <string>

#include "tools/cirrane/CommandContext.h"
#include "tools/cirrane/HrtfCommand.h"
#include "tools/cirrane/InfoCommand.h"
#include "tools/cirrane/RenderCommand.h"
#include "tools/cirrane/SignalCommand.h"
#include "tools/cirrane/SnapshotCommand.h"
#include "tools/cirrane/SofaChildReader.h"
#include "tools/cirrane/TerminalText.h"

namespace
{
// CLI11's messages quote the arguments: each line made printable.
void PrintLines(const std::string& text, std::FILE* to)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        std::fputs((PrintableText(line) + "\n").c_str(), to);
}

int Run(int argc, char** argv)
{
    // The hidden mode in which a child of this program reads a SOFA file.
    if (const std::optional<int> childExit = RunSofaReaderChildMode(argc, argv))
        return *childExit;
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
        std::fprintf(stderr, "cirrane: unknown command '%s' (commands: %s; see cirrane --help)\n",
                     PrintableText(argv[1]).c_str(), known.c_str());
        return kBadInputExitCode;
    }
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        std::ostringstream out, err;
        const int code = app.exit(e, out, err);
        std::fputs(out.str().c_str(), stdout);
        PrintLines(err.str(), stderr);
        return code == 0 ? 0 : kBadInputExitCode;
    }
    return context.exitCode;
}
}  // namespace

// Every exception ends here, whether from setting up the commands, parsing or
// running one: one line on stderr.
int main(int argc, char** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::bad_alloc&)
    {
        // A constant line: printing it allocates nothing.
        std::fputs("cirrane: out of memory\n", stderr);
        return 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "cirrane: %s\n", PrintableText(e.what()).c_str());
        return 1;
    }
    catch (...)
    {
        std::fputs("cirrane: unexpected error\n", stderr);
        return 1;
    }
}
