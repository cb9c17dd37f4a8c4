#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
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
std::string Words(const std::string& text)
{
    std::istringstream in(text);
    std::string joined;
    for (std::string word; in >> word;)
        joined += " " + word;
    return joined + " ";
}

// The first word of each line of a help text that lists options ("  -h,--help ...")
// or subcommands ("  render ...") under a heading.
std::vector<std::string> Listed(const std::string& help, const std::string& heading)
{
    std::vector<std::string> words;
    std::istringstream in(help.substr(std::min(help.size(), help.find(heading + "\n"))));
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line) && line.rfind("  ", 0) == 0)
        words.push_back(line.substr(2, line.find(' ', 2) - 2));
    return words;
}

// Long options ("--azimuth") a help text lists.
std::set<std::string> HelpOptions(const std::string& help)
{
    std::set<std::string> options;
    for (const std::string& word : Listed(help, "Options:"))
        if (const size_t at = word.find("--"); at != std::string::npos)
            options.insert(word.substr(at));
    return options;
}

std::vector<std::string> HelpSubcommands(const std::string& help)
{
    return Listed(help, "Subcommands:");
}

// The option as a word of its own: "--state" is not found in "--save-state" or "--states".
bool NamesOption(const std::string& page, const std::string& option)
{
    auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
    for (size_t at = page.find(option); at != std::string::npos; at = page.find(option, at + 1))
    {
        const size_t end = at + option.size();
        if ((at == 0 || !partOfName(page[at - 1])) && (end == page.size() || !partOfName(page[end])))
            return true;
    }
    return false;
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

TEST(ManPage, AgreesWithEveryHelpTheToolPrints)
{
    const std::string page = Words(ShowManPage().out);
    ASSERT_FALSE(page.empty());
    // Each help the tool prints, from the top down through its subcommands.
    std::vector<std::vector<std::string>> commands(1);
    std::set<std::string> everyOption;
    for (size_t i = 0; i < commands.size(); ++i)
    {
        const ProgramRun help = Help(commands[i]);
        ASSERT_EQ(help.exitCode, 0) << help.err;
        const std::set<std::string> options = HelpOptions(help.out);
        everyOption.insert(options.begin(), options.end());
        if (commands[i] == std::vector<std::string>{"render"})
        {
            EXPECT_GE(options.size(), 15u) << help.out;
        }
        for (const std::string& option : options)
            EXPECT_TRUE(NamesOption(page, option))
                << "cirrane " << ::testing::PrintToString(commands[i]) << " --help lists " << option;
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

    // And the page names no option the tool does not have.
    std::istringstream words(page);
    for (std::string word; words >> word;)
        if (const size_t at = word.find("--"); at != std::string::npos)
        {
            std::string option = "--";
            for (size_t k = at + 2;
                 k < word.size() && (std::islower(static_cast<unsigned char>(word[k])) || word[k] == '-'); ++k)
                option += word[k];
            if (option.size() > 2)
            {
                EXPECT_TRUE(everyOption.count(option)) << "the man page names " << option << ", which no help lists";
            }
        }
}
