#include "editor/OpenDocument.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "editor/CleanSpawnAttributes.h"

extern char** environ;

namespace
{
// Whether PATH (or the system's default search path when it is unset) holds
// an executable file of that name, as the search setsid makes would find it.
bool FoundOnPath(const std::string& name)
{
    std::string path;
    if (const char* value = std::getenv("PATH"))
    {
        path = value;
    }
    else
    {
        path.resize(confstr(_CS_PATH, nullptr, 0));
        if (!path.empty())
            path.resize(confstr(_CS_PATH, path.data(), path.size()) - 1);
    }
    for (size_t from = 0; from <= path.size();)
    {
        size_t to = path.find(':', from);
        if (to == std::string::npos)
            to = path.size();
        // An empty entry is the working folder.
        const std::string folder = to > from ? path.substr(from, to - from) : ".";
        const std::string file = folder + "/" + name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec) && access(file.c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}
}  // namespace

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
    // for that, and no child is left for the host to reap. That exit comes
    // before xdg-open is looked up, so a missing opener is found out here.
    std::string setsid = "setsid", fork = "--fork", opener = "xdg-open";
    if (!FoundOnPath(opener))
        return false;
    std::vector<char*> argv{setsid.data(), fork.data(), opener.data(), document.data(), nullptr};

    const CleanSpawnAttributes attributes;
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, setsid.c_str(), nullptr, attributes.Get(), argv.data(), environ) == 0;
    if (!started)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
