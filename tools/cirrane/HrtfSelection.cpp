#include "tools/cirrane/HrtfSelection.h"

#include <stdlib.h>

#include <filesystem>

#include "tools/cirrane/HrtfImport.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/ResourceFolder.h"

namespace fs = std::filesystem;

HrtfSelection::~HrtfSelection()
{
    Release();
}

void HrtfSelection::Release()
{
    if (mTemporaryParent.empty())
        return;
    std::error_code ec;
    fs::remove_all(mTemporaryParent, ec);
    KeepOnInterrupt(mTemporaryParent);
    mTemporaryParent.clear();
}

bool HrtfSelection::Select(const std::string& option, const std::string& argv0, std::string& error)
{
    Release();
    mFolder.clear();
    if (option.empty())
    {
        mFolder = FindResourceFolder(argv0.c_str());
        if (mFolder.empty())
            error = "cannot find the shipped HRTF data beside the program; pass --hrtf DIR";
        return !mFolder.empty();
    }
    if (fs::path(option).extension() == ".sofa")
    {
        std::string pattern = (fs::temp_directory_path() / "cirrane-hrtf-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
        {
            error = "cannot create a temporary folder for the converted HRTF set";
            return false;
        }
        mTemporaryParent = pattern;
        RemoveOnInterrupt(mTemporaryParent);
        const std::string folder = (fs::path(pattern) / "set").string();
        ImportSummary summary;
        if (!ImportSofaFile(option, folder, summary, error))
        {
            Release();
            return false;
        }
        mFolder = folder;
        return true;
    }
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(option) / "dummy.txt", ec))
    {
        error = "--hrtf " + option + " is not a data folder (it has no dummy.txt)";
        return false;
    }
    mFolder = option;
    return true;
}
