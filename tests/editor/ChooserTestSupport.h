#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FileChooser;
struct FileChooserOutcome;

// A fresh folder, removed with everything in it at the end of the scope.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return mPath; }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Environment variables set (or, for null, unset) for the scope's lifetime;
// each returns to what it was.
class EnvScope
{
public:
    EnvScope() = default;
    ~EnvScope();
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;
    void Set(const char* name, const char* value);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

// The file dialogs' environment of a test: PATH holds only programs, no
// session bus is named and $XDG_RUNTIME_DIR (programs) holds none, and
// CIRRANE_FILE_CHOOSER is backend (null: unset).
void UseDialogEnvironment(EnvScope& env, const std::string& programs, const char* backend = nullptr);

// A stand-in dialog program, programs/name: it writes its arguments, one per
// line, to programs/name.args (renamed into place when complete), then runs
// body, a /bin/sh script that finds nothing on PATH but its fellow stand-ins.
void WriteStandInDialog(const std::string& programs, const std::string& name, const std::string& body);
// A body that prints path and a line end, and exits 0, as a dialog does on a choice.
std::string PrintsPath(const std::string& path);
// A body that writes its process id to programs/name.pid (renamed into place)
// and then stays, as an open dialog does, until it is stopped.
std::string StaysOpen(const std::string& programs, const std::string& name);

// Whether done() became true, asked every few milliseconds for at most a
// minute: long enough for any machine, as only the outcome counts.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));
std::vector<std::string> ReadLines(const std::string& file);
bool Exists(const std::string& file);

// The chooser's outcome once its dialog has ended (waited for as above).
std::optional<FileChooserOutcome> WaitForOutcome(FileChooser& chooser);
