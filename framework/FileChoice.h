#pragma once

#include <string>

// A data file the user chose for the plug-in (its measured set) and how
// loading it went, as the editor shows it. Copied between threads whole.
struct FileChoice
{
    std::string path;      // as chosen; empty for the shipped data
    std::string name;      // what the editor shows for the data in use
    std::string message;   // one line to show: why a file was refused or is missing; empty when none
    std::string coverage;  // one line on what the data in use covers; empty when not known
    bool loading = false;  // a file is being loaded off the editor's thread
    unsigned serial = 0;   // changes with every choice and outcome
};
