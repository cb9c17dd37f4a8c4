// The file chooser's portal backend against a stand-in portal on a private
// dbus-daemon that this test starts: it offers nothing to start on demand, so
// the name has an owner only while the stand-in holds it. The dialog programs
// after the portal are stand-ins on PATH.
#include "editor/FileChooser.h"
#include "tests/editor/ChooserTestSupport.h"
#include "tests/support/ChildProcess.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using Kind = FileChooserOutcome::Kind;
using Target = FileChooser::Target;

// A session bus of the test's own, listening on folder/bus.
class PrivateBus
{
public:
    // Blocks until the daemon has printed its address or has ended. When a step fails the address
    // stays empty, which the fixture's SetUp checks.
    explicit PrivateBus(const std::string& folder)
    {
        const std::string config = folder + "/bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:path="
                              << folder
                              << "/bus</listen><auth>EXTERNAL</auth>"
                                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        int out[2] = {-1, -1};
        // Close-on-exec keeps both ends out of other children; the daemon gets the write end
        // through the setup alone.
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        ChildSetup setup;
        setup.out = out[1];
        setup.err = kNullFd;  // its notes on the file limit, when run as root
        // --print-address=1 writes to descriptor 1, which is the pipe. With --nofork the process
        // started here is the daemon itself, so mPid is the one to stop later.
        mPid = StartChild({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"}, setup);
        // The parent's copy of the write end has to go: while it is open, the read below would
        // never see the end of the pipe if the daemon died without printing a line.
        close(out[1]);
        // The address comes once the bus listens.
        char c = 0;
        // Reads byte by byte up to the newline, which is not stored. If the child did not start,
        // the loop is not entered.
        while (mPid > 0 && read(out[0], &c, 1) == 1 && c != '\n')
            mAddress += c;
        close(out[0]);
    }
    ~PrivateBus()
    {
        // A start that failed leaves mPid without a process to stop.
        if (mPid > 0)
            StopChild(mPid, SIGTERM, 10.0);
    }
    // A copy would stop the same process a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& Address() const { return mAddress; }

private:
    pid_t mPid = -1;
    std::string mAddress;
};

// The order of the interfaces matters: Run takes the file chooser as interfaces[0] and the request
// as interfaces[1].
constexpr char kPortalXml[] = "<node>"
                              "<interface name='org.freedesktop.portal.FileChooser'>"
                              "<method name='OpenFile'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                              "<arg type='a{sv}' direction='in'/><arg type='o' direction='out'/></method>"
                              "</interface>"
                              "<interface name='org.freedesktop.portal.Request'><method name='Close'/></interface>"
                              "</node>";

// org.freedesktop.portal.Desktop's file chooser as far as the chooser uses
// it, on a thread and main context of its own; it answers each OpenFile as
// told.
class StandInPortal
{
public:
    enum class Answer
    {
        kChoose,       // reply, then Response 0 with the URI
        kAnswerFirst,  // Response 0 before the reply
        kCancel,       // Response 1
        kFail,         // Response 2
        kHold,         // no Response: the dialog stays open
    };
    // What the last OpenFile carried.
    struct Call
    {
        bool made = false;
        std::string title;
        std::string handle;  // as the portal derives it from the sender and handle_token
        bool directory = false;
        std::string filters;  // printed
        std::string folder;   // current_folder
        bool closed = false;  // its Request was closed
    };

    // Starts the portal thread and waits for its report, so once the constructor returns it is
    // settled whether the name is held, and a test can open a chooser at once.
    StandInPortal(const std::string& address, Answer answer, std::string uri)
        : mAnswer(answer), mUri(std::move(uri)), mContext(g_main_context_new()), mLoop(g_main_loop_new(mContext, FALSE))
    {
        std::promise<bool> ready;
        std::future<bool> owned = ready.get_future();
        mThread = std::thread([this, address, &ready] { Run(address, ready); });
        mOwned = owned.get();
    }
    ~StandInPortal()
    {
        // The quit is queued on the portal's context and so runs inside g_main_loop_run. Called
        // directly from this thread, it would be lost if the loop had not started yet.
        g_main_context_invoke(
            mContext,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            mLoop);
        // Run uses the loop and the context until it returns, so the join comes before both are
        // released.
        mThread.join();
        g_main_loop_unref(mLoop);
        g_main_context_unref(mContext);
    }
    StandInPortal(const StandInPortal&) = delete;
    StandInPortal& operator=(const StandInPortal&) = delete;

    bool Owned() const { return mOwned; }
    // Returns a copy made under the lock, because the portal's thread may write mCall while a test
    // polls it.
    Call LastCall() const
    {
        std::lock_guard lock(mMutex);
        return mCall;
    }

private:
    void Run(const std::string& address, std::promise<bool>& ready)
    {
        // GDBus delivers the calls for an object on the context that was the thread's default when
        // the object was registered. Without this push they would go to the global default
        // context, which this thread does not run.
        g_main_context_push_thread_default(mContext);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
        // Borrowed from node, which therefore has to live until the loop has ended, since OnCall
        // registers request objects with it.
        mRequestInterface = node ? node->interfaces[1] : nullptr;
        static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
        // The object is registered before the name is asked for, so a caller that sees the name
        // owned also finds the file chooser there.
        const guint object = bus && node ? g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                                                             node->interfaces[0], &vtable, this,
                                                                             nullptr, nullptr)
                                         : 0;
        GVariant* name = object ? g_dbus_connection_call_sync(
                                      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)
                                : nullptr;
        // Stays 0 when an earlier step failed, and the portal then reports itself as not owned.
        guint32 reply = 0;
        if (name)
        {
            g_variant_get(name, "(u)", &reply);
            g_variant_unref(name);
        }
        // Reached on every path, also after a failure; otherwise the constructor would wait
        // forever.
        ready.set_value(reply == 1);  // the primary owner
        // Runs even if the setup failed, so that the quit queued by the destructor has a loop to
        // end.
        g_main_loop_run(mLoop);
        // Taken down in reverse: the objects leave the connection first, then the interface
        // description and the connection are released.
        if (mRequestObject)
            g_dbus_connection_unregister_object(bus, mRequestObject);
        if (object)
            g_dbus_connection_unregister_object(bus, object);
        if (node)
            g_dbus_node_info_unref(node);
        if (bus)
        {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        // Idles of the connection still queued here.
        while (g_main_context_iteration(mContext, FALSE))
        {
        }
        // Pairs with the push at the start and has to happen on the same thread.
        g_main_context_pop_thread_default(mContext);
    }

    // Serves both kinds of object, the file chooser and the request made for a call, and tells
    // them apart by the method name. It runs on the portal's thread.
    static void OnCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* self = static_cast<StandInPortal*>(data);
        if (std::string(method) == "Close")
        {
            {
                // The lock covers just the flag and is released before the reply goes out.
                std::lock_guard lock(self->mMutex);
                self->mCall.closed = true;
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
            return;
        }
        const gchar* title = nullptr;
        GVariant* options = nullptr;
        // The "&s" strings point into parameters and are not freed; "@a{sv}" hands over a
        // reference, which is given back below. The first argument is skipped with a null pointer.
        g_variant_get(parameters, "(&s&s@a{sv})", nullptr, &title, &options);
        Call call;
        call.made = true;
        call.title = title;
        const gchar* token = "";
        g_variant_lookup(options, "handle_token", "&s", &token);
        gboolean directory = FALSE;
        // The lookup is false when the option is missing or has another type, and the second
        // operand covers an option that is there but false.
        call.directory = g_variant_lookup(options, "directory", "b", &directory) && directory;
        if (GVariant* filters = g_variant_lookup_value(options, "filters", nullptr))
        {
            // Printed without type annotations, which is the form the test compares with.
            gchar* printed = g_variant_print(filters, FALSE);
            call.filters = printed;
            g_free(printed);
            g_variant_unref(filters);
        }
        const gchar* folder = nullptr;
        // The folder travels as a byte string, not as a D-Bus string; "^&ay" borrows it from
        // options, so it is copied at once.
        if (g_variant_lookup(options, "current_folder", "^&ay", &folder))
            call.folder = folder;
        // Skips the colon of the unique name and turns its dots into underscores: sender ":1.42"
        // with the token "t" gives the path ending in "request/1_42/t".
        std::string unique = sender + 1;
        for (char& c : unique)
            if (c == '.')
                c = '_';
        call.handle = "/org/freedesktop/portal/desktop/request/" + unique + "/" + token;
        // Only now, because token points into options and was needed for the handle.
        g_variant_unref(options);
        {
            // Recorded before any answer is sent, so a test that has the outcome also finds the
            // call.
            std::lock_guard lock(self->mMutex);
            self->mCall = call;
        }
        static const GDBusInterfaceVTable requestVtable = {OnCall, nullptr, nullptr, {}};
        // The request object exists before the caller gets its handle, so a Close sent at once
        // finds it.
        self->mRequestObject = g_dbus_connection_register_object(bus, call.handle.c_str(), self->mRequestInterface,
                                                                 &requestVtable, self, nullptr, nullptr);

        // Sends the Response signal to the caller alone, from the request's path. The URIs are
        // added just for code 0, the one that means a choice was made.
        const auto respond = [&](guint32 code) {
            GVariantBuilder results;
            g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
            if (code == 0)
            {
                const gchar* uris[] = {self->mUri.c_str(), nullptr};
                g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
            }
            g_dbus_connection_emit_signal(bus, sender, call.handle.c_str(), "org.freedesktop.portal.Request",
                                          "Response", g_variant_new("(ua{sv})", code, &results), nullptr);
        };
        // The signal leaves before the method reply here, so a chooser that subscribes only after
        // it has the handle would miss it.
        if (self->mAnswer == Answer::kAnswerFirst)
            respond(0);
        // With kHold nothing follows this reply and the request stays open.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", call.handle.c_str()));
        if (self->mAnswer == Answer::kChoose)
            respond(0);
        else if (self->mAnswer == Answer::kCancel)
            respond(1);
        else if (self->mAnswer == Answer::kFail)
            respond(2);
    }

    Answer mAnswer;
    std::string mUri;
    GMainContext* mContext;
    GMainLoop* mLoop;
    GDBusInterfaceInfo* mRequestInterface = nullptr;  // the portal thread's
    // Written in OnCall and read at the end of Run, both on the portal's thread, so it needs no
    // lock.
    guint mRequestObject = 0;
    bool mOwned = false;
    mutable std::mutex mMutex;  // guards mCall
    Call mCall;
    std::thread mThread;
};

class PortalChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseDialogEnvironment(mEnv, mPrograms.Path());
        WriteStandInDialog(mPrograms.Path(), "zenity", PrintsPath("/from/zenity.sofa"));
        if (mNoDaemon)
            GTEST_SKIP() << "no dbus-daemon on PATH (Debian: dbus-daemon) to run a private bus";
        ASSERT_FALSE(mBus.Address().empty()) << "dbus-daemon did not start";
    }

    // Set up with the fixture, before SetUp changes the environment, so the daemon is looked for
    // where the test was started.
    bool mNoDaemon = ProgramPath("dbus-daemon").empty();
    ScratchFolder mPrograms;
    EnvScope mEnv;
    // Declared after mPrograms, whose folder holds its config and socket: the folder is there
    // first, and the bus is stopped before the folder object is destroyed.
    PrivateBus mBus{mPrograms.Path()};  // found as $XDG_RUNTIME_DIR/bus
};

TEST_F(PortalChooserTest, ThePortalsResponseIsTheOutcome)
{
    using Answer = StandInPortal::Answer;
    const struct
    {
        const char* name;
        Answer answer;
        Target target;
        Kind kind;
        const char* path;
        bool namedBus;  // the bus named by DBUS_SESSION_BUS_ADDRESS rather than found
    } cases[] = {
        {"a file", Answer::kChoose, Target::kSofaFile, Kind::kChosen, "/sets/my head.sofa", false},
        {"answered before the reply", Answer::kAnswerFirst, Target::kSofaFile, Kind::kChosen, "/sets/my head.sofa",
         true},
        {"a folder", Answer::kChoose, Target::kDataFolder, Kind::kChosen, "/sets/my head.sofa", false},
        {"cancelled", Answer::kCancel, Target::kSofaFile, Kind::kCancelled, "", false},
        {"failed: the dialog programs follow", Answer::kFail, Target::kSofaFile, Kind::kChosen, "/from/zenity.sofa",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EnvScope env;
        if (c.namedBus)
        {
            env.Set("DBUS_SESSION_BUS_ADDRESS", mBus.Address().c_str());
            // Leaves the address variable as the one way to the bus; the other cases find it
            // through the runtime folder.
            env.Set("XDG_RUNTIME_DIR", "/nonexistent");
        }
        // The escaped space must come out decoded: "my%20head.sofa" becomes "my head.sofa".
        StandInPortal portal(mBus.Address(), c.answer, "file:///sets/my%20head.sofa");
        ASSERT_TRUE(portal.Owned());
        FileChooser chooser;
        ASSERT_TRUE(chooser.Open(c.target, "Pick", "/start"));
        const auto outcome = WaitForOutcome(chooser);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind);
        EXPECT_EQ(outcome->path, c.path);
        // The arguments file shows that the dialog ran. That may happen after a failure, Response
        // 2, but not after a cancel, which is an outcome of its own.
        EXPECT_EQ(Exists(mPrograms / "zenity.args"), c.answer == Answer::kFail);

        const StandInPortal::Call call = portal.LastCall();
        ASSERT_TRUE(call.made);
        EXPECT_EQ(call.title, "Pick");
        EXPECT_EQ(call.folder, "/start");
        EXPECT_EQ(call.directory, c.target == Target::kDataFolder);
        if (c.target == Target::kSofaFile)
        {
            EXPECT_EQ(call.filters, "[('SOFA files (*.sofa)', [(0, '*.sofa')]), ('All files', [(0, '*')])]");
        }
        else
        {
            EXPECT_EQ(call.filters, "");
        }
        // A request that was answered must not be closed as well.
        EXPECT_FALSE(call.closed);
        // Removed so that the next case does not find this one's trace.
        std::remove((mPrograms / "zenity.args").c_str());
    }
}

TEST_F(PortalChooserTest, WithoutAnOwnerTheDialogProgramsFollow)
{
    for (const char* backend : {static_cast<const char*>(nullptr), "portal"})
    {
        SCOPED_TRACE(backend ? backend : "every backend");
        EnvScope env;
        env.Set("CIRRANE_FILE_CHOOSER", backend);
        FileChooser chooser;
        ASSERT_TRUE(chooser.Open(Target::kSofaFile, "Pick", ""));
        const auto outcome = WaitForOutcome(chooser);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, backend ? Kind::kNoChooser : Kind::kChosen);
        EXPECT_EQ(outcome->path, backend ? "" : "/from/zenity.sofa");
    }
}

TEST_F(PortalChooserTest, AChooserDestroyedWhileThePortalShowsClosesTheRequest)
{
    StandInPortal portal(mBus.Address(), StandInPortal::Answer::kHold, "");
    ASSERT_TRUE(portal.Owned());
    {
        FileChooser chooser;
        ASSERT_TRUE(chooser.Open(Target::kSofaFile, "Pick", ""));
        // Waits until the portal has the call; destroyed earlier, the chooser might have no open
        // request to close.
        ASSERT_TRUE(WaitUntil([&] { return portal.LastCall().made; }));
        // While the dialog is open there is no outcome to take.
        EXPECT_FALSE(chooser.TakeOutcome());
    }
    // The Close arrives on the portal's thread some time later, so it is polled for.
    EXPECT_TRUE(WaitUntil([&] { return portal.LastCall().closed; }));
    // Giving up the chooser must not lead on to the dialog programs.
    EXPECT_FALSE(Exists(mPrograms / "zenity.args"));
}
}  // namespace
