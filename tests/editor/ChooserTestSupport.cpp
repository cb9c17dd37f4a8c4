/*
 * Puts a file chooser among shell scripts that play its dialogs, and polls for what they leave
 * behind. A test makes a scratch folder, points PATH at it through an EnvScope, writes scripts
 * there, then waits for a file or for the chooser's outcome. The scripts report through files in
 * that folder, written under a .part name and renamed, so a reader that finds the final name finds
 * whole contents. The environment belongs to the whole process, so the scopes must nest.
 */
#include "tests/editor/ChooserTestSupport.h"

#include "editor/FileChooser.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    // mkdtemp writes the folder's real name over the X's, so it needs a buffer of its own that it
    // may change.
    std::string pattern = (fs::temp_directory_path() / "cirrane-chooser-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch folder");
    mPath = pattern;
}

ScratchFolder::~ScratchFolder()
{
    std::error_code error;
    fs::remove_all(mPath, error);
}

EnvScope::~EnvScope()
{
    // Newest first, so that a name set twice ends at its first value: a, then b, then c saves a
    // and b, and undoing gives b, then a.
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it)
    {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void EnvScope::Set(const char* name, const char* value)
{
    const char* old = std::getenv(name);
    // Copied before the change below, as setenv may invalidate the pointer getenv returned.
    mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

void UseDialogEnvironment(EnvScope& env, const std::string& programs, const char* backend)
{
    env.Set("PATH", programs.c_str());
    env.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    env.Set("XDG_RUNTIME_DIR", programs.c_str());
    env.Set("CIRRANE_FILE_CHOOSER", backend);
}

void WriteStandInDialog(const std::string& programs, const std::string& name, const std::string& body)
{
    const std::string script = programs + "/" + name;
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it becomes executable.
    std::ofstream(script) << "#!/bin/sh\n"
                             "args='"
                          << script
                          << ".args'\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$args.part\"\n"
                             "/bin/mv \"$args.part\" \"$args\"\n"
                          << body;
    fs::permissions(script, fs::perms::owner_all);
}

std::string PrintsPath(const std::string& path)
{
    return "printf '%s\\n' '" + path + "'\n";
}

std::string StaysOpen(const std::string& programs, const std::string& name)
{
    const std::string pid = programs + "/" + name + ".pid";
    // exec keeps the shell's process id, so the id in the file is that of the sleep itself and
    // stopping it leaves no child behind.
    return "echo $$ > '" + pid + ".part'\n/bin/mv '" + pid + ".part' '" + pid + "'\nexec /bin/sleep 600\n";
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::vector<std::string> ReadLines(const std::string& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Exists(const std::string& file)
{
    std::error_code error;
    return fs::exists(file, error);
}

std::optional<FileChooserOutcome> WaitForOutcome(FileChooser& chooser)
{
    std::optional<FileChooserOutcome> outcome;
    WaitUntil([&] {
        outcome = chooser.TakeOutcome();
        return outcome.has_value();
    });
    return outcome;
}
