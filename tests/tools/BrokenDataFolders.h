#pragma once

#include <string>
#include <vector>

// Ways a data folder can be broken while it still holds its marker file, each
// built from a copy of the shipped data: the loader must report each one as
// an incomplete set, and every host refuse it.
struct BrokenDataFolder
{
    std::string name;   // what is broken, for test messages
    std::string says;   // a piece of the message naming what is missing
};

const std::vector<BrokenDataFolder>& BrokenDataFolders();

// Writes the broken folder `name` at folder (which must not exist yet) from
// the data folder `shipped` (its artwork included). False when the case is unknown.
bool MakeBrokenDataFolder(const std::string& name, const std::string& shipped, const std::string& folder);
