#pragma once

#include <memory>
#include <string>

#include "engine/hrtf/Hrtf.h"

// The HRTF set a command uses, from its --hrtf option: empty for the shipped
// data folder, a data folder (see IsResourceFolder), or anything else read as
// a SOFA file through AcquireHrtfFile and held by this object until Release,
// so that a plug-in choosing the same file gets the same set without reading
// it again. Main thread.
class HrtfSelection
{
public:
    // False with a one-line reason for bad input, naming the option as the
    // user gave it; the selection is then empty.
    bool Select(const std::string& option, const std::string& argv0, std::string& error);
    // The data folder: the shipped one or the option's; empty for a SOFA file.
    const std::string& Folder() const { return mFolder; }
    // Whether the option named a SOFA file (brought onto the grid in memory).
    bool Converted() const { return mSet != nullptr; }
    // A SOFA file's set and its coverage line; null and empty for a folder.
    const std::shared_ptr<const HRTF>& Set() const { return mSet; }
    const std::string& Coverage() const { return mCoverage; }
    // Lets the set go (a plug-in that chose the file keeps its own share).
    void Release();

private:
    std::string mFolder;
    std::shared_ptr<const HRTF> mSet;
    std::string mCoverage;
};
