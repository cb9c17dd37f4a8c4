#include "editor/FileChooser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "editor/CleanSpawnAttributes.h"

#ifdef CIRRANE_FILE_CHOOSER_PORTAL
#include <gio/gio.h>
#endif

extern char** environ;

namespace
{
constexpr size_t kMaxOutputBytes = 1 << 16;  // a path, and then some
constexpr auto kStopGrace = std::chrono::milliseconds(500);

// What one backend made of the dialog.
enum class Attempt
{
    kUnavailable,  // showed nothing: try the next backend
    kChosen,
    kCancelled,
};

// Both ends close on exec, so no dialog program inherits them.
bool MakePipe(int fds[2])
{
#if defined(__linux__)
    return pipe2(fds, O_CLOEXEC) == 0;
#else
    if (pipe(fds) != 0)
        return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return true;
#endif
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Whether fd became readable within timeoutMs (-1: wait for it).
bool Readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int n;
    while ((n = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR)
    {
    }
    return n > 0;
}

std::vector<std::string> ProgramArguments(FileChooser::Backend backend, FileChooser::Target target,
                                          const std::string& title, const std::string& folder)
{
    const bool sofa = target == FileChooser::Target::kSofaFile;
    if (backend == FileChooser::Backend::kZenity)
    {
        std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
        if (sofa)
        {
            args.emplace_back("--file-filter=SOFA files (*.sofa) | *.sofa");
            args.emplace_back("--file-filter=All files | *");
        }
        else
        {
            args.emplace_back("--directory");
        }
        if (!folder.empty())
            args.push_back("--filename=" + folder + "/");
        return args;
    }
    const std::string start = folder.empty() ? "/" : folder;
    if (sofa)
        return {"kdialog", "--title", title, "--getopenfilename", start, "*.sofa|SOFA files (*.sofa)\n*|All files"};
    return {"kdialog", "--title", title, "--getexistingdirectory", start};
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? home : "";
}

#ifdef CIRRANE_FILE_CHOOSER_PORTAL
// The session bus as the environment names it; empty when there is none, as
// no bus is started for a dialog.
std::string SessionBusAddress()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info = {};
    if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string address = std::string("unix:path=") + escaped;
    g_free(escaped);
    return address;
}

// The portal's Response to one request, as the signal handler fills it in on
// the chooser's thread.
struct PortalResponse
{
    std::string handle;  // the Request object the answer must come from
    bool answered = false;
    guint32 code = 2;  // 0 chosen, 1 cancelled, 2 failed
    std::string uri;
    bool released = false;  // the subscription let go of this
};

void OnPortalResponse(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                      GVariant* parameters, gpointer data)
{
    auto* response = static_cast<PortalResponse*>(data);
    if (response->answered || response->handle != path || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        return;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response->code, &results);
    const gchar** uris = nullptr;
    if (response->code == 0 && g_variant_lookup(results, "uris", "^a&s", &uris) && uris && uris[0])
        response->uri = uris[0];
    g_free(static_cast<gpointer>(uris));
    g_variant_unref(results);
    response->answered = true;
}

// The editor is closing: so is the portal's dialog. Waits half a second at
// most for the portal to confirm.
void ClosePortalRequest(GDBusConnection* bus, const std::string& handle)
{
    GVariant* closed = g_dbus_connection_call_sync(bus, "org.freedesktop.portal.Desktop", handle.c_str(),
                                                   "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
    if (closed)
        g_variant_unref(closed);
}

void OnPortalReleased(gpointer data)
{
    static_cast<PortalResponse*>(data)->released = true;
}

// The portal's Request object for a token: the sender's unique name without
// its colon, dots made underscores.
std::string RequestPath(const char* uniqueName, const std::string& token)
{
    std::string sender = uniqueName && *uniqueName == ':' ? uniqueName + 1 : (uniqueName ? uniqueName : "");
    for (char& c : sender)
        if (c == '.')
            c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

GVariant* PortalOptions(FileChooser::Target target, const std::string& token, const std::string& folder)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
    if (target == FileChooser::Target::kDataFolder)
    {
        g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
    }
    else
    {
        const char* sofa = "('SOFA files (*.sofa)', [(uint32 0, '*.sofa')])";
        g_variant_builder_add(
            &options, "{sv}", "filters",
            g_variant_new_parsed("[%*, ('All files', [(uint32 0, '*')])]", g_variant_new_parsed(sofa)));
        g_variant_builder_add(&options, "{sv}", "current_filter", g_variant_new_parsed(sofa));
    }
    if (!folder.empty())
        g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
    return g_variant_builder_end(&options);
}
#endif
}  // namespace

struct FileChooser::Session
{
    Target target = Target::kSofaFile;
    std::string title;
    std::string folder;
    std::vector<Backend> backends;
    std::string busAddress;  // empty: no session bus
    // A byte written to cancelWrite: the editor closes the dialog.
    int cancelRead = -1;
    int cancelWrite = -1;
    std::atomic<bool> cancelled{false};
#ifdef CIRRANE_FILE_CHOOSER_PORTAL
    GCancellable* cancellable = g_cancellable_new();
    GMainContext* context = g_main_context_new();  // the thread's, for the portal's signal
#endif
    std::mutex mutex;  // guards outcome
    std::optional<FileChooserOutcome> outcome;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        CloseFd(cancelRead);
        CloseFd(cancelWrite);
#ifdef CIRRANE_FILE_CHOOSER_PORTAL
        g_object_unref(cancellable);
        g_main_context_unref(context);
#endif
    }

    // Any thread.
    void Cancel()
    {
        cancelled.store(true);
        const char byte = 1;
        while (write(cancelWrite, &byte, 1) < 0 && errno == EINTR)
        {
        }
#ifdef CIRRANE_FILE_CHOOSER_PORTAL
        g_cancellable_cancel(cancellable);
        g_main_context_wakeup(context);
#endif
    }

    // The chooser's thread, from start to outcome.
    void Run()
    {
        FileChooserOutcome result;
        result.kind = FileChooserOutcome::Kind::kNoChooser;
        for (const Backend backend : backends)
        {
            if (cancelled.load())
            {
                result.kind = FileChooserOutcome::Kind::kCancelled;
                break;
            }
            std::string path;
            const Attempt attempt = backend == Backend::kPortal ? RunPortal(path) : RunProgram(backend, path);
            if (attempt == Attempt::kUnavailable)
                continue;
            result.kind = attempt == Attempt::kChosen ? FileChooserOutcome::Kind::kChosen
                                                      : FileChooserOutcome::Kind::kCancelled;
            result.path = std::move(path);
            break;
        }
        std::lock_guard lock(mutex);
        outcome = std::move(result);
    }

    // Waits for the program to end, stopping it when the editor closes the
    // dialog (or stop is set): SIGTERM, SIGKILL after kStopGrace. Its exit
    // status, or -1 when it was stopped or its status is lost (a host that
    // ignores SIGCHLD has its children reaped for it).
    int Finish(pid_t pid, bool stop) const
    {
        bool stopping = false;
        bool killed = false;
        auto deadline = std::chrono::steady_clock::now();
        for (;;)
        {
            if (stop && !stopping)
            {
                kill(pid, SIGTERM);
                stopping = true;
                deadline = std::chrono::steady_clock::now() + kStopGrace;
            }
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return stopping ? -1 : status;
            if (done < 0 && errno != EINTR)
                return -1;
            if (stopping && !killed && std::chrono::steady_clock::now() >= deadline)
            {
                kill(pid, SIGKILL);
                killed = true;
            }
            // Its output has ended, so it is on its way out: a short wait,
            // cut short by the editor's cancel.
            if (!stopping && Readable(cancelRead, 10))
                stop = true;
            else if (stopping)
                poll(nullptr, 0, 10);
        }
    }

    Attempt RunProgram(Backend backend, std::string& path) const
    {
        std::vector<std::string> args = ProgramArguments(backend, target, title, folder);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2] = {-1, -1};
        if (!MakePipe(out))
            return Attempt::kUnavailable;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        // The host's own descriptors (audio devices, sockets) are not the dialog's.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
        const CleanSpawnAttributes attributes;
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, attributes.Get(), argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        CloseFd(out[1]);
        if (spawned != 0)
        {
            CloseFd(out[0]);
            return Attempt::kUnavailable;
        }

        std::string text;
        bool stop = false;
        for (bool open = true; open && !stop;)
        {
            pollfd fds[2] = {{out[0], POLLIN, 0}, {cancelRead, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                stop = true;
                break;
            }
            if (fds[1].revents != 0)
            {
                stop = true;
                break;
            }
            if (fds[0].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(out[0], buffer, sizeof(buffer));
            if (n > 0 && text.size() < kMaxOutputBytes)
                text.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                open = false;
        }
        CloseFd(out[0]);
        const int status = Finish(pid, stop);
        if (stop || cancelled.load())
            return Attempt::kCancelled;
        // Both print the path and a line end, and exit 0, when the user chose.
        const bool lost = status == -1;
        if (!lost && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
            return Attempt::kCancelled;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        if (text.empty() || text.find('\n') != std::string::npos || text.front() != '/')
            return Attempt::kCancelled;
        path = std::move(text);
        return Attempt::kChosen;
    }

#ifdef CIRRANE_FILE_CHOOSER_PORTAL
    Attempt RunPortal(std::string& path)
    {
        if (busAddress.empty())
            return Attempt::kUnavailable;
        g_main_context_push_thread_default(context);
        const Attempt attempt = AskPortal(path);
        g_main_context_pop_thread_default(context);
        return attempt;
    }

    // Our context is the thread's default here, so the Response signal is
    // dispatched in it.
    Attempt AskPortal(std::string& path)
    {
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            busAddress.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &error);
        if (!bus)
        {
            g_clear_error(&error);
            return cancelled.load() ? Attempt::kCancelled : Attempt::kUnavailable;
        }
        static std::atomic<unsigned> requests{0};
        const std::string token = "cirrane" + std::to_string(requests.fetch_add(1) + 1);
        PortalResponse response;
        response.handle = RequestPath(g_dbus_connection_get_unique_name(bus), token);
        // Subscribed before the call: the answer may come before the call's reply.
        const guint subscription = g_dbus_connection_signal_subscribe(
            bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", nullptr, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnPortalResponse, &response, OnPortalReleased);

        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.FileChooser", "OpenFile",
            g_variant_new("(ss@a{sv})", "", title.c_str(), PortalOptions(target, token, folder)), G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable, &error);
        Attempt attempt = Attempt::kUnavailable;
        if (reply)
        {
            // A portal older than the handle_token option has a path of its own.
            const gchar* handle = nullptr;
            g_variant_get(reply, "(&o)", &handle);
            response.handle = handle;
            g_variant_unref(reply);
            while (!response.answered && !g_cancellable_is_cancelled(cancellable))
                g_main_context_iteration(context, TRUE);
            if (!response.answered)
            {
                ClosePortalRequest(bus, response.handle);
                attempt = Attempt::kCancelled;
            }
            else if (response.code == 0)
            {
                gchar* file = g_filename_from_uri(response.uri.c_str(), nullptr, nullptr);
                attempt = file ? Attempt::kChosen : Attempt::kCancelled;
                if (file)
                    path = file;
                g_free(file);
            }
            else
            {
                // 1: the user cancelled; anything else: the portal could not show it.
                attempt = response.code == 1 ? Attempt::kCancelled : Attempt::kUnavailable;
            }
        }
        else if (cancelled.load())
        {
            // Cancelled while the call was on its way: the portal may show a
            // dialog all the same, under the path the token gives.
            ClosePortalRequest(bus, response.handle);
            attempt = Attempt::kCancelled;
        }
        g_clear_error(&error);
        g_dbus_connection_signal_unsubscribe(bus, subscription);
        // The subscription lets go of response in an idle of our context.
        for (int i = 0; i < 1000 && !response.released; ++i)
            g_main_context_iteration(context, FALSE);
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
        return attempt;
    }
#else
    Attempt RunPortal(std::string&)
    {
        return Attempt::kUnavailable;
    }
#endif
};

FileChooser::FileChooser() = default;

FileChooser::~FileChooser()
{
    if (!mSession)
        return;
    mSession->Cancel();
    mThread.join();
}

std::vector<FileChooser::Backend> FileChooser::BackendsFor(const char* setting)
{
    const std::string name = setting ? setting : "";
    if (name == "portal")
        return {Backend::kPortal};
    if (name == "zenity")
        return {Backend::kZenity};
    if (name == "kdialog")
        return {Backend::kKdialog};
    if (name == "none")
        return {};
    return {Backend::kPortal, Backend::kZenity, Backend::kKdialog};
}

bool FileChooser::Open(Target target, const std::string& title, const std::string& startFolder)
{
    if (mSession)
        return false;
    auto session = std::make_unique<Session>();
    int cancel[2] = {-1, -1};
    if (!MakePipe(cancel))
        return false;
    session->cancelRead = cancel[0];
    session->cancelWrite = cancel[1];
    session->target = target;
    session->title = title;
    session->folder = startFolder.empty() ? HomeFolder() : startFolder;
    // The environment is read here, on the editor's thread, not on the chooser's.
    session->backends = BackendsFor(std::getenv("CIRRANE_FILE_CHOOSER"));
#ifdef CIRRANE_FILE_CHOOSER_PORTAL
    session->busAddress = SessionBusAddress();
#endif
    Session* running = session.get();
    try
    {
        mThread = std::thread([running] { running->Run(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    mSession = std::move(session);
    return true;
}

std::optional<FileChooserOutcome> FileChooser::TakeOutcome()
{
    if (!mSession)
        return std::nullopt;
    std::optional<FileChooserOutcome> outcome;
    {
        std::lock_guard lock(mSession->mutex);
        outcome = std::move(mSession->outcome);
    }
    if (!outcome)
        return std::nullopt;
    // The outcome is the thread's last deed.
    mThread.join();
    mSession.reset();
    return outcome;
}
