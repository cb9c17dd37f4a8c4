// A measured set chosen while the audio thread plays and the editor reads the
// choice: CI runs this under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/hrtf/HrtfFileSet.h"
#include "engine/hrtf/HrtfManifest.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/engine/plugin/CirraneFixture.h"

namespace fs = std::filesystem;

namespace
{
// The shipped data files under another folder name: another file to choose.
std::string CopiedSet(const TempFolder& parent)
{
    const fs::path folder = fs::path(parent.Path()) / "copied";
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(CIRRANE_RESOURCE_DIR))
        if (entry.is_regular_file() && entry.path().filename() != kHrtfManifestName)
            fs::copy_file(entry.path(), folder / entry.path().filename());
    std::string error;
    EXPECT_TRUE(WriteHrtfManifest(folder.string(), error)) << error;
    return folder.string();
}
}

TEST(ChosenSetThreads, ChoosingWhileTheAudioThreadPlaysAndTheEditorReads)
{
    TempFolder parent;
    const std::string copied = CopiedSet(parent);
    // Held, so that each choice finds it loaded (the test is about threads, not loading).
    const HrtfFileLoad held = AcquireHrtfFile(copied);
    ASSERT_EQ(held.message, "");
    auto plug = MakeCirrane();
    SetPlain(*plug, Cirrane::kAzimuth, 60.0);
    PlayingHost playing(*plug, 48000.0, 256);
    std::vector<double> in(256, 0.25), left(256), right(256);
    std::atomic<bool> done{false};
    std::atomic<int> runs{0};
    std::thread audio([&] {
        const double* ins[2] = {in.data(), in.data()};
        double* outs[2] = {left.data(), right.data()};
        while (!done.load())
        {
            playing.host.Driver().Process(ins, outs, 256, false);
            runs.fetch_add(1);
        }
    });
    std::thread editor([&] {
        unsigned seen = 0;
        while (!done.load())
        {
            seen = std::max(seen, plug->EditorParams().ChosenFile().serial);
            std::this_thread::yield();
        }
        EXPECT_GT(seen, 0u);
    });
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(playing.host.Driver().ChooseFile(i % 2 ? "" : copied), "");
        // The editor's way: through the instance's loader thread.
        plug->EditorParams().ChooseFile(i % 2 ? copied : "");
    }
    while (runs.load() < 50)
        std::this_thread::yield();
    done.store(true);
    audio.join();
    editor.join();
    EXPECT_TRUE(plug->ChosenFile().message.empty());
}
