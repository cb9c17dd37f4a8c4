/*
 * Resolves the option by trying cases in order: empty, missing, folder, then any other file. Each
 * selection first clears the previous one, and success fills either the folder or the set with its
 * coverage, never both. Converted() relies on this, as it only tests the set.
 */
#include "tools/cirrane/HrtfSelection.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/hrtf/HrtfFileSet.h"
#include "tools/cirrane/ResourceFolder.h"

// Leaves mFolder alone, so Folder() stays valid after a release; Select clears it separately.
void HrtfSelection::Release()
{
    mSet.reset();
    mCoverage.clear();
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
    const std::string given = "--hrtf '" + option + "'";
    struct stat info = {};
    if (stat(option.c_str(), &info) != 0)
    {
        // Copied at once, because building the message may change errno.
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
    HrtfFileLoad load = AcquireHrtfFile(option);
    // The file can disappear between stat and this load, so the missing case is answered again
    // with the same wording.
    if (load.outcome == HrtfFileLoad::Outcome::kNotFound)
    {
        error = given + ": no such file or folder";
        return false;
    }
    if (load.outcome != HrtfFileLoad::Outcome::kLoaded)
    {
        error = option + ": " + load.reason;
        return false;
    }
    mSet = std::move(load.set);
    mCoverage = std::move(load.coverage);
    return true;
}
