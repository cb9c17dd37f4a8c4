/*
 * Writes a converted set as a folder of 16-bit big-endian files, by way of a temporary folder
 * beside the destination. Create checks the destination and makes the temporary folder, Commit
 * fills it and moves the result over, and the destructor removes what remains. Commit relies on
 * the two paths that a successful Create stores. Nothing in the destination is touched until every
 * file has been written.
 */
#include "tools/cirrane/DataFolderWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfLoader.h"

namespace fs = std::filesystem;

namespace
{
bool WriteBytes(const fs::path& path, const void* bytes, size_t size, std::string& error)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        error = "cannot write " + path.string();
        return false;
    }
    const bool ok = std::fwrite(bytes, 1, size, file) == size;
    // fclose is called first in the condition, so the file is closed even after a short write. Its
    // result counts too, since buffered bytes may fail to reach the disk only then.
    if (std::fclose(file) != 0 || !ok)
    {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool WriteDataFile(const DataFile& file, const fs::path& folder, std::string& error)
{
    unsigned char bytes[kHrtfFileBytes];
    for (int k = 0; k < 2 * kDataTaps; ++k)
    {
        // High byte first, whatever the machine's byte order: -2 becomes 0xfffe and is stored as
        // ff fe. The buffer must hold 4 * kDataTaps bytes.
        const auto u = static_cast<uint16_t>(file.frames[static_cast<size_t>(k)]);
        bytes[2 * k] = static_cast<unsigned char>(u >> 8);
        bytes[2 * k + 1] = static_cast<unsigned char>(u & 0xff);
    }
    return WriteBytes(HrtfDataPath(folder.string(), file.elevation, file.azimuth), bytes, sizeof bytes, error);
}

bool IsEmptyFolder(const fs::path& folder)
{
    std::error_code ec;
    return fs::is_directory(folder, ec) && fs::is_empty(folder, ec) && !ec;
}

// Every name a data file of the grid can have in folder.
std::set<fs::path> AllDataFileNames(const fs::path& folder)
{
    std::set<fs::path> names;
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
            names.insert(HrtfDataPath(folder.string(), HrtfElevationOfIndex(i), a));
    return names;
}

// Updates a folder that already holds files. Only names the grid can produce are candidates for
// removal, so other files, such as a user's notes, stay.
bool MoveInto(const fs::path& staging, const fs::path& folder, std::string& error)
{
    std::error_code ec;
    const std::set<fs::path> all = AllDataFileNames(folder);
    std::set<fs::path> incoming;
    for (const auto& entry : fs::directory_iterator(staging, ec))
        incoming.insert(folder / entry.path().filename());
    // A data file left from an earlier set would otherwise mix with the new ones.
    for (const fs::path& stale : all)
        if (!incoming.count(stale) && fs::exists(stale, ec))
            fs::remove(stale, ec);
    for (const fs::path& target : incoming)
    {
        // Replaces an existing file of that name. If a later move fails, the files moved before it
        // stay in folder.
        fs::rename(staging / target.filename(), target, ec);
        if (ec)
        {
            error = "cannot move " + target.filename().string() + " into " + folder.string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}
}

std::string DataFolderProblem(const std::string& folder)
{
    std::error_code ec;
    const fs::path path(folder);
    if (folder.empty())
        return "no output folder given";
    if (fs::exists(path, ec) && !fs::is_directory(path, ec))
        return folder + " exists and is not a folder";
    // Made absolute first, so that a bare name such as "data" gets the current folder as its
    // parent.
    const fs::path parent = fs::absolute(path, ec).parent_path();
    if (!fs::is_directory(parent, ec))
        return "the folder " + parent.string() + " does not exist";
    return {};
}

// After a whole-folder rename the path no longer exists and there is nothing to remove; after
// MoveInto this clears the leftover folder. The error_code form reports failures without throwing.
DataFolderStaging::~DataFolderStaging()
{
    if (mPath.empty())
        return;
    std::error_code ec;
    fs::remove_all(mPath, ec);
}

namespace
{
// folder as an absolute path without a trailing separator.
fs::path DestinationOf(const std::string& folder)
{
    std::error_code ec;
    const fs::path target = fs::absolute(fs::path(folder), ec).lexically_normal();
    // "/a/data/" has no filename part after its last separator, so its parent path "/a/data" is
    // the folder meant.
    return target.has_filename() ? target : target.parent_path();
}
}

std::string StagingFolderBeside(const std::string& folder)
{
    // For "/a/data" and process id 42 this gives "/a/.data.import-42". Sharing the parent folder
    // normally keeps the later renames within one file system.
    const fs::path destination = DestinationOf(folder);
    std::string hidden(1, '.');
    hidden.append(destination.filename().string()).append(".import-").append(std::to_string(getpid()));
    return (destination.parent_path() / hidden).string();
}

bool DataFolderStaging::Create(const std::string& folder, std::string& error)
{
    if (error = DataFolderProblem(folder); !error.empty())
        return false;
    const std::string path = StagingFolderBeside(folder);
    // An existing folder of that name is not ours (mkdir fails): it is left alone.
    if (mkdir(path.c_str(), 0777) != 0)
    {
        error = "cannot create the temporary folder " + path + ": " + std::strerror(errno);
        return false;
    }
    // Stored only once mkdir has succeeded, so the destructor never removes a folder that this
    // object did not create.
    mPath = path;
    mDestination = DestinationOf(folder).string();
    return true;
}

bool DataFolderStaging::Commit(const ConvertedSet& set, std::string& error)
{
    std::error_code ec;
    const fs::path staging(mPath);
    const fs::path destination(mDestination);
    bool ok = WriteBytes(staging / kResourceMarker, kResourceMarkerText, std::char_traits<char>::length(kResourceMarkerText), error);
    for (size_t k = 0; ok && k < set.files.size(); ++k)
        ok = WriteDataFile(set.files[k], staging, error);
    if (!ok)
        return false;
    // A directory can be renamed onto a missing or empty one, but not onto one with content, which
    // is why that case moves file by file.
    if (!fs::exists(destination, ec) || IsEmptyFolder(destination))
    {
        fs::rename(staging, destination, ec);
        if (ec)
        {
            error = "cannot move the data into " + destination.string() + ": " + ec.message();
            return false;
        }
        return true;
    }
    return MoveInto(staging, destination, error);
}

bool WriteDataFolder(const ConvertedSet& set, const std::string& folder, std::string& error)
{
    DataFolderStaging staging;
    // The destructor of staging runs on return, so leftovers go on success and failure alike.
    return staging.Create(folder, error) && staging.Commit(set, error);
}
