/*
 * Loads the HRTF set behind a path the user chose. The path is sorted by what stat finds: a folder
 * goes through the shared data-folder sets, a regular file through a cache of SOFA files kept
 * here, and the rest is refused. A SOFA file is read into a measured set, converted to the grid
 * and built into the set to render. Two kinds of lock keep this in order: a short one over the
 * cache's map, and one per file held for the whole load. The cache refers to its sets weakly, so
 * the callers' pointers decide how long a set lives.
 */
#include "engine/hrtf/HrtfFileSet.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/hrtf/GridConversion.h"
#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/HrtfManifest.h"
#include "engine/hrtf/SharedHrtfSet.h"
#include "engine/hrtf/SofaReader.h"

namespace
{
std::atomic<SofaSetReader> gReader{nullptr};  // null: ReadSofaSetHere

// A SOFA file as it was when read; any change to it is another key.
struct FileKey
{
    std::string path;  // resolved
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t seconds = 0;  // modification time
    int64_t nanoseconds = 0;

    bool operator<(const FileKey& other) const
    {
        return std::tie(path, device, inode, size, seconds, nanoseconds) <
               std::tie(other.path, other.device, other.inode, other.size, other.seconds, other.nanoseconds);
    }
};

// One file's set while anyone holds it. The loading mutex is held by the one
// thread that reads the file, so that others asking for it wait for that set.
struct Entry
{
    std::mutex loading;
    std::weak_ptr<const HRTF> set;
    // Kept beside the set because a later caller gets the set without the grid these lines were
    // made from.
    std::string coverage;
    std::string partialCoverage;
};

struct FileCache
{
    std::mutex mutex;  // guards entries, never held while a file is read
    std::map<FileKey, std::shared_ptr<Entry>> entries;
};

FileCache& Cache()
{
    static FileCache cache;
    return cache;
}

// The returned copy raises the use count above 1. While a file is being loaded its set pointer is
// still empty, so without that count another call would erase the entry and the same file could be
// loaded twice.
std::shared_ptr<Entry> EntryFor(const FileKey& key)
{
    FileCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Entries nobody holds and whose set is gone: refused or freed files.
    std::erase_if(cache.entries,
                  [](const auto& item) { return item.second.use_count() == 1 && item.second->set.expired(); });
    std::shared_ptr<Entry>& entry = cache.entries[key];
    if (!entry)
        entry = std::make_shared<Entry>();
    return entry;
}

// "dir/set.sofa" and "dir/set.sofa/" both give "set.sofa".
std::string BaseName(const std::string& path)
{
    const size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return path;
    const size_t slash = path.find_last_of('/', end);
    // For "dir/set.sofa/" end is 11 and slash is 3, so 8 characters are taken from position 4.
    return path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1) + 1);
}

std::string Resolved(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    // A path that cannot be resolved still serves as a key, but then two links to one file do not
    // share a set.
    if (!resolved)
        return path;
    std::string text(resolved);
    ::free(resolved);
    return text;
}

void Refuse(HrtfFileLoad& load, const std::string& reason)
{
    load.outcome = HrtfFileLoad::Outcome::kRefused;
    load.reason = reason;
    load.message = load.name + ": " + reason;
}

// The reader's error without the path it starts with.
std::string ReaderReason(const std::string& error, const std::string& path)
{
    // Refuse puts the file's name in front of the reason, so a path left here would name the file
    // twice.
    const std::string prefix = path + ": ";
    if (error.compare(0, prefix.size(), prefix) == 0)
        return error.substr(prefix.size());
    return error.empty() ? std::string("not a readable SOFA file") : error;
}

void LoadFolder(const std::string& folder, HrtfFileLoad& load)
{
    if (!IsHrtfDataFolder(folder))
    {
        Refuse(load, "a folder, but not an HRTF data folder (one holds " + std::string(kHrtfFolderMarker) +
                         " beside its H<elevation>e<azimuth>a.dat files)");
        return;
    }
    std::shared_ptr<const HRTF> set = AcquireHrtfSet(folder);
    if (std::string problem = HrtfSetProblem(folder, *set); !problem.empty())
    {
        Refuse(load, problem);
        return;
    }
    load.outcome = HrtfFileLoad::Outcome::kLoaded;
    load.coverage = DescribeHrtfFolderCoverage(*set);
    load.set = std::move(set);
}

void LoadSofa(const std::string& path, const struct stat& info, HrtfFileLoad& load)
{
    FileKey key;
    key.path = path;
    key.device = info.st_dev;
    key.inode = info.st_ino;
    key.size = info.st_size;
#ifdef __APPLE__
    key.seconds = info.st_mtimespec.tv_sec;
    key.nanoseconds = info.st_mtimespec.tv_nsec;
#else
    key.seconds = info.st_mtim.tv_sec;
    key.nanoseconds = info.st_mtim.tv_nsec;
#endif
    // The pointer is declared before the guard, so the mutex inside the entry is unlocked before
    // the pointer lets go of it.
    const std::shared_ptr<Entry> entry = EntryFor(key);
    std::lock_guard loading(entry->loading);
    // A caller that waited on the mutex finds the finished set here. A refusal stores no set, so
    // the next request reads the file again.
    if (std::shared_ptr<const HRTF> set = entry->set.lock())
    {
        load.outcome = HrtfFileLoad::Outcome::kLoaded;
        load.set = std::move(set);
        load.coverage = entry->coverage;
        load.partialCoverage = entry->partialCoverage;
        return;
    }
    GridSet grid;
    {
        // Lives only in this block: the raw measurements are freed before the set to render is
        // built from the grid.
        MeasuredSet measured;
        std::string error;
        // Read once, so that the null test and the call use the same pointer.
        const SofaSetReader reader = gReader.load();
        if (!(reader ? reader : &ReadSofaSetHere)(path, kHrtfDataSampleRate, measured, error))
        {
            Refuse(load, ReaderReason(error, path));
            return;
        }
        if (!ConvertToGrid(measured, grid, error))
        {
            Refuse(load, error);
            return;
        }
    }
    std::shared_ptr<const HRTF> set = BuildGridHrtf(grid);
    entry->set = set;
    entry->coverage = DescribeGridCoverage(grid.coverage);
    // Interpolated directions count as covered: 2000 measured and 100 interpolated of 2354 give
    // "covers 2100 of 2354 directions".
    const int covered = grid.coverage.measured + grid.coverage.interpolated;
    if (covered < kGridDirections)
        entry->partialCoverage =
            "covers " + std::to_string(covered) + " of " + std::to_string(kGridDirections) + " directions";
    load.outcome = HrtfFileLoad::Outcome::kLoaded;
    load.set = std::move(set);
    load.coverage = entry->coverage;
    load.partialCoverage = entry->partialCoverage;
}
}

void SetSofaSetReader(SofaSetReader reader)
{
    gReader.store(reader);
}

bool IsHrtfDataFolder(const std::string& folder)
{
    struct stat marker = {};
    // stat follows links, so a link to a regular file counts as the marker, while a folder of that
    // name does not.
    return ::stat((folder + "/" + kHrtfFolderMarker).c_str(), &marker) == 0 && S_ISREG(marker.st_mode);
}

std::string DescribeHrtfFolderCoverage(const HRTF& set)
{
    const int files = set.MeasuredDirections();
    std::string text = "covers " + std::to_string(files) + " of " + std::to_string(kGridDirections) +
                       " grid directions with data files";
    if (files < kGridDirections)
        text += ", the other " + std::to_string(kGridDirections - files) +
                " repeat the file of the azimuth below (Classic; High interpolates them)";
    return text;
}

HrtfFileLoad AcquireHrtfFile(const std::string& path)
{
    HrtfFileLoad load;
    load.name = BaseName(path);
    struct stat info = {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
    {
        // For an empty path stat was not called, and errno would be left from something earlier.
        // ENOTDIR arises when a part of the path is a file, as in "set.sofa/x", and counts as not
        // found.
        const int cause = path.empty() ? ENOENT : errno;
        if (cause == ENOENT || cause == ENOTDIR)
        {
            load.outcome = HrtfFileLoad::Outcome::kNotFound;
            load.reason = "not found";
            load.message = "HRTF file not found: " + load.name;
        }
        else
        {
            Refuse(load, std::string("cannot be read: ") + std::strerror(cause));
        }
        return load;
    }
    const std::string resolved = Resolved(path);
    // The type is settled before the file is opened, since opening a FIFO could wait for a writer.
    if (S_ISDIR(info.st_mode))
        LoadFolder(resolved, load);
    else if (!S_ISREG(info.st_mode))
        Refuse(load, "not a regular file (a FIFO, device or socket is not read)");
    else if (::access(resolved.c_str(), R_OK) != 0)
        Refuse(load, std::string("cannot be read: ") + std::strerror(errno));
    else
        LoadSofa(resolved, info, load);
    return load;
}
