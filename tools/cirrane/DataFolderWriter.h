#pragma once

#include <string>

#include "engine/hrtf/HrtfFileSet.h"
#include "tools/cirrane/HrtfConverter.h"

// The marker file of a resource folder and what the importer writes into it.
inline constexpr const char* kResourceMarker = kHrtfFolderMarker;
inline constexpr const char* kResourceMarkerText = "Marks the Cirrane resource folder.\n";

// Writes the set into folder as one step (see DataFolderStaging): afterwards
// folder holds either its previous content or the whole new set, also when
// the command is interrupted. False with a one-line reason, folder untouched.
bool WriteDataFolder(const ConvertedSet& set, const std::string& folder, std::string& error);

// A set on its way into a data folder. It is written whole into a hidden
// temporary folder beside the destination, loaded back through the engine's
// loader and required complete, given hard links to everything in the
// destination that is not part of a set (the user's own files and folders,
// and the user's marker, which wins over the importer's), and then swapped in
// with one rename: an exchange for an existing folder, a plain rename for a
// new one. The previous set, now at the temporary path, is removed last.
// Nothing in the destination is changed or removed before the swap. A
// destination that is a symbolic link to a folder: the swap happens on the
// folder it points to, the link stays. The temporary folder is registered
// with RemoveOnInterrupt for its whole life. Main thread.
class DataFolderStaging
{
public:
    DataFolderStaging() = default;
    DataFolderStaging(const DataFolderStaging&) = delete;
    DataFolderStaging& operator=(const DataFolderStaging&) = delete;
    // Removes what is left of the temporary folder.
    ~DataFolderStaging();

    // Checks folder and creates the temporary folder; false with a one-line reason.
    bool Create(const std::string& folder, std::string& error);
    // Writes the set and swaps it in; false with a one-line reason, the
    // destination then as it was.
    bool Commit(const ConvertedSet& set, std::string& error);
    // Empty until Create succeeds, and again once the swap is done.
    const std::string& Path() const { return mPath; }

private:
    bool WriteSet(const ConvertedSet& set, std::string& error);
    bool CheckSet(std::string& error);
    bool CarryUserEntries(std::string& error);
    bool SwapIn(std::string& error);

    std::string mPath;         // the temporary folder
    std::string mDestination;  // absolute, symbolic links resolved
    std::string mShownName;    // the destination as the user named it, for messages
    bool mDestinationExists = false;
};

// Why folder cannot receive a data folder, or empty when it can.
std::string DataFolderProblem(const std::string& folder);

// Test hook: when the environment variable CIRRANE_TEST_INTERRUPT_AT is
// "phase", "phase:SIGNAL" or "phase:SIGNAL:stall" (SIGNAL one of INT, TERM,
// HUP; INT when left out), the process sends itself that signal on reaching
// the phase and waits until it is recorded; with "stall" it then never
// reaches another safe point (as a main thread blocked in a read would not).
// Phases of an import: "staging" (temporary folder created), "half" (half of
// the data files written), "written", "checked", "linked" (the user's entries
// carried over), "swap" (inside the deferred swap, before the rename),
// "swapped" (after it, before the previous set is removed). Main thread.
void InterruptForTestAt(const char* phase);
