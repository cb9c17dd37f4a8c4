/*
 * Builds small folder trees in a temporary folder and checks which data folder the lookup picks
 * for an executable at a given place, then repeats the lookup for the real built tool. The first
 * test needs only empty executables and a dummy data file, and expects exact path strings. The
 * second also looks inside the folder it gets, comparing one data file with its source and
 * checking the set as a whole.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/hrtf/HrtfManifest.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tools/cirrane/ResourceFolder.h"

namespace fs = std::filesystem;

namespace
{
std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}

TEST(ResourceFolder, BuildTreeInstalledLayoutAndBesideTheExecutable)
{
    TempFolder root;
    // Results are compared as strings, so links in the temporary folder's own path are resolved
    // first; a lookup that follows links would otherwise return another spelling of the same
    // folder.
    const fs::path base = fs::canonical(root.Path());
    auto make = [&](const fs::path& exe, const fs::path& resources) {
        fs::create_directories(exe.parent_path());
        WriteFileBytes(exe.string(), {});
        // An empty path means a layout without data, for which the lookup must return an empty
        // string.
        if (!resources.empty())
        {
            fs::create_directories(resources);
            WriteFileBytes((resources / "dummy.txt").string(), {});
        }
    };
    make(base / "build/tools/cirrane/cirrane", base / "build/tools/cirrane/resources");
    make(base / "prefix/bin/cirrane", base / "prefix/share/cirrane");
    make(base / "flat/cirrane", base / "flat");
    make(base / "none/bin/cirrane", {});

    EXPECT_EQ(FindResourceFolderFrom((base / "build/tools/cirrane/cirrane").string()),
              (base / "build/tools/cirrane/resources").string());
    EXPECT_EQ(FindResourceFolderFrom((base / "prefix/bin/cirrane").string()), (base / "prefix/share/cirrane").string());
    EXPECT_EQ(FindResourceFolder((base / "flat/cirrane").c_str()), (base / "flat").string());
    EXPECT_EQ(FindResourceFolderFrom((base / "none/bin/cirrane").string()), "");

    // A link to an installed executable finds the installation's data.
    fs::create_directories(base / "links");
    fs::create_symlink(base / "prefix/bin/cirrane", base / "links/cirrane");
    EXPECT_EQ(FindResourceFolder((base / "links/cirrane").c_str()), (base / "prefix/share/cirrane").string());
}

// Beside the built tool is the build's copy of resources/, with the manifest
// the build wrote for it.
TEST(ResourceFolder, TheBuiltToolFindsTheShippedDataWithItsManifest)
{
    const std::string found = FindResourceFolderFrom(CIRRANE_TOOL);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(fs::canonical(found), fs::canonical(fs::path(CIRRANE_TOOL).parent_path() / "resources"));
    EXPECT_EQ(Slurp(fs::path(found) / "H0e000a.dat"), Slurp(fs::path(CIRRANE_RESOURCE_DIR) / "H0e000a.dat"));
    EXPECT_TRUE(fs::is_regular_file(fs::path(found) / kHrtfManifestName));
    EXPECT_EQ(CheckHrtfDataFiles(found), "");
}
