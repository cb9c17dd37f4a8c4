// The cirrane command-line tool: one registration function per subcommand.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CirraneVersion.h"
#include "engine/hrtf/HrtfFileSet.h"
#include "tools/cirrane/AtomicFile.h"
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
// CLI11's errors in the tool's words: one line, "cirrane <command>: ...",
// naming the option or word at fault and what it should be.

// The program, then each subcommand the parse went into.
std::vector<const CLI::App*> ParsedChain(const CLI::App& app)
{
    std::vector<const CLI::App*> chain = {&app};
    while (!chain.back()->get_subcommands().empty())
        chain.push_back(chain.back()->get_subcommands().front());
    return chain;
}

// "hrtf plot" for that subcommand; empty for the program itself.
std::string CommandOf(const CLI::App& app)
{
    std::string name;
    for (const CLI::App* a = &app; a->get_parent(); a = a->get_parent())
        name = a->get_name() + (name.empty() ? "" : " " + name);
    return name;
}

std::string Invocation(const CLI::App& app)
{
    const std::string command = CommandOf(app);
    return command.empty() ? "cirrane" : "cirrane " + command;
}

std::vector<std::string> OptionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options())
    {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            names.push_back("-" + name);
    }
    return names;
}

std::vector<std::string> CommandNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({}))
        names.push_back(sub->get_name());
    return names;
}

std::string Joined(const std::vector<std::string>& words, const char* separator)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : separator) + word;
    return text;
}

// "cirrane render IN OUT [options]"
std::string Usage(const CLI::App& app)
{
    std::string usage = Invocation(app);
    for (const CLI::Option* option : app.get_options())
        if (!option->nonpositional())
            usage += " " + option->get_name(true);
    return usage + " [options]";
}

// Insertions, deletions, substitutions and swaps of neighbours, each 1.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
        {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The candidate nearest to typed when it is near enough to be what was meant
// (at most two edits, and at most a third of the longer name without its
// dashes); else empty.
std::string Closest(const std::string& typed, const std::vector<std::string>& candidates)
{
    auto core = [](const std::string& s) { return s.size() - std::min(s.find_first_not_of('-'), s.size()); };
    std::string best;
    size_t bestDistance = 3;
    for (const std::string& candidate : candidates)
    {
        const size_t distance = EditDistance(typed, candidate);
        if (distance < bestDistance && distance * 3 <= std::max(core(typed), core(candidate)))
        {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

bool IsNumber(const std::string& word)
{
    char* end = nullptr;
    std::strtod(word.c_str(), &end);
    return !word.empty() && end && *end == '\0';
}

// A word of the command line that app did not take.
std::string UnknownWord(const CLI::App& app, const std::string& word)
{
    const std::vector<std::string> commands = CommandNames(app);
    if (word.size() > 1 && word[0] == '-' && !IsNumber(word))
    {
        const std::string name = word.substr(0, word.find('='));
        const std::string near = Closest(name, OptionNames(app));
        if (!near.empty())
            return "unknown option '" + name + "'; did you mean '" + near + "'?";
        return "unknown option '" + name + "' (see " + Invocation(app) + " --help)";
    }
    if (!commands.empty())
    {
        const std::string near = Closest(word, commands);
        if (!near.empty())
            return "unknown command '" + word + "'; did you mean '" + near + "'?";
        return "unknown command '" + word + "' (commands: " + Joined(commands, ", ") + "; see " + Invocation(app) +
               " --help)";
    }
    return "unexpected argument '" + word + "' (usage: " + Usage(app) + ")";
}

// What an option's value must be, from its CLI11 type ("FLOAT", "INT", "TEXT").
std::string ValueWords(const CLI::Option& option)
{
    const std::string type = option.get_type_name().substr(0, option.get_type_name().find(':'));
    if (type == "FLOAT")
        return "a number";
    if (type == "INT" || type == "UINT")
        return "a whole number";
    return "a value";
}

// The option named in a CLI11 message, searched from the innermost command out.
const CLI::Option* FindOption(const std::vector<const CLI::App*>& chain, const std::string& name,
                              const CLI::App*& owner)
{
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (const CLI::Option* option = (*it)->get_option_no_throw(name))
        {
            owner = *it;
            return option;
        }
    return nullptr;
}

// The message for a parse error, and in owner the command it belongs to.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& e, const CLI::App*& owner)
{
    const std::vector<const CLI::App*> chain = ParsedChain(app);
    owner = chain.back();
    // A word no command took comes first: it is most often why the rest failed
    // (a misspelt option leaves its value to fill a positional argument).
    for (const CLI::App* a : chain)
        if (const std::vector<std::string> left = a->remaining(); !left.empty())
        {
            owner = a;
            return UnknownWord(*a, left.front());
        }

    const std::string what = e.what();
    if (e.get_name() == "ConversionError" && what.rfind("Could not convert: ", 0) == 0)
    {
        const size_t start = std::string("Could not convert: ").size();
        const std::string name = what.substr(start, what.find(" = ", start) - start);
        if (const CLI::Option* option = FindOption(chain, name, owner))
            return name + " takes " + (option->get_items_expected_max() == 0 ? "no value" : ValueWords(*option)) +
                   ", not '" + Joined(option->results(), " ") + "'";
    }
    if (e.get_name() == "ArgumentMismatch")
    {
        // "NAME: 1 required FLOAT missing", "NAME: At Most 1 required but received 2".
        const size_t colon = what.find(": ");
        const std::string name = what.substr(0, colon);
        const CLI::Option* option = colon == std::string::npos ? nullptr : FindOption(chain, name, owner);
        if (option && what.find(" missing", colon) != std::string::npos)
            return name + " takes " + ValueWords(*option) + "; none was given";
        if (option && what.find(": At Most ", colon) == colon)
            return name + " is given more than once";
    }
    if (e.get_name() == "RequiredError")
    {
        // The first missing piece, looked for in the order CLI11 checks them.
        for (const CLI::App* a : chain)
        {
            owner = a;
            for (const CLI::Option* option : a->get_options())
                if (option->get_required() && option->count() == 0)
                    return option->nonpositional()
                               ? option->get_name() + " is required"
                               : "missing " + option->get_name(true) + " (usage: " + Usage(*a) + ")";
            if (a->get_require_subcommand_min() > 0 && a->get_subcommands().empty())
                return "missing a command (commands: " + Joined(CommandNames(*a), ", ") + "; see " + Invocation(*a) +
                       " --help)";
        }
        owner = chain.back();
    }
    return what.substr(0, what.find('\n'));
}

int Run(int argc, char** argv)
{
    // The hidden mode in which a child of this program reads a SOFA file.
    if (const std::optional<int> childExit = RunSofaReaderChildMode(argc, argv))
        return *childExit;
    // Every SOFA file the commands read, the plug-in's choices included, is
    // parsed in a child: libmysofa never runs in this process.
    SetSofaSetReader(&ReadSofaSetInChild);
    CLI::App app("Tools of the Cirrane binaural panner", "cirrane");
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("cirrane ") + kCirraneVersionText, "Print the version and exit");
    CommandContext context;
    context.argv0 = argc > 0 ? argv[0] : "";
    RegisterHrtfCommand(app, context);
    RegisterInfoCommand(app, context);
    RegisterRenderCommand(app, context);
    RegisterSignalCommand(app, context);
    RegisterSnapshotCommand(app, context);
    // Bare: the help, and the usage error's exit code.
    if (argc < 2)
    {
        std::fputs(app.help().c_str(), stdout);
        return kBadInputExitCode;
    }
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::ParseError& e)
    {
        // Help and version are "errors" that succeed.
        if (e.get_exit_code() == 0)
        {
            std::ostringstream out, err;
            app.exit(e, out, err);
            std::fputs(out.str().c_str(), stdout);
            return 0;
        }
        const CLI::App* owner = &app;
        const std::string message = ParseErrorText(app, e, owner);
        PrintCommandError(CommandOf(*owner).c_str(), message);
        return kBadInputExitCode;
    }
    // A command reports every error as bad input; the writers know when it was the system's.
    return context.exitCode == kBadInputExitCode ? ErrorExitCode() : context.exitCode;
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
        return kFailureExitCode;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "cirrane: %s\n", PrintableText(e.what()).c_str());
        return kFailureExitCode;
    }
    catch (...)
    {
        std::fputs("cirrane: unexpected error\n", stderr);
        return kFailureExitCode;
    }
}
