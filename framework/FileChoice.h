#pragma once

#include <string>

// A data file the user chose for the plug-in (its measured set) and how
// loading it went, as the editor shows it. Copied between threads whole.
struct FileChoice
{
    std::string path;     // as chosen; empty for the shipped data
    std::string name;     // what the editor shows for the data in use
    std::string message;  // one line to show: why a file was refused or is missing; empty when none
    // When the data in use leave directions uncovered, how much they cover
    // ("covers 181 of 2354 directions"); empty when they cover them all.
    std::string coverage;
    bool loading = false;  // a file is being loaded off the editor's thread
    unsigned serial = 0;   // changes with every choice and outcome
};

// The data in use as an editor names them: the name, and how much they cover
// when that is not everything.
inline std::string ShownName(const FileChoice& choice)
{
    return choice.coverage.empty() ? choice.name : choice.name + ", " + choice.coverage;
}
