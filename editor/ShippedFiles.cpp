/*
 * Finds files by base name through an index that the first Find builds from one folder and its
 * direct subfolders; LoadPng decodes what Find returns. Later calls only look names up, so files
 * added after the scan are not seen.
 */
#include "editor/ShippedFiles.h"

#include "editor/draw/KitBitmap.h"
#include "editor/draw/KitPng.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

const std::string* ShippedFiles::Find(const std::string& fileName)
{
    if (!mIndexed)
    {
        // Set before the scan, so a missing folder is not searched again on each call.
        mIndexed = true;
        std::error_code ec;
        // When neither place holds the marker, the search folder itself is indexed.
        fs::path root = mSearchFolder;
        if (!mSearchFolder.empty() && !fs::is_regular_file(root / "dummy.txt", ec) &&
            fs::is_regular_file(root / "resources" / "dummy.txt", ec))
            root /= "resources";
        if (!mSearchFolder.empty() && fs::is_directory(root, ec))
        {
            std::vector<fs::path> files;
            for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end; it.increment(ec))
            {
                // Depth 0 is the folder itself and depth 1 its subfolders; folders met at depth 1
                // are not entered.
                if (it.depth() >= 1)
                    it.disable_recursion_pending();
                if (it->is_regular_file(ec))
                    files.push_back(it->path());
            }
            // Sorted, so the file chosen for a base name is the same on every run;
            // files in the folder itself sort before those of its subfolders.
            std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
                const auto da = std::distance(a.begin(), a.end());
                const auto db = std::distance(b.begin(), b.end());
                return da != db ? da < db : a < b;
            });
            // emplace keeps the first entry for a name, so root/a.png wins over root/img/a.png.
            for (const fs::path& p : files)
                mFilesByBaseName.emplace(p.filename().string(), p.lexically_normal().string());
        }
    }
    const std::string base = fs::path(fileName).filename().string();
    const auto found = mFilesByBaseName.find(base);
    // Points into the map, which does not change once built, so it stays valid as long as this
    // object.
    return found == mFilesByBaseName.end() ? nullptr : &found->second;
}

std::unique_ptr<KitBitmap> ShippedFiles::LoadPng(const std::string& fileName)
{
    const std::string extension = fs::path(fileName).extension().string();
    if (strcasecmp(extension.c_str(), ".png") != 0)
        return nullptr;
    const std::string* path = Find(fileName);
    if (!path)
        return nullptr;
    return KitLoadPng(*path);
}
