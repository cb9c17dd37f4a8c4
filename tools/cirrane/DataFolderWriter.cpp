/*
 * Builds a data folder in a hidden sibling of the destination and puts it in place with a single
 * rename. WriteDataFolder runs Create and then Commit, and the first step that fails ends the
 * chain, leaving the destructor to delete the unfinished folder. A non-empty mPath is what ties
 * the steps together: it says that a temporary path still has to be removed and is registered for
 * removal on an interrupt. Pending interrupts are acted on between steps and between files, but
 * are held back during the swap.
 */
#include "tools/cirrane/DataFolderWriter.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/HrtfManifest.h"
#include "tools/cirrane/AtomicFile.h"
#include "tools/cirrane/InterruptCleanup.h"
#include "tools/cirrane/TerminalText.h"

namespace fs = std::filesystem;

namespace
{
// False with the reason (strerror), noted for the exit code.
bool WriteBytes(const fs::path& path, const void* bytes, size_t size, std::string& reason)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        NoteWriteError(errno);
        reason = std::strerror(errno);
        return false;
    }
    // errno is saved before fclose can overwrite it. Buffered bytes may reach the disk only in
    // fclose, so a full disk can show up there first; the earlier cause wins when both calls fail.
    int cause = std::fwrite(bytes, 1, size, file) == size ? 0 : errno;
    if (std::fclose(file) != 0 && cause == 0)
        cause = errno;
    if (cause != 0)
    {
        NoteWriteError(cause);
        reason = std::strerror(cause);
        return false;
    }
    return true;
}

bool WriteDataFile(const DataFile& file, const fs::path& folder, std::string& reason)
{
    unsigned char bytes[kHrtfFileBytes];
    // Samples are stored high byte first, whatever the machine's own order: 258 is 0x0102 and
    // becomes 1, 2, while -2 becomes 0xff, 0xfe. The loop fills 4 * kDataTaps bytes, so
    // kHrtfFileBytes must not be smaller.
    for (int k = 0; k < 2 * kDataTaps; ++k)
    {
        const auto u = static_cast<uint16_t>(file.frames[static_cast<size_t>(k)]);
        bytes[2 * k] = static_cast<unsigned char>(u >> 8);
        bytes[2 * k + 1] = static_cast<unsigned char>(u & 0xff);
    }
    return WriteBytes(HrtfDataPath(folder.string(), file.elevation, file.azimuth), bytes, sizeof bytes, reason);
}

// Every name a data file of the grid can have: the files a set consists of.
const std::set<std::string>& DataFileNames()
{
    // Built once, on the first call. It asks for every azimuth at every elevation, so it does not
    // depend on which files one particular set contains.
    static const std::set<std::string> names = [] {
        std::set<std::string> all;
        for (int i = 0; i < kHrtfElevations; ++i)
            for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
                all.insert(fs::path(HrtfDataPath(".", HrtfElevationOfIndex(i), a)).filename().string());
        return all;
    }();
    return names;
}

bool IsDataFileName(const std::string& name)
{
    return DataFileNames().count(name) > 0;
}

bool Exists(const fs::path& path)
{
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // entry that occupies the name.
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// folder as an absolute path without a trailing separator.
fs::path AbsoluteFolder(const std::string& folder)
{
    std::error_code ec;
    // Normalising "/a/b/" keeps the trailing separator, which leaves the filename empty;
    // parent_path then yields "/a/b". The root stays "/" and still has no filename, which
    // DataFolderProblem uses to refuse it.
    const fs::path target = fs::absolute(fs::path(folder), ec).lexically_normal();
    return target.has_filename() ? target : target.parent_path();
}

// Gives `to` (inside the temporary folder) the entry `from` of the destination:
// a hard link for anything but a folder, a folder of links for a folder, so
// that the user's data stays the very same files. `shown` names it for messages.
bool CarryEntry(const fs::path& from, const fs::path& to, const std::string& shown, std::string& error)
{
    struct stat info;
    // Looks at the entry itself: a symbolic link to a folder is not S_ISDIR here, so it is linked
    // as a link and its target is not walked.
    if (lstat(from.c_str(), &info) != 0)
    {
        error = "cannot read " + shown + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode))
    {
        if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0)
            return true;
        NoteWriteError(errno);
        error = "cannot keep " + shown + " across the import (a hard link to it fails: " + std::strerror(errno) +
                "); move it out of the folder and import again";
        return false;
    }
    // Starts with owner-only access and takes the source's mode at the end. Copying a read-only
    // mode such as 0555 at once could stop the links below from being created.
    if (mkdir(to.c_str(), 0700) != 0)
    {
        NoteWriteError(errno);
        error = "cannot copy the folder " + shown + ": " + std::strerror(errno);
        return false;
    }
    std::error_code ec;
    // Recurses with the names extended, so a failure deep down is reported as "out/notes/a.txt". A
    // failing increment ends the loop, and the check of ec after it tells that from a normal end.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (!CarryEntry(it->path(), to / name, shown + "/" + name, error))
            return false;
    }
    if (ec)
    {
        error = "cannot read the folder " + shown + ": " + ec.message();
        return false;
    }
    chmod(to.c_str(), info.st_mode & 07777);
    return true;
}

int SignalNamed(const std::string& name)
{
    if (name == "TERM")
        return SIGTERM;
    if (name == "HUP")
        return SIGHUP;
    // An empty or unknown name also ends here, which makes INT the default.
    return SIGINT;
}
}

void InterruptForTestAt(const char* phase)
{
    const char* setting = std::getenv("CIRRANE_TEST_INTERRUPT_AT");
    if (!setting)
        return;
    const std::string text(setting);
    // For "half:TERM:stall" the phase is "half", rest is "TERM:stall" and second is 4, giving
    // SIGTERM and then the stall. For plain "half" colon is npos, so substr takes the whole text
    // as the phase and rest is empty.
    const size_t colon = text.find(':');
    if (text.substr(0, colon) != phase)
        return;
    const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    const size_t second = rest.find(':');
    // Has to come before kill, so that the signal is recorded for the loop below instead of taking
    // its default action.
    TakeInterrupts();
    kill(getpid(), SignalNamed(rest.substr(0, second)));
    while (!InterruptRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (second != std::string::npos && rest.substr(second + 1) == "stall")
        for (;;)
            pause();
}

std::string DataFolderProblem(const std::string& folder)
{
    std::error_code ec;
    const fs::path path(folder);
    if (folder.empty())
        return "no output folder given";
    // exists follows links, so without this test a dangling link would pass for a folder that is
    // yet to be created.
    if (fs::is_symlink(path, ec) && !fs::exists(path, ec))
        return folder + " is a symbolic link to a folder that does not exist";
    if (fs::exists(path, ec) && !fs::is_directory(path, ec))
        return folder + " exists and is not a folder";
    const fs::path parent = AbsoluteFolder(folder).parent_path();
    if (!fs::is_directory(parent, ec))
        return "the folder " + parent.string() + " does not exist";
    if (!AbsoluteFolder(folder).has_filename())
        return "cannot import into " + folder;
    return {};
}

DataFolderStaging::~DataFolderStaging()
{
    // Empty when Create made no folder or SwapIn has finished, so there is nothing to delete.
    if (mPath.empty())
        return;
    std::error_code ec;
    fs::remove_all(mPath, ec);
    // Unregistered only after the removal, so the path stays known to the interrupt cleanup while
    // files are still being deleted.
    KeepOnInterrupt(mPath);
}

bool DataFolderStaging::Create(const std::string& folder, std::string& error)
{
    if (error = DataFolderProblem(folder); !error.empty())
        return false;
    std::error_code ec;
    mShownName = folder;
    // canonical needs a path that exists. For a new folder only the parent is resolved, and the
    // last name is appended to it.
    mDestinationExists = fs::exists(folder, ec);
    // The folder a symbolic link points to, so that the swap replaces it and not the link.
    const fs::path destination = mDestinationExists ? fs::canonical(folder, ec)
                                                    : fs::canonical(AbsoluteFolder(folder).parent_path(), ec) /
                                                          AbsoluteFolder(folder).filename();
    if (ec)
    {
        error = "cannot resolve " + folder + ": " + ec.message();
        return false;
    }
    mDestination = destination.string();

    std::string hidden(1, '.');  // built by appending: GCC 12 warns falsely on "." + name
    // For a destination "set" the pattern is ".set.import-XXXXXX". mkdtemp replaces the six X in
    // place, so pattern then holds the real path. The folder sits beside the destination because a
    // rename cannot cross file systems.
    hidden.append(destination.filename().string()).append(".import-XXXXXX");
    std::string pattern = (destination.parent_path() / hidden).string();
    if (!mkdtemp(pattern.data()))
    {
        NoteWriteError(errno);
        error = "cannot create a temporary folder beside " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Registered only now that it exists: an interrupt is acted on at the next
    // safe point, never in between.
    mPath = pattern;
    RemoveOnInterrupt(mPath);

    // The folder that results has the previous folder's permissions, or the
    // usual ones of a new folder.
    mode_t mode = 0;
    if (struct stat info; mDestinationExists && stat(mDestination.c_str(), &info) == 0)
    {
        mode = info.st_mode & 07777;
    }
    else
    {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // mode 0755.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0777 & ~mask;
    }
    // mkdtemp creates the folder with mode 0700, so the wanted mode has to be set explicitly.
    chmod(mPath.c_str(), mode);
    InterruptForTestAt("staging");
    ExitIfInterrupted();
    return true;
}

bool DataFolderStaging::WriteSet(const ConvertedSet& set, std::string& error)
{
    const fs::path staging(mPath);
    // Named by the folder the user gave: the files are still in the hidden one beside it.
    std::string reason;
    if (!WriteBytes(staging / kResourceMarker, kResourceMarkerText, std::char_traits<char>::length(kResourceMarkerText),
                    reason))
    {
        error = "cannot write the set into " + mShownName + ": " + reason;
        return false;
    }
    for (size_t k = 0; k < set.files.size(); ++k)
    {
        // With 10 files the hook runs before files[5], when five have been written.
        if (k == set.files.size() / 2)
            InterruptForTestAt("half");
        // Checked before each file, so an interrupt waits for one file at most and not for the
        // whole set.
        ExitIfInterrupted();
        if (!WriteDataFile(set.files[k], staging, reason))
        {
            error = "cannot write the set into " + mShownName + ": " + reason;
            return false;
        }
    }
    InterruptForTestAt("written");
    ExitIfInterrupted();
    return true;
}

bool DataFolderStaging::CheckSet(std::string& error)
{
    const std::unique_ptr<HRTF> written = LoadHrtfSet(mPath.c_str());
    // Damage comes first; coverage is examined only when the loader reports none.
    const std::string missing = written->Damage().empty() ? DescribeMissingHrtfCoverage(*written) : written->Damage();
    if (!missing.empty())
    {
        error = "the set written for " + mShownName + " does not load completely: " + missing;
        return false;
    }
    InterruptForTestAt("checked");
    ExitIfInterrupted();
    return true;
}

bool DataFolderStaging::CarryUserEntries(std::string& error)
{
    const fs::path destination(mDestination);
    const fs::path staging(mPath);
    std::error_code ec;
    for (fs::directory_iterator it = mDestinationExists ? fs::directory_iterator(destination, ec)
                                                        : fs::directory_iterator(),
                                end;
         !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        // Skipped even when the new set has no file of that name. Otherwise old and new responses
        // would mix in one folder.
        if (IsDataFileName(name))
            continue;  // the previous set's
        // linkat does not replace an existing name, so the importer's marker has to go before the
        // user's can be linked.
        if (name == kResourceMarker)
            unlink((staging / name).c_str());  // the user's marker stays
        else if (Exists(staging / name))
            continue;  // a file of the set the import wrote
        if (!CarryEntry(it->path(), staging / name, mShownName + "/" + name, error))
            return false;
        ExitIfInterrupted();
    }
    // Also reached when the folder could not be opened: ec is then set and the loop body never
    // ran.
    if (ec)
    {
        error = "cannot read the folder " + mShownName + ": " + ec.message();
        return false;
    }
    InterruptForTestAt("linked");
    ExitIfInterrupted();
    return true;
}

bool DataFolderStaging::SwapIn(std::string& error)
{
    // Held until the function returns. After an exchange mPath names the user's previous folder,
    // and an interrupt acted on there would delete it before late entries have been moved out.
    const DeferInterrupts swapping;
    InterruptForTestAt("swap");
    // The exchange trades both folders in one step, so the destination name is never absent. For a
    // new folder, NOREPLACE makes the rename fail with EEXIST if something has taken the name
    // since Create looked.
    const unsigned flags = mDestinationExists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, mPath.c_str(), AT_FDCWD, mDestination.c_str(), flags) != 0)
    {
        // Saved first, because building the messages may change errno.
        const int cause = errno;
        if (!mDestinationExists && cause == EEXIST)
            error = mShownName + " was created by something else during the import; import again";
        else
            error = "cannot swap the new set into " + mShownName + ": " + std::strerror(cause);
        NoteWriteError(cause);
        return false;
    }
    InterruptForTestAt("swapped");
    // A plain rename leaves nothing at the temporary path. Clearing mPath keeps the destructor
    // from touching it.
    if (!mDestinationExists)
    {
        KeepOnInterrupt(mPath);
        mPath.clear();
        return true;
    }
    // The previous folder is now at mPath. An entry that was added to it after
    // the links were made is moved over before the rest goes.
    const fs::path previous(mPath);
    const fs::path destination(mDestination);
    std::error_code ec;
    for (fs::directory_iterator it(previous, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        // Entries carried over earlier are in both folders and are skipped; deleting the old link
        // leaves the file reachable through the new one. NOREPLACE protects a name that appears in
        // the destination after the Exists test.
        if (!IsDataFileName(name) && !Exists(destination / name))
            renameat2(AT_FDCWD, it->path().c_str(), AT_FDCWD, (destination / name).c_str(), RENAME_NOREPLACE);
    }
    fs::remove_all(previous, ec);
    // Only reported, since the new set is already in place: the result stays true, and the cleared
    // mPath means the destructor does not try again.
    if (ec)
        PrintCommandError("hrtf import", "the new set is in " + mShownName +
                                             ", but the previous one could not be "
                                             "removed from " +
                                             mPath + ": " + ec.message());
    KeepOnInterrupt(mPath);
    mPath.clear();
    return true;
}

bool DataFolderStaging::Commit(const ConvertedSet& set, std::string& error)
{
    // The order matters: the manifest is written before CheckSet so that the folder is loaded with
    // it, and the user's entries come after the check so that they take no part in it.
    return WriteSet(set, error) && WriteHrtfManifest(mPath, error) && CheckSet(error) && CarryUserEntries(error) &&
           SwapIn(error);
}

bool WriteDataFolder(const ConvertedSet& set, const std::string& folder, std::string& error)
{
    DataFolderStaging staging;
    return staging.Create(folder, error) && staging.Commit(set, error);
}
