/*
 * Tests that an instance can swap its measured HRTF set for one chosen by path, and that saved
 * state, reloads, refusals and playback follow that choice. Helpers build a second set audibly
 * unlike the shipped one, render a fixed signal through a fresh host and save state, so a test can
 * tell which set is in use by comparing rendered samples exactly. Choices are made directly on the
 * instance or through its editor interface. Sets live in temporary folders, which must outlast the
 * loads that read them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/hrtf/HrtfLoader.h"
#include "engine/hrtf/HrtfManifest.h"
#include "framework/StateFileRecord.h"
#include "tests/engine/hrtf/HrtfFixture.h"
#include "tests/engine/plugin/CirraneFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Signals.h"

namespace fs = std::filesystem;

namespace
{
using Channels = std::vector<std::vector<double>>;

// The shipped set with its ears exchanged in every file: another measured
// set, complete and with its manifest, which sounds mirrored.
std::string MirroredSet(const TempFolder& parent)
{
    const fs::path folder = fs::path(parent.Path()) / "mirrored";
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(CIRRANE_RESOURCE_DIR))
    {
        const std::string name = entry.path().filename().string();
        // The old manifest is left behind because the data files are about to change; a new one is
        // written once they are all in place.
        if (name == kHrtfManifestName || !entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (IsHrtfDataFileName(name))
            for (size_t frame = 0; frame + 4 <= bytes.size(); frame += 4)
            {
                // A frame is two 2-byte samples, one per ear. Bytes 0 1 2 3 become 2 3 0 1: the
                // ears trade places while the byte order within each sample stays. An incomplete
                // frame at the end is left as it was.
                std::swap(bytes[frame], bytes[frame + 2]);
                std::swap(bytes[frame + 1], bytes[frame + 3]);
            }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the manifest is made.
        std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string error;
    EXPECT_TRUE(WriteHrtfManifest(folder.string(), error)) << error;
    return folder.string();
}

// Two seconds of pink noise from the left front, through a host that plays.
Channels Play(Cirrane& plug, const std::string& note = "")
{
    SetPlain(plug, Cirrane::kAzimuth, -50.0);
    SetPlain(plug, Cirrane::kElevation, 10.0);
    // A new host for each call restarts the processing, and the noise seed is fixed, so the same
    // instance can be played twice and compared bit for bit.
    PlayingHost playing(plug, 48000.0, 256);
    const std::vector<double> in = WhiteNoise<double>(96000, 7, 0.25);
    Channels out = playing.host.ProcessInBlocks({in}, 2, 256);
    EXPECT_EQ(out.size(), 2u) << note;
    return out;
}

StateBuffer Saved(Cirrane& plug)
{
    StateBuffer state;
    EXPECT_TRUE(plug.SaveState(state));
    return state;
}
}

TEST(ChosenSet, PlaysTheChosenSetAndTheStateCarriesItToAnotherInstance)
{
    TempFolder parent;
    const std::string mirrored = MirroredSet(parent);
    auto shipped = MakeCirrane();
    // Six parameters of 8 bytes each make 48; anything beyond that is the record of the chosen
    // file.
    EXPECT_EQ(Saved(*shipped).Size(), 48) << "an instance that never chose a set saves its values only";
    EXPECT_EQ(shipped->ChosenFile().name, Cirrane::kShippedSetName);
    const Channels reference = Play(*shipped);

    auto chooser = MakeCirrane();
    EXPECT_EQ(chooser->ChooseFile(mirrored), "");
    const FileChoice choice = chooser->ChosenFile();
    EXPECT_EQ(choice.path, mirrored);
    EXPECT_EQ(choice.name, "mirrored");
    EXPECT_EQ(choice.message, "");
    const Channels chosen = Play(*chooser);
    EXPECT_NE(chosen, reference);
    EXPECT_GT(MaxAbsDiff(chosen[0], reference[0]), 0.01) << "the set is heard";

    const StateBuffer state = Saved(*chooser);
    EXPECT_GT(state.Size(), 48);
    EXPECT_EQ(state.Size() % 8, 0);
    EXPECT_EQ(chooser->StateProblem(state), "") << "the rule older versions apply too";
    std::string recorded;
    EXPECT_TRUE(FindFileRecord(state, 40, recorded)) << "where a reader of five values looks";
    EXPECT_EQ(recorded, mirrored);

    auto restored = MakeCirrane();
    // A new instance must differ first, or the same check after loading would prove nothing.
    EXPECT_FALSE(restored->StateEquals(state, 0));
    StateBuffer copy;
    copy.PutBytes(state.Data(), state.Size());
    restored->LoadState(copy, 0);
    EXPECT_TRUE(restored->StateEquals(state, 0));
    EXPECT_EQ(restored->ChosenFile().path, mirrored);
    EXPECT_EQ(Play(*restored), chosen) << "bit for bit";

    // Back to the shipped set: the values alone again.
    EXPECT_EQ(restored->ChooseFile(""), "");
    EXPECT_EQ(Saved(*restored).Size(), 48);
    EXPECT_EQ(Play(*restored), reference);
}

TEST(ChosenSet, AFileGoneOnReloadPlaysTheShippedSetAndStaysChosen)
{
    TempFolder parent;
    const std::string mirrored = MirroredSet(parent);
    auto chooser = MakeCirrane();
    ASSERT_EQ(chooser->ChooseFile(mirrored), "");
    const StateBuffer state = Saved(*chooser);
    const std::string moved = mirrored + "-moved";
    // The rename has to come before the reload, so that the path held in the state leads nowhere
    // when it is loaded.
    fs::rename(mirrored, moved);

    auto reloaded = MakeCirrane();
    reloaded->LoadState(state, 0);
    const FileChoice choice = reloaded->ChosenFile();
    EXPECT_EQ(choice.message, "HRTF file not found: mirrored");
    // The name tells which set is playing, while the saved state goes on holding the path that was
    // asked for.
    EXPECT_EQ(choice.name, Cirrane::kShippedSetName);
    auto shipped = MakeCirrane();
    EXPECT_EQ(Play(*reloaded), Play(*shipped));
    const StateBuffer again = Saved(*reloaded);
    ASSERT_EQ(again.Size(), state.Size()) << "saving keeps the missing path";
    // The first 40 bytes are left out because Play has since set azimuth and elevation, which the
    // earlier state holds at their defaults. The size check above must stop the test on a
    // mismatch, since this reads as many bytes from both buffers.
    EXPECT_TRUE(std::equal(again.Data() + 40, again.Data() + again.Size(), state.Data() + 40));

    // Moving the file back restores the set.
    fs::rename(moved, mirrored);
    auto back = MakeCirrane();
    back->LoadState(state, 0);
    EXPECT_EQ(back->ChosenFile().message, "");
    EXPECT_EQ(Play(*back), Play(*chooser));
}

TEST(ChosenSet, ARefusedFileKeepsTheSetInUseAndSaysWhy)
{
    TempFolder parent;
    const std::string mirrored = MirroredSet(parent);
    const std::string plain = parent.Path() + "/plain";
    fs::create_directories(plain);
    const std::string fifo = parent.Path() + "/fifo.sofa";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // loader that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto plug = MakeCirrane();
    ASSERT_EQ(plug->ChooseFile(mirrored), "");
    const Channels before = Play(*plug);
    // A folder without data files, a pipe and a missing path. The missing one must stay last,
    // because the checks after the loop depend on its outcome.
    for (const std::string& bad : {plain, fifo, parent.Path() + "/none.sofa"})
    {
        const std::string problem = plug->ChooseFile(bad);
        EXPECT_NE(problem, "") << bad;
        EXPECT_EQ(plug->ChosenFile().message, problem) << bad;
    }
    // The last was not found: that one plays the shipped set, as a reload would.
    EXPECT_EQ(plug->ChosenFile().message, "HRTF file not found: none.sofa");
    // The missing path took the place of the mirrored set, so it is chosen again before testing
    // that a refusal leaves it alone.
    ASSERT_EQ(plug->ChooseFile(mirrored), "");
    EXPECT_EQ(plug->ChooseFile(plain).empty(), false);
    EXPECT_EQ(plug->ChosenFile().path, mirrored) << "a refused file is not chosen";
    EXPECT_EQ(Play(*plug), before);
}

namespace
{
// The largest change from one sample to the next, from frame `from` on.
double LargestStep(const std::vector<double>& x, size_t from)
{
    double step = 0.0;
    // Starts at 1 at the earliest, since each step looks back one sample. The step into frame
    // `from` counts; an empty signal gives 0.
    for (size_t t = std::max<size_t>(from, 1); t < x.size(); ++t)
        step = std::max(step, std::fabs(x[t] - x[t - 1]));
    return step;
}
}

TEST(ChosenSet, SwitchingDuringPlaybackGlidesAndTheAudioThreadAllocatesNothing)
{
    TempFolder parent;
    const std::string mirrored = MirroredSet(parent);
    constexpr int kRun = 256, kRunsPerSwitch = 12, kSwitches = 20;
    // 22 stretches of 12 runs: one before the first switch, one after each of the 20, and one more
    // to finish. That is 264 runs, or 67584 frames.
    constexpr size_t kFrames = static_cast<size_t>(kRun) * kRunsPerSwitch * (kSwitches + 2);
    std::vector<double> tone(kFrames);
    for (size_t t = 0; t < kFrames; ++t)
        tone[t] = 0.5 * std::sin(2.0 * 3.141592653589793 * 1000.0 * static_cast<double>(t) / 48000.0);

    // Each set alone: the signal's own largest step.
    auto render = [&](bool switching, const std::string& fixed, long* allocations) -> Channels {
        auto plug = MakeCirrane();
        if (!fixed.empty())
            plug->ChooseFile(fixed);
        SetPlain(*plug, Cirrane::kAzimuth, -50.0);
        PlayingHost playing(*plug, 48000.0, kRun);
        Channels out(2, std::vector<double>(kFrames));
        long counted = 0;
        for (size_t at = 0, run = 0; at < kFrames; at += kRun, ++run)
        {
            // Switches fall on runs 12, 24 and so on to 240. Odd ones choose the mirrored set and
            // even ones the shipped set, so the last returns to the shipped set.
            if (switching && run > 0 && run % kRunsPerSwitch == 0 && run / kRunsPerSwitch <= kSwitches)
            {
                EXPECT_EQ(plug->ChooseFile(run / kRunsPerSwitch % 2 ? mirrored : ""), "");
            }
            const double* ins[2] = {tone.data() + at, tone.data() + at};
            double* outs[2] = {out[0].data() + at, out[1].data() + at};
            // Counting is armed around the driver call alone, so what ChooseFile allocates on this
            // same thread is not charged to the audio run. The buffers were sized beforehand for
            // the same reason.
            AllocationCounter::Arm();
            playing.host.Driver().Process(ins, outs, kRun, false);
            counted += AllocationCounter::Frees();
            counted += AllocationCounter::Disarm();
        }
        if (allocations)
            *allocations = counted;
        return out;
    };
    const Channels shipped = render(false, "", nullptr), other = render(false, mirrored, nullptr);
    // Starts at -1 so that a count that was never stored fails the check for 0.
    long allocations = -1;
    const Channels switched = render(true, "", &allocations);
    if (AllocationCounter::Counting())
    {
        EXPECT_EQ(allocations, 0) << "allocations and frees in the runs, from the first";
    }
    const size_t settled = 4 * 1024;  // past the start's fade-in and latency
    for (int c = 0; c < 2; ++c)
    {
        // The larger step of the two steady renderings is the yardstick, with 5 % to spare for the
        // blend; an abrupt cut between sets could jump further.
        const double own = std::max(LargestStep(shipped[c], settled), LargestStep(other[c], settled));
        EXPECT_LE(LargestStep(switched[c], settled), 1.05 * own) << "channel " << c;
        // Without this, switches that had no effect would pass the smoothness check.
        EXPECT_NE(switched[c], shipped[c]);
    }
}

TEST(ChosenSet, TheEditorsChoiceLoadsOffItsThreadAndReachesTheInstance)
{
    TempFolder parent;
    const std::string mirrored = MirroredSet(parent);
    auto plug = MakeCirrane();
    IEditorParams& face = plug->EditorParams();
    ASSERT_TRUE(face.TakesFiles());
    // Read before choosing; if the load finished first, the loop below would wait for a change
    // that had already happened.
    const unsigned before = face.ChosenFile().serial;
    face.ChooseFile(mirrored);
    // The face returns at once; the outcome arrives with a new serial.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline only keeps a lost outcome from hanging the test; the path check afterwards then
    // fails.
    while (face.ChosenFile().serial == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const FileChoice choice = face.ChosenFile();
    EXPECT_EQ(choice.path, mirrored);
    EXPECT_EQ(choice.message, "");
    auto direct = MakeCirrane();
    ASSERT_EQ(direct->ChooseFile(mirrored), "");
    EXPECT_EQ(Play(*plug), Play(*direct));
}
