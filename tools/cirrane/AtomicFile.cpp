#include "tools/cirrane/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "tools/cirrane/CommandContext.h"
#include "tools/cirrane/InterruptCleanup.h"

namespace
{
constexpr std::string_view kTemporaryPrefix = ".cirrane-";
constexpr size_t kRandomLetters = 8;
constexpr int kNameAttempts = 100;

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// Set by any thread that met a system write failure; read by main at the end.
std::atomic<bool> gSystemWriteFailed{false};

// `.cirrane-PID-XXXXXXXX`: short, so that any name the folder takes still has
// room for it, and it names the process, so that a later run can tell when its
// writer is gone.
std::string RandomTemporaryName()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomLetters] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    {
        // Without the kernel's generator the name is still unique to this
        // process; O_EXCL and EEXIST retries handle the rest.
        static unsigned counter = 0;
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>((++counter * 2654435761u) >> (i % 4 * 8));
    }
    std::string name = std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-";
    for (const unsigned char b : bytes)
        name += kLetters[b % (sizeof kLetters - 1)];
    return name;
}

// The process id in a name RandomTemporaryName made; false for any other name.
bool TemporaryNameProcess(std::string_view name, pid_t& pid)
{
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix)
        return false;
    name.remove_prefix(kTemporaryPrefix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash > 9 || dash == std::string_view::npos || name.size() != dash + 1 + kRandomLetters)
        return false;
    long value = 0;
    for (const char c : name.substr(0, dash))
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    for (const char c : name.substr(dash + 1))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    pid = static_cast<pid_t>(value);
    return value > 0;
}

// Holds SIGINT, SIGTERM and SIGHUP back on this thread while it lives; a
// signal that came meanwhile takes its course when it ends.
class BlockedInterrupts
{
public:
    BlockedInterrupts()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &mPrevious);
    }
    ~BlockedInterrupts() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
    BlockedInterrupts(const BlockedInterrupts&) = delete;
    BlockedInterrupts& operator=(const BlockedInterrupts&) = delete;

private:
    sigset_t mPrevious;
};

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending)
{
    if (text.size() < ending.size())
        return false;
    for (size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + i])) !=
            std::tolower(static_cast<unsigned char>(ending[i])))
            return false;
    return true;
}

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a special file";
}

std::string RealPath(const std::string& path, int& error)
{
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    error = real ? 0 : errno;
    return real ? std::string(real.get()) : std::string();
}
}

OutputFile::~OutputFile()
{
    Discard();
}

std::string OutputFile::Quoted() const
{
    return (mLabel.empty() ? "" : mLabel + " ") + "'" + mPath + "'";
}

bool OutputFile::Fail(const std::string& what, std::string& error) const
{
    error = Quoted() + " " + what;
    return false;
}

bool OutputFile::FailOn(int cause, const std::string& what, std::string& error) const
{
    NoteWriteError(cause);
    return Fail(what + ": " + ErrorText(cause), error);
}

bool OutputFile::Check(const std::string& label, const std::string& path, const OutputRules& rules, std::string& error)
{
    return Locate(label, path, rules, error) && Permit(error);
}

bool OutputFile::Permit(std::string& error)
{
    if (!mLocated)
        return Fail("was not looked up", error);
    if (mExists && mLinks > 1 && !mRules.force)
        return Fail("has " + std::to_string(mLinks) + " hard links; replacing it would part them" +
                        (mRules.offersForce ? " (--force replaces this name only)" : ""),
                    error);
    if (mExists && mReadOnly && !mRules.force)
        return Fail(std::string("is read-only") + (mRules.offersForce ? " (--force replaces it)" : ""), error);
    mChecked = true;
    return true;
}

bool OutputFile::Locate(const std::string& label, const std::string& path, const OutputRules& rules, std::string& error)
{
    Discard();
    mLocated = false;
    mChecked = false;
    mExists = false;
    mLabel = label;
    mPath = path;
    mRules = rules;
    if (path.empty())
        return Fail("is an empty name", error);
    if (!rules.ending.empty() && !EndsWithIgnoringCase(path, rules.ending))
        return Fail("does not end in " + rules.ending, error);

    struct stat st = {};
    if (lstat(path.c_str(), &st) == 0)
    {
        // The target of a symbolic link is replaced, and the link kept.
        const bool link = S_ISLNK(st.st_mode);
        int resolveError = 0;
        const std::string resolved = RealPath(path, resolveError);
        if (resolved.empty())
            return link ? Fail("is a symbolic link to nothing", error)
                        : FailOn(resolveError, "cannot be looked up", error);
        if (stat(resolved.c_str(), &st) != 0)
            return FailOn(errno, "cannot be looked up", error);
        if (!S_ISREG(st.st_mode))
            return Fail(std::string("is ") + KindOf(st.st_mode) + ", not a regular file", error);
        mLinks = st.st_nlink;
        mReadOnly = (st.st_mode & 0222) == 0 || faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0;
        const size_t slash = resolved.rfind('/');
        mFolder = slash == 0 ? "/" : resolved.substr(0, slash);
        mName = resolved.substr(slash + 1);
        mExists = true;
        mDevice = st.st_dev;
        mInode = st.st_ino;
        mMode = st.st_mode & 07777;
        mOwner = st.st_uid;
        mGroup = st.st_gid;
    }
    else if (errno == ENOENT)
    {
        const std::filesystem::path p(path);
        mName = p.filename().string();
        if (mName.empty() || mName == "." || mName == "..")
            return Fail("names a folder, not a file", error);
        const std::string parent = p.has_parent_path() ? p.parent_path().string() : ".";
        int resolveError = 0;
        mFolder = RealPath(parent, resolveError);
        if (mFolder.empty())
            return resolveError == ENOENT ? Fail("is in a folder that does not exist", error)
                                          : FailOn(resolveError, "cannot be looked up", error);
    }
    else if (errno == ENOTDIR)
    {
        return Fail("is inside a file, not a folder", error);
    }
    else
    {
        return FailOn(errno, "cannot be looked up", error);
    }

    struct stat folder = {};
    if (stat(mFolder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return Fail("is inside a file, not a folder", error);
    if (faccessat(AT_FDCWD, mFolder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return FailOn(errno, "cannot be written: its folder is not writable", error);
    // In a sticky folder (/tmp) only the owner of a file, or of the folder, may replace it.
    if (mExists && (folder.st_mode & S_ISVTX) && geteuid() != 0 && mOwner != geteuid() && folder.st_uid != geteuid())
        return Fail("belongs to another user in a folder where only the owner may replace it", error);
    const long nameMax = pathconf(mFolder.c_str(), _PC_NAME_MAX);
    if (nameMax > 0 && mName.size() > static_cast<size_t>(nameMax))
        return Fail("has a name longer than " + std::to_string(nameMax) + " bytes", error);
    mLocated = true;
    return true;
}

void OutputFile::RemoveStaleTemporaries() const
{
    const int fd = openat(mFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir))
    {
        pid_t pid = 0;
        if (!TemporaryNameProcess(entry->d_name, pid) || pid == getpid())
            continue;
        // EPERM: the process runs under another user.
        if (kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st = {};
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
            unlinkat(fd, entry->d_name, 0);
    }
    closedir(dir);
}

bool OutputFile::Create(std::string& error)
{
    if (!mChecked)
        return Fail("was not checked before writing", error);
    Discard();
    mFolderFd = open(mFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mFolderFd < 0)
        return FailOn(errno, "cannot be written", error);
    RemoveStaleTemporaries();
    // A replacement stays private until Commit gives it the old file's mode.
    const mode_t mode = mExists ? 0600 : 0666;
    // Commit links the unnamed file in through /proc/self/fd.
    const bool unnamed = !std::getenv("CIRRANE_TEST_NAMED_TEMPORARY") && access("/proc/self/fd", X_OK) == 0;
    if (unnamed)
    {
        mFd = openat(mFolderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (mFd >= 0)
            return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return FailOn(errno, "cannot be written", error);
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt)
    {
        const std::string name = RandomTemporaryName();
        RemoveOnInterrupt(mFolder + "/" + name);
        mFd = openat(mFolderFd, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
        if (mFd >= 0)
        {
            mTempName = name;
            return true;
        }
        const int failure = errno;
        KeepOnInterrupt(mFolder + "/" + name);
        if (failure != EEXIST)
            return FailOn(failure, "cannot be written", error);
    }
    return Fail("cannot be written: no free temporary name", error);
}

bool OutputFile::WriteAll(const void* data, size_t size, std::string& error)
{
    if (mFd < 0)
        return Fail("is not open for writing", error);
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(mFd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return FailOn(n < 0 ? errno : EIO, "cannot be written", error);
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool OutputFile::Commit(std::string& error)
{
    if (mFd < 0)
        return Fail("has nothing to write", error);
    // From here to the rename an interrupt waits: the path is never left half-replaced.
    DeferInterrupts defer;
    // Discard removes the temporary name, linked or made by Create.
    auto failWith = [&](const std::string& what) {
        Discard();
        return Fail(what, error);
    };
    auto failOn = [&](int cause, const std::string& what) {
        Discard();
        return FailOn(cause, what, error);
    };
    if (fsync(mFd) != 0)
        return failOn(errno, "cannot be written");
    struct stat now = {};
    const bool present = fstatat(mFolderFd, mName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (present != mExists || (present && (now.st_dev != mDevice || now.st_ino != mInode)))
        return failWith("changed while it was being written; it is left as it is");
    if (mExists)
    {
        // Only root may give a file away; a member of its group may keep the group.
        if ((mOwner != geteuid() || mGroup != getegid()) && fchown(mFd, mOwner, mGroup) != 0 &&
            fchown(mFd, static_cast<uid_t>(-1), mGroup) != 0)
        {
            // Neither owner nor group may be kept: the new file is this user's.
        }
        if (fchmod(mFd, mMode) != 0)
            return failOn(errno, "cannot be written");
    }
    // The unnamed file gets a name only for the moment between link and
    // rename, with the interrupt signals held back on this thread (and by
    // DeferInterrupts on the signal thread, where there is one): nothing is
    // registered for it, so a command that takes no interrupts keeps their
    // default action everywhere else. Only SIGKILL there leaves the name,
    // which a later Create removes.
    const bool linked = mTempName.empty();
    BlockedInterrupts blocked;
    if (linked)
    {
        const std::string proc = "/proc/self/fd/" + std::to_string(mFd);
        for (int attempt = 0; attempt < kNameAttempts && mTempName.empty(); ++attempt)
        {
            const std::string name = RandomTemporaryName();
            if (linkat(AT_FDCWD, proc.c_str(), mFolderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                mTempName = name;
            else if (errno != EEXIST)
                return failOn(errno, "cannot be written");
        }
        if (mTempName.empty())
            return failWith("cannot be written: no free temporary name");
    }
    if (renameat(mFolderFd, mTempName.c_str(), mFolderFd, mName.c_str()) != 0)
        return failOn(errno, "cannot be written");
    if (!linked)
        KeepOnInterrupt(mFolder + "/" + mTempName);
    mTempName.clear();
    Discard();
    return true;
}

void OutputFile::Discard()
{
    if (mFd >= 0)
        close(mFd);
    mFd = -1;
    if (!mTempName.empty())
    {
        unlinkat(mFolderFd, mTempName.c_str(), 0);
        KeepOnInterrupt(mFolder + "/" + mTempName);
        mTempName.clear();
    }
    if (mFolderFd >= 0)
        close(mFolderFd);
    mFolderFd = -1;
}

bool CheckDistinctFiles(const std::vector<CommandInput>& inputs, const std::vector<CommandOutput>& outputs,
                        std::string& error)
{
    auto same = [&error](const CommandOutput& output, const std::string& label, const std::string& path) {
        error = output.label + " '" + output.file->Path() + "' is the same file as " + label + " '" + path + "'";
        return false;
    };
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const OutputFile& out = *outputs[i].file;
        for (const CommandInput& input : inputs)
        {
            struct stat st = {};
            if (out.Exists() && !input.path.empty() && input.rewrittenBy != outputs[i].label &&
                stat(input.path.c_str(), &st) == 0 && st.st_dev == out.Device() && st.st_ino == out.Inode())
                return same(outputs[i], input.label, input.path);
        }
        for (size_t j = 0; j < i; ++j)
        {
            const OutputFile& other = *outputs[j].file;
            const bool bothNew = !out.Exists() && !other.Exists() && out.Target() == other.Target();
            const bool bothOld = out.Exists() && other.Exists() && out.Device() == other.Device() &&
                                 out.Inode() == other.Inode();
            if (bothNew || bothOld)
                return same(outputs[i], outputs[j].label, other.Path());
        }
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error)
{
    return WriteFileAtomically(path, data, size, OutputRules{}, error);
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, const OutputRules& rules,
                         std::string& error)
{
    OutputFile file;
    return file.Check("", path, rules, error) && file.Create(error) && file.WriteAll(data, size, error) &&
           file.Commit(error);
}

bool IsSystemWriteError(int error)
{
    switch (error)
    {
    // What the user's path or its permissions cause.
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EEXIST:
    case ETXTBSY:
    case EXDEV: return false;
    default: return error != 0;
    }
}

void NoteWriteError(int error)
{
    if (IsSystemWriteError(error))
        gSystemWriteFailed.store(true, std::memory_order_relaxed);
}

int ErrorExitCode()
{
    return gSystemWriteFailed.load(std::memory_order_relaxed) ? kFailureExitCode : kBadInputExitCode;
}
