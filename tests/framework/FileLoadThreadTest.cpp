/*
 * Checks a background loader's request handling and its shutdown. The test thread asks for paths
 * while the Recorder callback logs them on the loader's thread, and one mutex and condition
 * variable carry the signals both ways. Holding the first load open makes the order of requests
 * certain without sleeping.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/FileLoadThread.h"

namespace
{
// Records what the loader thread was asked, and holds a load until released.
struct Recorder
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> loaded;
    bool hold = false;
    bool holding = false;

    void Load(const std::string& path)
    {
        std::unique_lock lock(mutex);
        holding = true;
        changed.notify_all();
        // Waiting gives up the mutex, so the test can see holding and clear hold while the load is
        // stuck here.
        changed.wait(lock, [this] { return !hold; });
        holding = false;
        loaded.push_back(path);
        changed.notify_all();
    }
    template <typename Done>
    bool WaitFor(Done done)
    {
        std::unique_lock lock(mutex);
        // The time limit turns a lost load into a failed test, not a hang.
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return done(); });
    }
};

bool Ask(FileLoadThread& thread, const std::string& path)
{
    // The mailbox is taken only for a copy: a refusal lasts an instant.
    for (int i = 0; i < 100000; ++i)
        if (thread.Request(path.data(), path.size()))
            return true;
    return false;
}
}

TEST(FileLoadThread, LoadsOnItsOwnThreadAndOnlyTheNewestWaitingRequest)
{
    Recorder recorder;
    {
        FileLoadThread thread([&recorder](const std::string& path) { recorder.Load(path); });
        {
            std::lock_guard lock(recorder.mutex);
            recorder.hold = true;
        }
        ASSERT_TRUE(Ask(thread, "first"));
        // The loader must already have taken "first", or a later request could replace it.
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.holding; }));
        // While "first" loads, two more come: the older is never loaded.
        std::thread other([&thread] { EXPECT_TRUE(Ask(thread, "second")); });
        // Joining before the next request makes "second" the older of the two.
        other.join();
        ASSERT_TRUE(Ask(thread, "third"));
        EXPECT_TRUE(thread.Busy());
        {
            std::lock_guard lock(recorder.mutex);
            recorder.hold = false;
        }
        recorder.changed.notify_all();
        ASSERT_TRUE(recorder.WaitFor([&] { return recorder.loaded.size() == 2; }));
        // One byte over the limit is refused.
        EXPECT_FALSE(thread.Request(std::string(FileLoadThread::kMaxPathBytes + 1, 'x').data(),
                                    FileLoadThread::kMaxPathBytes + 1));
    }
    EXPECT_EQ(recorder.loaded, (std::vector<std::string>{"first", "third"}));
}

TEST(FileLoadThread, DestructionFinishesTheLoadUnderWay)
{
    Recorder recorder;
    {
        FileLoadThread thread([&recorder](const std::string& path) { recorder.Load(path); });
        ASSERT_TRUE(Ask(thread, "only"));
        // With hold unset the load may already be over, so either sign that it started will do.
        ASSERT_TRUE(recorder.WaitFor([&] { return !recorder.loaded.empty() || recorder.holding; }));
    }
    EXPECT_EQ(recorder.loaded, (std::vector<std::string>{"only"}));
}
