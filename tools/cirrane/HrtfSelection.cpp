#include "tools/cirrane/HrtfSelection.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/cirrane/AtomicFile.h"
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
    mConverted = false;
    if (option.empty())
    {
        mFolder = FindResourceFolder(argv0.c_str());
        if (mFolder.empty())
            error = "cannot find the shipped HRTF data beside the program; pass --hrtf DIR";
        return !mFolder.empty();
    }
    const std::string given = "--hrtf '" + option + "'";
    struct stat info = {};
    if (stat(option.c_str(), &info) != 0)
    {
        const int cause = errno;
        error = given + (cause == ENOENT || cause == ENOTDIR ? ": no such file or folder"
                                                             : " cannot be read: " + std::string(std::strerror(cause)));
        return false;
    }
    if (S_ISDIR(info.st_mode))
    {
        if (!IsResourceFolder(option))
        {
            error = given + " is a folder but not an HRTF data folder (cirrane hrtf import makes one from a SOFA file)";
            return false;
        }
        mFolder = option;
        return true;
    }
    std::string pattern = (fs::temp_directory_path() / "cirrane-hrtf-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
        const int cause = errno;
        NoteWriteError(cause);
        error = "cannot create a folder in " + fs::path(pattern).parent_path().string() +
                " for the HRTF set converted from " + given + ": " + std::strerror(cause);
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
    mConverted = true;
    return true;
}
