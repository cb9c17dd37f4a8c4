#include "editor/OpenDocument.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

bool OpenDocumentWithDesktop(const std::string& path)
{
    if (path.empty())
        return false;
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // xdg-open hands the file to the viewer and exits; reap it so no zombie stays.
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
