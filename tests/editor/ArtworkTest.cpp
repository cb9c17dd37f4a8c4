/*
 * Draws the editor's images into a fresh temporary folder and compares them with the committed
 * ones. Each name is read back twice: as raw bytes for the comparison, and as a decoded PNG whose
 * size must agree with CirraneArtworkSize. A byte difference is reported and the loop goes on,
 * while an empty, undecodable or unknown image ends the test.
 */
#include "editor/CirraneArtwork.h"
#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"
#include "tools/artwork/ArtworkPainter.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ArtworkTest, RegeneratesCommittedImagesByteForByte)
{
    // A folder of this run's own: other builds run the suite on this machine at the same time.
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "cirrane-artwork-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the folder name may be taken from pattern
    // only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = pattern;
    struct Cleanup
    {
        std::filesystem::path path;
        // Runs on a failed ASSERT too, which returns early; the error_code overload reports a
        // failed removal without throwing from a destructor.
        ~Cleanup()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{folder};
    std::string error;
    ASSERT_TRUE(WriteArtwork(folder.string(), error)) << error;
    const std::filesystem::path committed = std::filesystem::path(CIRRANE_SOURCE_DIR) / "resources" / "img";
    for (const std::string& name : ArtworkFileNames())
    {
        const std::string fresh = ReadFile(folder / name);
        // ReadFile gives an empty string for a file it can't open, so without this check two
        // missing files would compare as equal.
        ASSERT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == ReadFile(committed / name))
            << name << " differs from the drawing code; regenerate with cirrane-artwork resources/img";
        // Sizes as the layout expects them.
        auto bitmap = KitLoadPng((folder / name).string());
        ASSERT_TRUE(bitmap) << name;
        int w = 0, h = 0;
        ASSERT_TRUE(CirraneArtworkSize(name.c_str(), w, h)) << name;
        EXPECT_EQ(bitmap->Width(), w) << name;
        EXPECT_EQ(bitmap->Height(), h) << name;
    }
    std::filesystem::remove_all(folder);
}
}  // namespace
