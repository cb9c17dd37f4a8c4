/*
 * Checks that the data files of a folder are whole, and writes the manifest that makes an exact
 * check possible. With a manifest, its lines are parsed into a map by file name, and folder and
 * map are compared in both directions: no unlisted data file, and each listed one present with the
 * right size and hash. Without one, the files are judged by their size and energy alone. The
 * checks stop at the first problem and return it as text, empty when there is none. The writer and
 * the parser must agree on the line format, so a change to one needs the same change in the other.
 */
#include "engine/hrtf/HrtfManifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nettle/base16.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/RegularFile.h"

namespace
{
// Far above the some 740 lines (about 45 KB) of a full set: a larger file is no manifest.
constexpr size_t kMaxManifestBytes = 1 << 20;
// Two digits for each of the 32 digest bytes, so 64.
constexpr size_t kHashHexDigits = BASE16_ENCODE_LENGTH(SHA256_DIGEST_SIZE);
constexpr std::string_view kSizePrefix = "# size ";
constexpr int kTemporaryNameTries = 100;

// What the manifest says of one file. Size and hash stand on separate lines that may come in
// either order, so each member has a value meaning "not read yet", which also exposes a second
// line for the same file.
struct Listed
{
    long long size = -1;
    std::string hash;  // lower-case hex; empty until its line is read
};

// Closes a descriptor from OpenRegularFile on every way out.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const std::string& path) : mFd(OpenRegularFile(path.c_str(), &mNotRegular)), mErrno(errno) {}
    ~ReadOnlyFile()
    {
        if (mFd >= 0)
            CloseRegularFile(mFd);
    }
    // A copy would close the same descriptor a second time.
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Open() const { return mFd >= 0; }
    int Fd() const { return mFd; }
    // True only when nothing has that name. A file that exists but cannot be opened must not pass
    // for an absent one, because CheckHrtfDataFiles falls back to the weaker check on this answer.
    bool Missing() const { return !Open() && !mNotRegular && mErrno == ENOENT; }
    // Why it did not open, after the name: "is missing", "is not a regular file"...
    std::string Failure() const
    {
        if (mNotRegular)
            return "is not a regular file";
        return mErrno == ENOENT ? "is missing" : std::string("cannot be read (") + std::strerror(mErrno) + ")";
    }
    // Bytes, or -1 when the size cannot be had.
    long long Size() const
    {
        struct stat info = {};
        return ::fstat(mFd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    }

private:
    // Members are initialised in this order, whatever the constructor's list says. mNotRegular
    // must come before mFd, or its default would overwrite what OpenRegularFile reports through
    // the pointer; mErrno must come right after mFd, to take errno before another call changes it.
    bool mNotRegular = false;
    int mFd;
    int mErrno;
};

std::string Bytes(long long n)
{
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::string NotADataFileSize(const std::string& name, long long size)
{
    return name + " is " + Bytes(size) + ", not the " + std::to_string(kHrtfFileBytes) + " of a data file";
}

// SHA-256 of the whole file as lower-case hex, and its length; false on a read error.
bool HashFile(int fd, std::string& hex, long long& length)
{
    sha256_ctx context;
    sha256_init(&context);
    std::vector<unsigned char> chunk(64 * 1024);
    length = 0;
    for (;;)
    {
        const long got = ReadUpTo(fd, chunk.data(), chunk.size());
        if (got < 0)
            return false;
        if (got == 0)
            break;
        sha256_update(&context, static_cast<size_t>(got), chunk.data());
        length += got;
        // A short read ends the file without another call. A file of exactly 65536 bytes fills the
        // chunk, and the next read returns 0 and ends the loop above.
        if (static_cast<size_t>(got) < chunk.size())
            break;
    }
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    char text[kHashHexDigits];
    base16_encode_update(text, sizeof digest, digest);
    // base16_encode_update writes no terminating zero, so the length is given.
    hex.assign(text, sizeof text);
    return true;
}

// The data file names in folder, in byte order; false when it cannot be listed.
bool ListDataFiles(const std::string& folder, std::vector<std::string>& names)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error))
        if (std::string name = it->path().filename().string(); IsHrtfDataFileName(name))
            names.push_back(std::move(name));
    // A directory is listed in no fixed order; sorting gives the same manifest for the same files,
    // and makes the check name the same file first each time.
    std::sort(names.begin(), names.end());
    return !error;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Empty text fails, although std::all_of is true for it: a missing number or hash must not count
// as well formed.
bool AllOf(std::string_view text, bool (*isClass)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isClass);
}

// Fills listed from the manifest's text; the reason, naming the line, when it is malformed.
std::string ParseManifest(std::string_view text, std::map<std::string, Listed>& listed)
{
    const std::string manifest = kHrtfManifestName;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();)
    {
        ++lineNumber;
        const size_t end = text.find('\n', start);
        const std::string where = manifest + " line " + std::to_string(lineNumber);
        // WriteHrtfManifest ends its lines with a line end, so a last line without one shows that
        // the manifest was cut short, even if what is left of the line would parse.
        if (end == std::string_view::npos)
            return where + " is cut off (no line end)";
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Sizes stand in "#" lines, which `sha256sum -c` passes over as comments. So "# size 512
        // H0e000a.dat" goes on to be parsed here, while other "#" lines are skipped.
        if (line.empty() || (line.front() == '#' && line.substr(0, kSizePrefix.size()) != kSizePrefix))
            continue;

        std::string_view name;
        if (line.front() == '#')
        {
            const std::string_view rest = line.substr(kSizePrefix.size());
            // From "512 H0e000a.dat" space is 3, the digits are "512" and the name is the rest.
            // Without a space the name stays empty and the line is refused below.
            const size_t space = rest.find(' ');
            const std::string_view digits = rest.substr(0, space);
            name = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            // Fifteen digits fit well within a long long, so the std::stoll below cannot go out of
            // range.
            if (!AllOf(digits, IsDigit) || digits.size() > 15 || !IsHrtfDataFileName(name))
                return where + " is not \"# size <bytes> <data file>\"";
            Listed& entry = listed[std::string(name)];
            if (entry.size >= 0)
                return where + " gives the size of " + std::string(name) + " a second time";
            entry.size = std::stoll(std::string(digits));
            continue;
        }
        const std::string_view hash = line.substr(0, kHashHexDigits);
        // More than 66 characters means that positions 64 and 65 exist and at least one character
        // of a name follows. The second separator is a space or "*", the text and binary marks of
        // sha256sum.
        const bool separated = line.size() > kHashHexDigits + 2 && line[kHashHexDigits] == ' ' &&
                               (line[kHashHexDigits + 1] == ' ' || line[kHashHexDigits + 1] == '*');
        name = separated ? line.substr(kHashHexDigits + 2) : std::string_view();
        if (hash.size() != kHashHexDigits || !AllOf(hash, IsHexDigit) || !IsHrtfDataFileName(name))
            return where + " is not \"<SHA-256 in hex>  <data file>\"";
        Listed& entry = listed[std::string(name)];
        if (!entry.hash.empty())
            return where + " gives the SHA-256 of " + std::string(name) + " a second time";
        // HashFile gives lower-case digits and the two are compared as plain strings, so a hash in
        // capitals is lowered here.
        entry.hash.resize(hash.size());
        std::transform(hash.begin(), hash.end(), entry.hash.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; });
    }
    // After this pass every entry has both a size and a hash, which the comparison with the files
    // relies on.
    for (const auto& [name, entry] : listed)
    {
        if (entry.size < 0)
            return manifest + " gives no size for " + name;
        if (entry.hash.empty())
            return manifest + " gives no SHA-256 for " + name;
    }
    return {};
}

std::string CheckAgainstManifest(const std::string& folder, const ReadOnlyFile& manifestFile)
{
    const std::string manifest = kHrtfManifestName;
    // One byte more than allowed, so that a manifest of exactly 1048576 bytes is accepted and a
    // longer one shows itself by filling the extra byte.
    std::vector<unsigned char> bytes(kMaxManifestBytes + 1);
    const long got = ReadUpTo(manifestFile.Fd(), bytes.data(), bytes.size());
    if (got < 0)
        return manifest + " cannot be read";
    if (static_cast<size_t>(got) > kMaxManifestBytes)
        return manifest + " is larger than " + Bytes(kMaxManifestBytes) + ", too large for a manifest";
    std::map<std::string, Listed> listed;
    if (std::string malformed = ParseManifest(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(got)), listed);
        !malformed.empty())
        return malformed;

    std::vector<std::string> present;
    if (!ListDataFiles(folder, present))
        return "the folder cannot be listed";
    // An unlisted file has nothing to be checked against, yet the loader would read it if its name
    // is one of those it asks for.
    for (const std::string& name : present)
        if (listed.find(name) == listed.end())
            return name + " is a data file that " + manifest + " does not list";

    for (const auto& [name, entry] : listed)
    {
        const ReadOnlyFile file(folder + "/" + name);
        if (!file.Open())
            return name + " (listed in " + manifest + ") " + file.Failure();
        const long long size = file.Size();
        if (size != entry.size)
            return name + " is " + Bytes(size) + ", " + manifest + " says " + Bytes(entry.size);
        // WriteHrtfManifest records whatever length a file has, so a size that agrees with the
        // manifest may still not be 512.
        if (size != kHrtfFileBytes)
            return NotADataFileSize(name, size);
        std::string hash;
        long long length = 0;
        if (!HashFile(file.Fd(), hash, length))
            return name + " cannot be read";
        // The length is compared again because the size above came from fstat, before the bytes
        // were read; the file may have changed in between.
        if (length != entry.size || hash != entry.hash)
            return name + " does not match its SHA-256 in " + manifest + ": the file is damaged";
    }
    return {};
}

// Without a manifest: each file the loader reads must look like a measurement.
std::string CheckPlausible(const std::string& folder)
{
    // Goes through the same elevations and azimuths as LoadHrtfSet, so a data file with a name
    // outside that range is not looked at.
    for (int i = 0; i < kHrtfElevations; ++i)
    {
        for (int a = 0; a <= kHrtfLastFileAzimuth; ++a)
        {
            const std::string path = HrtfDataPath(folder, HrtfElevationOfIndex(i), a);
            const std::string name = path.substr(folder.size() + 1);
            // A missing file or one that is no regular file is skipped by the
            // loader too; the coverage rule reports what that leaves out.
            const ReadOnlyFile file(path);
            if (!file.Open())
                continue;
            const long long size = file.Size();
            // The extra byte exposes a file that grew after its size was taken: the read then
            // returns 513 and the file is refused.
            unsigned char bytes[kHrtfFileBytes + 1];
            // A file of the wrong size is not read. At 300 bytes got stays -1, so the message
            // below falls back on size and says 300.
            const long got = size == kHrtfFileBytes ? ReadUpTo(file.Fd(), bytes, sizeof bytes) : -1;
            if (size != kHrtfFileBytes || got != kHrtfFileBytes)
                return NotADataFileSize(name, got >= 0 ? got : size);
            HrtfFilePair pair;
            DecodeHrtfBytes(bytes, kHrtfFileBytes, pair);
            // The sum of the squared samples of both ears. Samples are scaled by 32767, so one at
            // 32767 adds 1 and one at 16384 adds about 0.25.
            double energy = 0.0;
            for (const SampleBuf& channel : pair.channel)
                for (int k = 0; k < channel.Size(); ++k)
                    energy += channel[k] * channel[k];
            if (!std::isfinite(energy) || energy < kHrtfMinFileEnergy || energy > kHrtfMaxFileEnergy)
            {
                char text[160];
                std::snprintf(text, sizeof text,
                              " holds no plausible response: its energy is %.3g, measured sets have %g to %g", energy,
                              kHrtfMinFileEnergy, kHrtfMaxFileEnergy);
                return name + text;
            }
        }
    }
    return {};
}

bool WriteAll(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();)
    {
        // write may take only part of the text, so the loop goes on from what was accepted. An
        // interrupted call wrote nothing and is repeated.
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}
}

bool IsHrtfDataFileName(std::string_view name)
{
    // H, an optional minus and 1 to 3 digits, e, 3 digits, a.dat.
    if (name.size() < 11 || name.front() != 'H' || name.substr(name.size() - 5) != "a.dat")
        return false;
    // "H-10e005a.dat" has 13 characters, so 7 are taken: "-10e005". The e at 3 splits it into
    // elevation "-10", less its minus, and azimuth "005". The shortest name, "H0e000a.dat", has
    // the 11 characters asked for above.
    const std::string_view middle = name.substr(1, name.size() - 6);
    const size_t e = middle.find('e');
    if (e == std::string_view::npos)
        return false;
    std::string_view elevation = middle.substr(0, e);
    if (!elevation.empty() && elevation.front() == '-')
        elevation.remove_prefix(1);
    const std::string_view azimuth = middle.substr(e + 1);
    // Only the form is checked, not the range: "H0e999a.dat" is a data file name too.
    return elevation.size() <= 3 && AllOf(elevation, IsDigit) && azimuth.size() == 3 && AllOf(azimuth, IsDigit);
}

// Hashes all the files before it creates anything, then writes a temporary file in the same folder
// and renames it. On failure an existing manifest stays as it was, and error says why.
bool WriteHrtfManifest(const std::string& folder, std::string& error)
{
    std::vector<std::string> names;
    if (!ListDataFiles(folder, names))
    {
        error = "cannot list the data folder '" + folder + "'";
        return false;
    }
    std::string text = "# Cirrane HRTF data files: the size in bytes and the SHA-256 of each, checked when the set "
                       "loads.\n# Written by the build and by `cirrane hrtf import`; `sha256sum -c " +
                       std::string(kHrtfManifestName) + "` checks the hashes.\n";
    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        const ReadOnlyFile file(path);
        std::string hash;
        long long length = 0;
        if (!file.Open() || !HashFile(file.Fd(), hash, length))
        {
            error = "cannot hash the data file '" + path + "': it " + (file.Open() ? "cannot be read" : file.Failure());
            return false;
        }
        // Two lines for each file, as ParseManifest reads them: "# size 512 H0e000a.dat", then the
        // hash, two spaces and the name.
        text += std::string(kSizePrefix) + std::to_string(length) + " " + name + "\n" + hash + "  " + name + "\n";
    }

    const std::string path = folder + "/" + kHrtfManifestName;
    std::string temp;
    int fd = -1;
    for (int n = 0; fd < 0 && n < kTemporaryNameTries; ++n)
    {
        temp = folder + "/." + kHrtfManifestName + "." + std::to_string(::getpid()) + "-" + std::to_string(n);
        // O_EXCL refuses a name that exists, so a file left by another run is not overwritten; the
        // next number is tried instead. Any other error would come back for each name, so it ends
        // the loop.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    // The text is synced before the rename, so that the manifest's name does not come to stand for
    // content that has not reached the disk.
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    // Taken now, because close may change errno.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        // Settled before the temporary file is removed, since std::remove may change errno as
        // well.
        const int why = !written ? writeErrno : errno;
        std::remove(temp.c_str());
        error = "cannot write '" + path + "': " + std::strerror(why);
        return false;
    }
    return true;
}

std::string CheckHrtfDataFiles(const std::string& folder)
{
    const ReadOnlyFile manifest(folder + "/" + kHrtfManifestName);
    if (manifest.Open())
        return CheckAgainstManifest(folder, manifest);
    // Only a missing manifest leads to the plausibility check. One that is there but cannot be
    // opened refuses the folder, or an unreadable manifest would quietly turn the hash check off.
    if (!manifest.Missing())
        return std::string(kHrtfManifestName) + " " + manifest.Failure();
    return CheckPlausible(folder);
}
