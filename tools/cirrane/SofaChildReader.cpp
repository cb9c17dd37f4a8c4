/*
 * Parses a SOFA file in a second process running this same program and carries the result back
 * over a pipe as a binary message. In the parent, ReadSofaSetInChild spawns the child, ChildPipe
 * supplies bytes to ReadSofaReply until the deadline, and the child is reaped or killed before the
 * error text is chosen. In the child, ServeChild reads the file and WriteSofaReply sends the set
 * or the reason. The writer and the decoder must agree on the order and width of every field, so a
 * change to one needs the same change in the other.
 */
#include "tools/cirrane/SofaChildReader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "engine/hrtf/SofaReader.h"
#include "tools/cirrane/InterruptCleanup.h"

extern char** environ;

namespace
{
constexpr const char* kChildMode = "--sofa-reader-child";
// A reply is this mark and a kind byte, then either a reason (32-bit length, bytes) or a set:
// rate, 64-bit count and, for each measurement, its position, a 64-bit length and the samples of
// both ears.
constexpr char kMagic[4] = {'C', 'S', 'R', '1'};
constexpr uint8_t kKindSet = 1;
constexpr uint8_t kKindRefused = 2;
constexpr uint32_t kMaxReasonBytes = 4096;
// Doubles decoded at a time: memory grows with the bytes that came, not with a count.
constexpr size_t kDecodeChunk = 65536;

// Stays false in the child, whose mode returns before the switch is set.
bool gChildReading = false;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

double ReadSeconds()
{
    // The whole text must be a number in range: "5" gives 5 s, while "5s", "0" and "nan" silently
    // leave the default.
    if (const char* text = std::getenv("CIRRANE_SOFA_READ_SECONDS"))
    {
        char* end = nullptr;
        const double seconds = std::strtod(text, &end);
        if (end != text && *end == '\0' && seconds >= 0.1 && seconds <= 3600.0)
            return seconds;
    }
    return kSofaReadSeconds;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    // A pipe may take only part of the data, so the rest is offered again. A write of 0 bytes
    // counts as failure, which keeps the loop from spinning.
    const auto* p = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

template <typename T>
bool Put(const ReplySink& sink, T value)
{
    // Sends the raw bytes of the value, with no conversion: both ends are the same program on the
    // same machine.
    return sink(&value, sizeof value);
}

template <typename T>
bool Get(const ReplySource& source, T& value)
{
    return source(&value, sizeof value);
}

// The hidden mode: argv is {program, kChildMode, parent pid, sample rate, path}.
int ServeChild(int argc, char** argv)
{
    // Exit codes: 2 for a wrong call, 1 when the reply could not be written, 0 when it was, even
    // if it is a refusal.
    if (argc != 5)
        return 2;
    // Killed with the parent, also when the parent went before this line.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal only covers a parent that dies after prctl; a child orphaned earlier has
    // another parent pid by now, which this comparison catches.
    if (std::to_string(getppid()) != argv[2])
        return 2;
    if (!kSanitized)
    {
        // The sanitizers reserve terabytes of address space; their builds go uncapped.
        const rlimit cap{kSofaChildAddressSpace, kSofaChildAddressSpace};
        setrlimit(RLIMIT_AS, &cap);
    }
    const double sampleRate = std::strtod(argv[3], nullptr);
    const std::string path = argv[4];
    MeasuredSet set;
    std::string error;
    bool read = false;
    try
    {
        read = ReadSofaSetHere(path, sampleRate, set, error);
    }
    catch (const std::bad_alloc&)
    {
        // Under the cap a large allocation fails and throws. The set is dropped first, which frees
        // its memory before the message is built.
        set = MeasuredSet();
        read = false;
        error =
            path + ": reading it needs more than " + std::to_string(kSofaChildAddressSpace >> 30) + " GiB of memory";
    }
    const ReplySink sink = [](const void* data, size_t size) { return WriteAll(STDOUT_FILENO, data, size); };
    return WriteSofaReply(sink, read, set, error) ? 0 : 1;
}

// The read end of the pipe from a child, until a deadline.
class ChildPipe
{
public:
    ChildPipe(int fd, pid_t child, std::chrono::steady_clock::time_point deadline)
        : mFd(fd), mChild(child), mDeadline(deadline)
    {
    }

    bool Read(void* data, size_t size)
    {
        // All or nothing: true only once all size bytes are in. After false, part of them may have
        // been consumed, so the reply cannot be resumed.
        auto* p = static_cast<char*>(data);
        while (size > 0)
        {
            // Worked out anew on each pass, since the deadline covers the whole reply and not a
            // single read. With 250 ms left and no data, the waits are about 100, 100 and 50 ms.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(mDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
            {
                mTimedOut = true;
                return false;
            }
            // In slices, so that an interrupt ends the wait soon.
            pollfd entry{mFd, POLLIN, 0};
            const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (InterruptRequested())
            {
                // ExitIfInterrupted ends the program, so the child has to be killed and reaped
                // before it.
                kill(mChild, SIGKILL);
                waitpid(mChild, nullptr, 0);
                ExitIfInterrupted();
            }
            if (ready < 0 && errno != EINTR)
                return false;
            // The slice ran out or a signal cut it short; going round checks the deadline again.
            if (ready <= 0)
                continue;
            const ssize_t n = read(mFd, p, size);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            // 0 is the end of the pipe: the child closed it before sending all that was asked for.
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    bool TimedOut() const { return mTimedOut; }

private:
    int mFd;
    pid_t mChild;
    std::chrono::steady_clock::time_point mDeadline;
    bool mTimedOut = false;
};

// Exit status of a child that has closed its end of the pipe: it is exiting,
// but is killed should it still run at the deadline.
int Reap(pid_t child, std::chrono::steady_clock::time_point deadline)
{
    int status = 0;
    for (;;)
    {
        // 0 means the child still runs, so it is asked again every 5 ms. If waitpid itself fails,
        // status keeps its 0, which reads as a normal exit.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return status;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
}

std::optional<int> RunSofaReaderChildMode(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], kChildMode) == 0)
        return ServeChild(argc, argv);
    gChildReading = true;
    return std::nullopt;
}

bool SofaChildReadingEnabled()
{
    return gChildReading;
}

bool ReadSofaSetInChild(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error)
{
    // A path that is refused by itself costs no child process.
    if (error = SofaPathProblem(path); !error.empty())
        return false;
    int fds[2];
    // Close-on-exec keeps both original descriptors out of the child. It holds only the copy that
    // dup2 makes as its stdout, so its exit closes the last write end there.
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        error = std::string("cannot start the SOFA reader: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A signal mask and ignored signals survive exec. The child gets an empty mask and the default
    // actions instead, so these signals end it in the usual way.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const double seconds = ReadSeconds();
    const std::string parent = std::to_string(getpid());
    char rate[32];
    // 17 significant digits bring a double back exactly, which matters because ReadSofaReply
    // compares the rate in the answer with !=.
    std::snprintf(rate, sizeof rate, "%.17g", sampleRate);
    std::string program = "/proc/self/exe";
    std::vector<std::string> args = {"cirrane", kChildMode, parent, rate, path};
    // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
    // null at the end is how posix_spawn finds the length.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With this copy still open, the pipe would never report its end, and a crashed child would
    // look like a hanging one until the deadline.
    close(fds[1]);
    // posix_spawn returns the error number itself, hence strerror(spawned) and not errno.
    if (spawned != 0)
    {
        close(fds[0]);
        error = std::string("cannot start the SOFA reader: ") + std::strerror(spawned);
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    ChildPipe pipe(fds[0], child, std::chrono::time_point_cast<std::chrono::steady_clock::duration>(deadline));
    const SofaReply reply =
        ReadSofaReply([&pipe](void* data, size_t size) { return pipe.Read(data, size); }, sampleRate, set, error);
    int status = 0;
    // A broken reply before the deadline often means that the child crashed. Waiting for its own
    // exit keeps the real signal in status; killing it at once could replace that with SIGKILL.
    if (reply == SofaReply::kBroken && !pipe.TimedOut())
    {
        status = Reap(child, std::chrono::time_point_cast<std::chrono::steady_clock::duration>(deadline));
    }
    else
    {
        // Done with it, whatever it still does.
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR)
        {
        }
    }
    close(fds[0]);
    if (reply == SofaReply::kSet)
        return true;
    if (reply == SofaReply::kRefused)
        return false;
    set = MeasuredSet();
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", seconds);
    // The timeout is tested first: the kill above leaves a signal in status too, and that would be
    // blamed on libmysofa.
    if (pipe.TimedOut())
        error = path + ": not a readable SOFA file (the reader did not finish within " + limit + " s)";
    else if (WIFSIGNALED(status))
        error = path + ": not a readable SOFA file (libmysofa failed on it: signal " +
                std::to_string(WTERMSIG(status)) + ")";
    else
        error = path + ": not a readable SOFA file (the reader stopped without an answer)";
    return false;
}

bool WriteSofaReply(const ReplySink& sink, bool read, const MeasuredSet& set, const std::string& error)
{
    if (!sink(kMagic, sizeof kMagic))
        return false;
    if (!read)
    {
        // Cut to the length that ReadSofaReply accepts. It also takes an empty reason as broken,
        // so error must hold text when read is false.
        const std::string reason = error.substr(0, kMaxReasonBytes);
        return Put(sink, kKindRefused) && Put(sink, static_cast<uint32_t>(reason.size())) &&
               sink(reason.data(), reason.size());
    }
    if (!Put(sink, kKindSet) || !Put(sink, set.sampleRate) ||
        !Put(sink, static_cast<uint64_t>(set.measurements.size())))
        return false;
    for (const Measurement& m : set.measurements)
    {
        // Only the length of the first ear is sent, so both ears must be equally long, or the
        // decoder would lose its place.
        if (!Put(sink, m.azimuth) || !Put(sink, m.elevation) || !Put(sink, m.distance) ||
            !Put(sink, static_cast<uint64_t>(m.ear[0].size())))
            return false;
        for (const auto& ear : m.ear)
            if (!sink(ear.data(), ear.size() * sizeof(double)))
                return false;
    }
    return true;
}

SofaReply ReadSofaReply(const ReplySource& source, double sampleRate, MeasuredSet& set, std::string& error)
{
    // Emptied first, so that a refused or broken reply never leaves an earlier set with the
    // caller.
    set = MeasuredSet();
    char magic[sizeof kMagic];
    uint8_t kind = 0;
    if (!source(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !Get(source, kind))
        return SofaReply::kBroken;
    if (kind == kKindRefused)
    {
        uint32_t size = 0;
        if (!Get(source, size) || size == 0 || size > kMaxReasonBytes)
            return SofaReply::kBroken;
        std::string reason(size, '\0');
        if (!source(reason.data(), size))
            return SofaReply::kBroken;
        error = reason;
        return SofaReply::kRefused;
    }
    uint64_t count = 0;
    double rate = 0.0;
    // The count is checked before the reserve below, so a wrong one cannot ask for a huge
    // allocation.
    if (kind != kKindSet || !Get(source, rate) || rate != sampleRate || !Get(source, count) ||
        count > kMaxSofaMeasurements)
        return SofaReply::kBroken;
    MeasuredSet in;
    in.sampleRate = rate;
    in.measurements.reserve(static_cast<size_t>(count));
    uint64_t total = 0;
    for (uint64_t k = 0; k < count; ++k)
    {
        Measurement m;
        uint64_t length = 0;
        // total counts the samples of both ears so far and never passes the limit, so the
        // subtraction cannot wrap. Dividing the rest avoids 2 * length, which could overflow: with
        // a limit of 100 and a total of 60, a length of 20 passes and 21 does not.
        if (!Get(source, m.azimuth) || !Get(source, m.elevation) || !Get(source, m.distance) || !Get(source, length) ||
            length == 0 || length > (kMaxSofaSetSamples - total) / 2)
            return SofaReply::kBroken;
        total += 2 * length;
        for (auto& ear : m.ear)
            for (uint64_t done = 0; done < length;)
            {
                // Each ear grows only by the next piece to be read: 100000 samples come as 65536
                // and then 34464.
                const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kDecodeChunk, length - done));
                ear.resize(static_cast<size_t>(done) + chunk);
                if (!source(ear.data() + done, chunk * sizeof(double)))
                    return SofaReply::kBroken;
                done += chunk;
            }
        in.measurements.push_back(std::move(m));
    }
    // The counts are in order here, but the values are still as they came; the caller's set is
    // filled only after this check.
    if (!IsReadableSet(in))
        return SofaReply::kBroken;
    set = std::move(in);
    return SofaReply::kSet;
}
