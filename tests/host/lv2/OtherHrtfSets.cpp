/*
 * Derives two altered HRTF sets from the shipped folder, one by overwriting files in a copy of it,
 * the other by exchanging the ears in memory before writing SOFA.
 */
#include "tests/host/lv2/OtherHrtfSets.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "tests/support/ShippedLayouts.h"
#include "tests/support/SofaWriter.h"

namespace fs = std::filesystem;

bool MakeOtherDataFolder(const std::string& shipped, const std::string& folder)
{
    std::error_code error;
    if (fs::exists(folder, error) || !fs::is_directory(shipped, error))
        return false;
    fs::copy(shipped, folder, fs::copy_options::recursive, error);
    if (error)
        return false;
    // A copy without a manifest passes too: remove then just returns false, and its result is not
    // checked.
    fs::remove(fs::path(folder) / "manifest.sha256", error);
    const fs::path source = fs::path(folder) / "H0e040a.dat";
    for (const char* name : {"H0e070a.dat", "H0e075a.dat", "H0e080a.dat", "H0e085a.dat", "H0e090a.dat", "H0e095a.dat",
                             "H0e100a.dat", "H0e105a.dat", "H0e110a.dat"})
    {
        // The recursive copy has already put files here, so without overwrite_existing an existing
        // name would make copy_file fail.
        if (!fs::copy_file(source, fs::path(folder) / name, fs::copy_options::overwrite_existing, error))
            return false;
    }
    return true;
}

bool WriteEarSwappedSofa(const std::string& shipped, const std::string& path, std::string& error)
{
    const std::unique_ptr<ShippedSet> set = ShippedSet::Load(shipped, error);
    if (!set)
        return false;
    ShippedLayout layout = set->Layout(ShippedLayoutKind::Full);
    for (SofaMeasurementSpec& m : layout.sofa.measurements)
    {
        // Responses and delays must swap together, or each ear's response would keep the other
        // ear's delay.
        std::swap(m.ir[0], m.ir[1]);
        std::swap(m.delay[0], m.delay[1]);
    }
    return WriteSofaFile(path, layout.sofa, error);
}
