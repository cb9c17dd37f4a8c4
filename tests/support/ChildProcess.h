#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Child programs of a test, started and stopped by process id (never by name).
// Everything the child needs is built before the fork, since other test
// threads may hold the allocator's lock then; between fork and exec the child
// makes async-signal-safe calls only. It is killed when the thread that
// started it ends (PR_SET_PDEATHSIG follows threads), so a test killed on a
// time-out leaves nothing running.

// Descriptor choices for ChildSetup.
constexpr int kInheritFd = -1;  // the child keeps this process's descriptor (0, 1 and 2 only)
constexpr int kNullFd = -2;     // /dev/null

struct ChildSetup
{
    std::vector<std::string> env;  // NAME=VALUE entries in place of this process's NAME
    int in = kNullFd;              // the child's 0, 1 and 2: descriptors of this process
    int out = kInheritFd;
    int err = kInheritFd;
    std::vector<int> extra;  // the child's 3, 4, ... in this order; it has no other descriptors
};

struct ChildExit
{
    bool ended = false;  // false when a bounded wait ran out with the child still running
    int exitCode = -1;   // when it exited; -1 otherwise
    int signal = 0;      // the signal that ended it; 0 otherwise
};

// The executable StartChild runs for name: name itself when it holds a slash,
// else the first of that name in a folder of PATH; empty when there is none.
std::string ProgramPath(const std::string& name);

// Starts argv[0] (found with ProgramPath) with argv and this process's
// environment, changed by setup.env; its signals unblocked and at their
// defaults. Returns its process id, or -1 when it could not be started. The
// caller still owns the descriptors it passed; they may be close-on-exec.
pid_t StartChild(const std::vector<std::string>& argv, const ChildSetup& setup = {});

// Waits until the child ends and reaps it. A pid of -1 or one that is no
// child (any longer) gives ended with exitCode -1.
ChildExit WaitChild(pid_t pid);
// Waits at most timeoutSeconds (0: only looks); a child still running is not reaped.
ChildExit WaitChild(pid_t pid, double timeoutSeconds);
// Sends signal and waits for the child to end; SIGKILL follows when it has not
// ended within graceSeconds (negative: waits as long as it takes). Reaped.
// Only for a child not reaped yet: its pid may name another process after that.
ChildExit StopChild(pid_t pid, int signal, double graceSeconds = -1.0);
