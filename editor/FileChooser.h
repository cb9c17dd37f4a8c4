#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// How a file dialog ended.
struct FileChooserOutcome
{
    enum class Kind
    {
        kChosen,     // path holds what the user picked
        kCancelled,  // closed without a choice, or the editor closed it
        kNoChooser,  // no backend could show a dialog
    };
    Kind kind = Kind::kCancelled;
    std::string path;
};

// What the editor says when no backend could show a dialog.
inline constexpr char kNoFileChooserMessage[] = "No file chooser: install xdg-desktop-portal, zenity or kdialog";

// The desktop's file dialog, shown and waited for on a thread of the
// chooser's own, so the editor's thread never waits for it. One dialog at a
// time. The backends, tried in this order until one shows a dialog:
//  1. the XDG desktop portal: org.freedesktop.portal.FileChooser.OpenFile over
//     GDBus on a private connection to the session bus, then its Request's
//     Response signal, waited for in a GMainContext of the thread's own. The
//     bus is the one DBUS_SESSION_BUS_ADDRESS names, else $XDG_RUNTIME_DIR/bus
//     when that is a socket; none is ever started for it. Skipped without a
//     bus, when org.freedesktop.portal.Desktop has no owner (and cannot be
//     started by the bus), or when the portal answers with an error.
//  2. zenity --file-selection, 3. kdialog: started with posix_spawnp from
//     PATH, their arguments never through a shell, the path read from their
//     standard output. Skipped when not on PATH.
// CIRRANE_FILE_CHOOSER=portal|zenity|kdialog|none, read as a dialog opens,
// tries that one backend alone (none: no backend, as on a bare system); for
// tests, and for a desktop whose portal misbehaves. Other values: the order
// above.
class FileChooser
{
public:
    enum class Target
    {
        kSofaFile,    // filters "SOFA files (*.sofa)" and all files
        kDataFolder,  // a folder
    };
    enum class Backend
    {
        kPortal,
        kZenity,
        kKdialog,
    };

    FileChooser();
    // Closes a dialog still open (the portal's request is closed, a program
    // stopped, killed when it will not stop within half a second) and joins
    // the thread, so nothing of the chooser runs once this returns. Editor
    // thread.
    ~FileChooser();
    FileChooser(const FileChooser&) = delete;
    FileChooser& operator=(const FileChooser&) = delete;

    // Shows a dialog titled title, starting in startFolder (empty: the user's
    // home folder), and returns at once. False, showing nothing, while a
    // dialog is open or its outcome not yet taken. Editor thread.
    bool Open(Target target, const std::string& title, const std::string& startFolder);
    // From Open until the outcome is taken. Editor thread.
    bool IsOpen() const { return mSession != nullptr; }
    // The outcome once the dialog has closed, once; empty before. Editor thread.
    std::optional<FileChooserOutcome> TakeOutcome();

    // The backends tried for a value of CIRRANE_FILE_CHOOSER (null: unset).
    static std::vector<Backend> BackendsFor(const char* setting);

private:
    struct Session;  // one dialog: its request, cancellation and outcome
    std::unique_ptr<Session> mSession;
    std::thread mThread;
};
