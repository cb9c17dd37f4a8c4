#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

// The man page as man-db shows it, against what the tool's own help lists.
namespace
{
ProgramRun ShowManPage()
{
    return RunProgram("/usr/bin/env", {"MANWIDTH=80", "man", "--warnings", "-l", CIRRANE_MAN_PAGE});
}

// Runs of blanks and line ends as one blank, so that filled text reads as typed.
std::string Words(const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); }

// Long options ("--azimuth") a help text lists, and the subcommands under "Subcommands:".
std::set<std::string> HelpOptions(const std::string& help)
{
    std::set<std::string> options;
    const std::regex option(R"((?:^|[ ,])(--[a-z][a-z-]*))");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[1]);
    return options;
}

std::vector<std::string> HelpSubcommands(const std::string& help)
{
    std::vector<std::string> names;
    const size_t at = help.find("Subcommands:");
    if (at == std::string::npos)
        return names;
    const std::regex line(R"(\n  ([a-z]+) )");
    for (auto it = std::sregex_iterator(help.begin() + static_cast<long>(at), help.end(), line);
         it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

ProgramRun Help(std::vector<std::string> command)
{
    command.push_back("--help");
    return RunProgram(CIRRANE_TOOL, command);
}
}

TEST(ManPage, RendersWithoutWarnings)
{
    const ProgramRun man = ShowManPage();
    EXPECT_EQ(man.exitCode, 0);
    EXPECT_EQ(man.err, "");
    EXPECT_NE(man.out.find("cirrane render IN OUT"), std::string::npos) << man.out;
}

TEST(ManPage, ListsEveryOptionOfEveryHelp)
{
    const std::string page = Words(ShowManPage().out);
    ASSERT_FALSE(page.empty());
    // Each help the tool prints, from the top down through its subcommands.
    std::vector<std::vector<std::string>> commands(1);
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const ProgramRun help = Help(commands[i]);
        ASSERT_EQ(help.exitCode, 0) << help.err;
        const std::set<std::string> options = HelpOptions(help.out);
        if (commands[i] == std::vector<std::string>{"render"})
        {
            EXPECT_GE(options.size(), 15u) << help.out;
        }
        for (const std::string& option : options)
            EXPECT_NE(page.find(option), std::string::npos) << "cirrane " << ::testing::PrintToString(commands[i])
                                                            << " --help lists " << option;
        for (const std::string& sub : HelpSubcommands(help.out))
        {
            std::vector<std::string> command = commands[i];
            command.push_back(sub);
            std::string words = "cirrane";
            for (const std::string& w : command)
                words += " " + w;
            EXPECT_NE(page.find(words), std::string::npos) << words << " is not in the man page";
            commands.push_back(command);
        }
    }
    EXPECT_GE(commands.size(), 6u);  // the tool and its subcommands
}
