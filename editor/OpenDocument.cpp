#include "editor/OpenDocument.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <vector>

extern char** environ;

bool OpenDocumentWithDesktop(const std::string& path)
{
    if (path.empty())
        return false;
    // Absolute, so the opener can never take it for one of its options.
    std::error_code ec;
    std::string document = std::filesystem::absolute(path, ec).string();
    if (ec)
        return false;

    // xdg-open waits for the viewer on some desktops. setsid forks it into a
    // session of its own and exits at once, so the editor's thread waits only
    // for that, and no child is left for the host to reap.
    std::string setsid = "setsid", fork = "--fork", opener = "xdg-open";
    std::vector<char*> argv{setsid.data(), fork.data(), opener.data(), document.data(), nullptr};

    // The host's blocked signals and handlers are not the opener's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, setsid.c_str(), nullptr, &attributes, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attributes);
    if (!started)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
