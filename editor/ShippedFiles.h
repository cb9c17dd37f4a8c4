#pragma once

#include <map>
#include <memory>
#include <string>

class KitBitmap;

// The plug-in's shipped files found by base name: those in the folder holding
// the marker "dummy.txt" (the search folder, or its "resources" subfolder when
// only that holds it) and in the folders directly inside it. Directory parts
// of the names asked for play no part. Indexed on first use; editor thread.
class ShippedFiles
{
public:
    explicit ShippedFiles(std::string searchFolder) : mSearchFolder(std::move(searchFolder)) {}

    // Full path of the file with fileName's base name, or null.
    const std::string* Find(const std::string& fileName);
    // Only names ending in ".png" (any case), decoded by the kit; null otherwise
    // or when the file is missing or unreadable.
    std::unique_ptr<KitBitmap> LoadPng(const std::string& fileName);

private:
    std::string mSearchFolder;
    bool mIndexed = false;
    std::map<std::string, std::string> mFilesByBaseName;
};
