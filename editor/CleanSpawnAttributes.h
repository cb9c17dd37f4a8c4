#pragma once

#include <signal.h>
#include <spawn.h>

// posix_spawn attributes for a program the editor starts inside a host (a
// document viewer, a file chooser): the host's blocked signals and handlers
// are not the program's, so it starts with an empty mask and every signal at
// its default. Any thread.
class CleanSpawnAttributes
{
public:
    CleanSpawnAttributes()
    {
        posix_spawnattr_init(&mAttributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&mAttributes, &none);
        posix_spawnattr_setsigdefault(&mAttributes, &all);
        posix_spawnattr_setflags(&mAttributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~CleanSpawnAttributes() { posix_spawnattr_destroy(&mAttributes); }
    CleanSpawnAttributes(const CleanSpawnAttributes&) = delete;
    CleanSpawnAttributes& operator=(const CleanSpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &mAttributes; }

private:
    posix_spawnattr_t mAttributes;
};
