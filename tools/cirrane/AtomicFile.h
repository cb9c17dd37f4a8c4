#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

// Which existing files a command may replace.
struct OutputRules
{
    // Replace a read-only file, or a file with more than one hard link (the
    // other names keep the old contents). Without it both are refused.
    bool force = false;
    // The command has --force: refusals say that it overrides them.
    bool offersForce = false;
    // The ending the name must have, compared without case (".png"); empty for any.
    std::string ending;
};

// One file a command writes, replaced whole. The new contents go to a file
// without a name (O_TMPFILE) in the same folder; Commit links it in under a
// random hidden name, `.cirrane-PID-XXXXXXXX`, and at once renames that onto
// the path. So the path holds its old contents or all of the new ones, and a
// process killed on the way leaves nothing behind. Where the file system has
// no unnamed files the temporary file has that name from the start, removed
// on an interrupt (InterruptCleanup); each Create removes such files whose
// process no longer runs, as a SIGKILL leaves them. Main thread.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();  // discards the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Before anything is written: path is a new name in a folder this process
    // may write to, or an existing regular file (a symbolic link to one is
    // followed) that the rules let it replace. label names the argument in
    // messages ("OUT", "--save-state"); may be empty. False with a one-line message.
    bool Check(const std::string& label, const std::string& path, const OutputRules& rules, std::string& error);
    // Check in two steps, for a command that tells its files apart in between
    // (so that an output that is an input's hard link is named as such):
    // Locate refuses what can never be written (a folder, a device, a missing
    // folder), Permit what the rules keep (read-only, hard-linked).
    bool Locate(const std::string& label, const std::string& path, const OutputRules& rules, std::string& error);
    bool Permit(std::string& error);
    // After Check: the temporary file, open for reading and writing.
    bool Create(std::string& error);
    // The temporary file's descriptor, owned here; -1 before Create.
    int Descriptor() const { return mFd; }
    bool WriteAll(const void* data, size_t size, std::string& error);
    // Flushes the temporary file to disk and puts it in place of the path. A
    // replaced file's mode and owner carry over; a new file has 0666 less the
    // umask. Refused when the path changed since Check.
    bool Commit(std::string& error);
    // Drops the temporary file; the path is left as it was.
    void Discard();

    const std::string& Path() const { return mPath; }
    // What Check found, for telling files apart.
    bool Exists() const { return mExists; }
    dev_t Device() const { return mDevice; }
    ino_t Inode() const { return mInode; }
    // The resolved folder and name the file is renamed onto.
    std::string Target() const { return mFolder + "/" + mName; }

private:
    std::string Quoted() const;
    bool Fail(const std::string& what, std::string& error) const;
    // "<what>: <strerror(cause)>", the cause noted for the exit code.
    bool FailOn(int cause, const std::string& what, std::string& error) const;
    void RemoveStaleTemporaries() const;

    std::string mLabel, mPath;
    OutputRules mRules;
    std::string mFolder, mName;
    bool mLocated = false;
    bool mChecked = false;
    nlink_t mLinks = 0;
    bool mReadOnly = false;
    bool mExists = false;
    dev_t mDevice = 0;
    ino_t mInode = 0;
    mode_t mMode = 0;
    uid_t mOwner = 0;
    gid_t mGroup = 0;
    int mFolderFd = -1;
    int mFd = -1;
    std::string mTempName;  // set while the temporary file has a name in mFolder
};

// A file a command reads, under the name its argument has in messages.
struct CommandInput
{
    std::string label;  // "IN", "--state"
    std::string path;
    // The output (by label) that may replace this very file: the input is read
    // whole before that output is written, as a preset saved over itself.
    std::string rewrittenBy = {};
};

struct CommandOutput
{
    std::string label;
    const OutputFile* file;
};

// False with a message when an output is the same file as an input or as
// another output: the same device and inode for existing files, the same
// resolved folder and name for new ones. Inputs that cannot be looked up are
// left to their readers. Call after each output's Locate (or Check).
bool CheckDistinctFiles(const std::vector<CommandInput>& inputs, const std::vector<CommandOutput>& outputs,
                        std::string& error);

// Check, Create, write and Commit in one: path holds either its old contents or
// all of the new ones. The error names the path.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string& error);
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, const OutputRules& rules,
                         std::string& error);

// Whether errno value `error`, from looking up, creating or writing a file, is
// the system's failure (a full disk or quota, an I/O error, no memory or
// descriptors) rather than a path the user gave that cannot be written
// (permissions, a read-only file system, a missing folder, a bad name).
bool IsSystemWriteError(int error);
// Every writer calls this with the errno of a failed write before reporting it:
// a system failure is remembered for the exit code. Any thread.
void NoteWriteError(int error);
// kFailureExitCode once a system write failure was noted, else
// kBadInputExitCode: the exit code of a command that stopped at an error.
int ErrorExitCode();
