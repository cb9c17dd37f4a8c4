/*
 * Builds damaged copies of a data folder and lists them with the message expected for each. The
 * table and the chain of name tests in MakeBrokenDataFolder are linked only by the case name, so a
 * new case needs the same string in both. Each build copies the shipped folder, settles whether it
 * has a manifest, and only then does the damage, so a manifest describes the folder as it was
 * before. The bytes used for damage are the same each time, which keeps the cases repeatable.
 */
#include "tests/tools/BrokenDataFolders.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/HrtfManifest.h"

namespace fs = std::filesystem;

namespace
{
// Case matters: a file renamed to start with 'h' no longer counts. The extension is tested first,
// so front() never sees an empty name.
bool IsDataFile(const fs::path& p)
{
    return p.extension() == ".dat" && p.filename().string().front() == 'H';
}

void ForEachDataFile(const std::string& folder, const std::function<void(const fs::path&)>& f)
{
    // The paths are collected before f runs, because f removes, renames or replaces files, and it
    // is unspecified whether a directory iterator sees such changes.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (IsDataFile(entry.path()))
            files.push_back(entry.path());
    for (const fs::path& p : files)
        f(p);
}

// Tries every azimuth from 0 up at each elevation, whether or not a file exists there, since
// fs::remove just returns false for a missing one. drop gets the elevation in degrees, not its
// index.
void RemoveWhere(const std::string& folder, const std::function<bool(int elevation, int azimuth)>& drop)
{
    for (int i = 0; i < kHrtfElevations; ++i)
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
            if (drop(HrtfElevationOfIndex(i), a))
                fs::remove(HrtfDataPath(folder, HrtfElevationOfIndex(i), a));
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The same bytes on every run.
std::string RandomBytes(size_t n)
{
    // The standard fixes this engine's sequence for a given seed, so the bytes agree between
    // standard libraries too, which a distribution would not promise. The generator starts afresh
    // on each call, so files of equal length get equal contents.
    std::mt19937 generator(12345);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

// The manifest without the lines that name `name`.
void Unlist(const std::string& manifest, const std::string& name)
{
    std::ifstream in(manifest);
    std::string kept, line;
    // The name is matched at the end of the line. The length is tested first because the unsigned
    // subtraction would wrap on a shorter line and compare would throw.
    while (std::getline(in, line))
        if (line.size() < name.size() || line.compare(line.size() - name.size(), name.size(), name) != 0)
            kept += line + "\n";
    // WriteAll truncates this same file, so reading has to be finished and the text held in kept.
    in.close();
    WriteAll(manifest, kept);
}
}

const std::vector<BrokenDataFolder>& BrokenDataFolders()
{
    // Built on the first call and kept, so the returned reference stays valid. Where a case
    // damages many files, as "empty files" does, the entry names just one of them.
    static const std::vector<BrokenDataFolder> cases = {
        {"marker only", "no usable data file", ""},
        {"misnamed files", "no usable data file", ""},
        {"symlink loops", "no usable data file", ""},
        {"a FIFO at elevation 0 azimuth 0", "elevation 0 has no measurement at azimuth 0", ""},
        {"elevation 20 missing", "elevation 20 has no measurement", ""},
        {"azimuths 40 to 100 removed", "has no measurement between azimuths", ""},
        // Hand-made folders with implausible files.
        {"empty files", "H-40e000a.dat is 0 bytes, not the 512 of a data file", "H-40e000a.dat"},
        {"elevation 0 overwritten with 100 random bytes", "H0e000a.dat is 100 bytes", "H0e000a.dat"},
        {"a file cut to 300 bytes", "H0e090a.dat is 300 bytes", "H0e090a.dat"},
        {"a file of 512 random bytes", "H30e060a.dat holds no plausible response", "H30e060a.dat"},
        {"a silent file", "H-20e045a.dat holds no plausible response", "H-20e045a.dat"},
        // Folders whose manifest no longer matches.
        {"one byte flipped under a manifest", "H20e090a.dat does not match its SHA-256", "H20e090a.dat"},
        {"a data file missing from the manifest", "H30e000a.dat is a data file that manifest.sha256 does not list",
         "H30e000a.dat"},
        {"an extra data file beside a manifest", "H0e001a.dat is a data file that manifest.sha256 does not list",
         "H0e001a.dat"},
        {"a data file removed under a manifest", "H-10e005a.dat (listed in manifest.sha256) is missing",
         "H-10e005a.dat"},
        {"a manifest cut off", "manifest.sha256 line", "manifest.sha256"},
    };
    return cases;
}

// False comes from an unknown name, a manifest that cannot be written or a failed mkfifo; the fs
// calls throw instead. The copy is made before the name is looked at, so a false result can leave
// a folder behind.
bool MakeBrokenDataFolder(const std::string& name, const std::string& shipped, const std::string& folder)
{
    fs::copy(shipped, folder, fs::copy_options::recursive);
    const std::string manifest = folder + "/" + kHrtfManifestName;
    // Every case starts without a manifest, whether or not the shipped folder has one; removing a
    // missing file does nothing.
    fs::remove(manifest);
    // The word in the case name decides, so a new case with "manifest" in its name gets a fresh
    // one, written while the files are still whole.
    if (name.find("manifest") != std::string::npos)
    {
        std::string error;
        if (!WriteHrtfManifest(folder, error))
            return false;
    }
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
            // The name must be free before a link can take it. The target is the link's own file
            // name, resolved in the same folder, so following it leads back to itself.
            fs::remove(p);
            fs::create_symlink(p.filename(), p);
        });
    else if (name == "a FIFO at elevation 0 azimuth 0")
    {
        const std::string path = HrtfDataPath(folder, 0, 0);
        fs::remove(path);
        // Opening a FIFO for reading normally blocks until a writer appears, so a loader that
        // simply opened this path would hang.
        if (mkfifo(path.c_str(), 0600) != 0)
            return false;
    }
    else if (name == "elevation 20 missing")
        RemoveWhere(folder, [](int e, int) { return e == 20; });
    else if (name == "azimuths 40 to 100 removed")
        RemoveWhere(folder, [](int, int a) { return a >= 40 && a <= 100; });
    else if (name == "elevation 0 overwritten with 100 random bytes")
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
        {
            // Without this test WriteAll would create files at azimuths the elevation does not
            // have.
            if (fs::exists(HrtfDataPath(folder, 0, a)))
                WriteAll(HrtfDataPath(folder, 0, a), RandomBytes(100));
        }
    else if (name == "a file cut to 300 bytes")
        fs::resize_file(HrtfDataPath(folder, 0, 90), 300);
    else if (name == "a file of 512 random bytes")
        WriteAll(HrtfDataPath(folder, 30, 60), RandomBytes(kHrtfFileBytes));
    else if (name == "a silent file")
        WriteAll(HrtfDataPath(folder, -20, 45), std::string(kHrtfFileBytes, '\0'));
    else if (name == "one byte flipped under a manifest")
    {
        std::string bytes = ReadAll(HrtfDataPath(folder, 20, 90));
        // Flips a single bit and keeps the length, which leaves the checksum to show the change.
        // at() throws if the file has 200 bytes or fewer.
        bytes.at(200) = static_cast<char>(bytes.at(200) ^ 0x01);
        WriteAll(HrtfDataPath(folder, 20, 90), bytes);
    }
    else if (name == "a data file missing from the manifest")
        Unlist(manifest, "H30e000a.dat");
    else if (name == "an extra data file beside a manifest")
        fs::copy_file(HrtfDataPath(folder, 0, 0), HrtfDataPath(folder, 0, 1));
    else if (name == "a data file removed under a manifest")
        fs::remove(HrtfDataPath(folder, -10, 5));
    else if (name == "a manifest cut off")
        fs::resize_file(manifest, fs::file_size(manifest) - 10);
    else
        return false;
    return true;
}
