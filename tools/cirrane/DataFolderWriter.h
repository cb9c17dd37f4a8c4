#pragma once

#include <string>

#include "tools/cirrane/HrtfConverter.h"

// The marker file of a resource folder and what the importer writes into it.
inline constexpr const char* kResourceMarker = "dummy.txt";
inline constexpr const char* kResourceMarkerText = "Marks the Cirrane resource folder.\n";

// Writes the set's data files and the marker into a temporary folder beside
// folder, then moves them in: a new or empty folder is replaced whole; in a
// folder that holds other files, data files the set does not have are removed
// and the rest are replaced one by one. On failure nothing of the set is left
// in folder (unless the final moves themselves fail) and error says why.
bool WriteDataFolder(const ConvertedSet& set, const std::string& folder, std::string& error);
// The name of the temporary folder DataFolderStaging creates beside folder
// (hidden, with the process id), known before it exists so that it can be
// registered for removal first.
std::string StagingFolderBeside(const std::string& folder);

// The temporary folder beside a data folder that a set is written into before
// it is moved in; what is left of it goes when this is destroyed. Main thread.
class DataFolderStaging
{
public:
    DataFolderStaging() = default;
    DataFolderStaging(const DataFolderStaging&) = delete;
    DataFolderStaging& operator=(const DataFolderStaging&) = delete;
    ~DataFolderStaging();

    // Creates StagingFolderBeside(folder); false with a one-line reason.
    bool Create(const std::string& folder, std::string& error);
    // Writes the set into it and moves it into the folder, as WriteDataFolder does.
    bool Commit(const ConvertedSet& set, std::string& error);
    // Empty until Create succeeds.
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
    std::string mDestination;
};

// Why folder cannot receive a data folder, or empty when it can.
std::string DataFolderProblem(const std::string& folder);
