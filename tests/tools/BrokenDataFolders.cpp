/*
 * Makes damaged copies of a measurement folder for tests of how a loader reports them. One
 * function returns a table pairing a case name with a piece of the expected message; the other
 * takes such a name, copies the shipped folder whole and then damages the copy. The two are tied
 * together by the spelling of the name alone, so a new table entry needs a matching branch in the
 * builder. Damage reaches data files only, found either by listing the folder or by elevation and
 * azimuth, so the marker and other content survive.
 */
#include "tests/tools/BrokenDataFolders.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfLoader.h"

namespace fs = std::filesystem;

namespace
{
bool IsDataFile(const fs::path& p) { return p.extension() == ".dat" && p.filename().string().front() == 'H'; }

void ForEachDataFile(const std::string& folder, const std::function<void(const fs::path&)>& f)
{
    // The paths are gathered before f runs because the callbacks remove, rename or replace
    // entries, and a directory iterator does not promise what it shows of changes made meanwhile.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (IsDataFile(entry.path()))
            files.push_back(entry.path());
    for (const fs::path& p : files)
        f(p);
}

void RemoveWhere(const std::string& folder, const std::function<bool(int elevation, int azimuth)>& drop)
{
    // Tries each whole degree rather than the measured ones; fs::remove just returns false for a
    // path that does not exist.
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
            if (drop(HrtfElevationOfIndex(i), a))
                fs::remove(HrtfDataPath(folder, HrtfElevationOfIndex(i), a));
}
}

const std::vector<BrokenDataFolder>& BrokenDataFolders()
{
    static const std::vector<BrokenDataFolder> cases = {
        {"marker only", "no usable data file"},
        {"misnamed files", "no usable data file"},
        {"empty files", "no usable data file"},
        {"symlink loops", "no usable data file"},
        {"a FIFO at elevation 0 azimuth 0", "elevation 0 has no measurement at azimuth 0"},
        {"elevation 20 missing", "elevation 20 has no measurement"},
        {"azimuths 40 to 100 removed", "has no measurement between azimuths"},
    };
    return cases;
}

bool MakeBrokenDataFolder(const std::string& name, const std::string& shipped, const std::string& folder)
{
    fs::copy(shipped, folder, fs::copy_options::recursive);
    if (name == "marker only")
        ForEachDataFile(folder, [](const fs::path& p) { fs::remove(p); });
    else if (name == "misnamed files")  // lower case, as an archive tool might leave them
        ForEachDataFile(folder, [](const fs::path& p) {
            std::string lower = p.filename().string();
            lower[0] = 'h';
            fs::rename(p, p.parent_path() / lower);
        });
    else if (name == "empty files")
        ForEachDataFile(folder, [](const fs::path& p) { std::ofstream(p, std::ios::trunc); });
    else if (name == "symlink loops")
        ForEachDataFile(folder, [](const fs::path& p) {
            fs::remove(p);
            // The target is the link's own bare name, resolved in the link's folder, so opening it
            // fails although the entry is still listed.
            fs::create_symlink(p.filename(), p);
        });
    else if (name == "a FIFO at elevation 0 azimuth 0")
    {
        const std::string path = HrtfDataPath(folder, 0, 0);
        fs::remove(path);
        // mkfifo fails on an existing path, hence the removal just before it.
        if (mkfifo(path.c_str(), 0600) != 0)
            return false;
    }
    else if (name == "elevation 20 missing")
        RemoveWhere(folder, [](int e, int) { return e == 20; });
    else if (name == "azimuths 40 to 100 removed")
        RemoveWhere(folder, [](int, int a) { return a >= 40 && a <= 100; });
    else
        return false;
    return true;
}
