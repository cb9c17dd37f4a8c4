/*
 * Delays a mono mix of the inputs through a ring buffer and writes it to both outputs, while
 * recording blocks, parameter changes, restarts and file calls. PrepareProcessing sets the latency
 * and then restarts, and ProcessBlock takes its delay from that latency. ChooseFile first waits on
 * a hold shared by all instances, then stores its result under mFileMutex, which ChosenFile and
 * FileCalls lock to copy it out.
 */
#include "tests/host/lv2/TestDelayPlugin.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "CirraneVersion.h"
#include "description/CirraneParameterSetup.h"

namespace
{
TestDelayPlugin* gLast = nullptr;

std::mutex gHoldMutex;
std::condition_variable gHoldChanged;
bool gHeld = false;
}  // namespace

TestDelayPlugin::TestDelayPlugin()
    : IEffectBase(kCirraneParamSlots, kCirraneChannels, 1, kCirraneEffectName, kCirraneProductName,
                  kCirraneManufacturerName, kCirraneVendorVersion, kCirraneUniqueId, kCirraneManufacturerId, 1024,
                  false, ApiKind::kStandalone),
      mRing(kMaxDelay, 0.0)
{
    SetUpCirraneParameters(*this);
    mChoice.name = kShippedName;
    gLast = this;
}

TestDelayPlugin::~TestDelayPlugin()
{
    // Stopped first, while the mutex and the choice that ChooseFile uses still exist.
    StopFileLoader();
    if (gLast == this)
        gLast = nullptr;
}

TestDelayPlugin* TestDelayPlugin::Last()
{
    return gLast;
}

int TestDelayPlugin::CurrentLatency() const
{
    if (highQualityLatency > 0 && ParamAt(CirraneParam::kQuality)->Value() == 1.0)
        return highQualityLatency;
    // Blocks of 256 frames give 2048, blocks of 1024 give 1024; both fit the ring of kMaxDelay
    // frames.
    return BlockSize() < 1024 ? 2048 : 1024;
}

void TestDelayPlugin::PrepareProcessing()
{
    std::lock_guard<RecursiveMutex> lock(Mutex());
    ChangeLatency(CurrentLatency());
    RestartProcessing();
}

void TestDelayPlugin::RestartProcessing() noexcept
{
    ++resets;
    std::fill(mRing.begin(), mRing.end(), 0.0);
    mWrite = 0;
}

void TestDelayPlugin::ParameterChanged(int index)
{
    std::lock_guard<RecursiveMutex> lock(Mutex());
    // Once kLogSize changes are logged, later ones are dropped and paramEvents stays at 256.
    if (paramEvents < kLogSize && ParamAt(index) != nullptr)
        paramLog[static_cast<size_t>(paramEvents++)] = {index, ParamAt(index)->Value()};
    if (index == CirraneParam::kQuality && CurrentLatency() != LatencyFrames())
        ChangeLatency(CurrentLatency());
}

void TestDelayPlugin::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
    CheckTransportStart();
    lastTransport = TransportInfo();
    FillTimeInfo(lastTransport);
    if (blocks < kLogSize)
        blockLengths[static_cast<size_t>(blocks)] = nFrames;
    ++blocks;
    largestBlock = std::max(largestBlock, nFrames);
    smallestBlock = smallestBlock == 0 ? nFrames : std::min(smallestBlock, nFrames);

    const int delay = std::min(LatencyFrames(), kMaxDelay);
    const bool stereo = InputConnected(1);
    for (int t = 0; t < nFrames; ++t)
    {
        double x = InputConnected(0) ? inputs[0][t] : 0.0;
        if (stereo)
            x = 0.5 * (x + inputs[1][t]);
        // kMaxDelay is added so that the index cannot go negative: mWrite 100 and delay 1024 read
        // slot 1124. At delay 2048 the read slot is the write slot, so the old sample must be read
        // before x is stored.
        const int read = (mWrite - delay + kMaxDelay) % kMaxDelay;
        // A delay of 0 also lands on the write slot, which still holds the sample from 2048 frames
        // ago, hence x itself.
        const double y = delay == 0 ? x : mRing[static_cast<size_t>(read)];
        mRing[static_cast<size_t>(mWrite)] = x;
        mWrite = (mWrite + 1) % kMaxDelay;
        // While stopped the ring keeps filling; only the output is silent.
        for (int c = 0; c < 2; ++c)
            if (OutputConnected(c))
                outputs[c][t] = lastTransport.playing ? y : 0.0;
    }
}

void TestDelayPlugin::HoldFileLoads(bool held)
{
    {
        std::lock_guard lock(gHoldMutex);
        gHeld = held;
    }
    gHoldChanged.notify_all();
}

std::string TestDelayPlugin::ChooseFile(const std::string& path)
{
    {
        std::unique_lock lock(gHoldMutex);
        gHoldChanged.wait(lock, [] { return !gHeld; });
    }
    FileChoice choice;
    choice.path = path;
    choice.name = kShippedName;
    const std::string name = std::filesystem::path(path).filename().string();
    std::string content;
    // Only the first line counts, and it must be exactly "refuse" for the file to be refused.
    if (!path.empty() && std::filesystem::exists(path))
        std::getline(std::ifstream(path), content);
    if (!path.empty() && !std::filesystem::exists(path))
        choice.message = "HRTF file not found: " + name;
    else if (content == "refuse")
        choice.message = name + ": refused";
    else if (!path.empty())
        choice.name = name;
    {
        std::lock_guard lock(mFileMutex);
        mFileCalls.push_back({path, std::this_thread::get_id()});
        if (content == "refuse")
        {
            // Kept aside because the next assignment overwrites it: a refusal restores the
            // previous path and name but carries its own message.
            const std::string message = choice.message;
            choice = mChoice;
            choice.message = message;
        }
        // The serial goes up on a refusal too, so each finished call can be told from the one
        // before.
        choice.serial = mChoice.serial + 1;
        mChoice = choice;
    }
    if (!choice.message.empty())
        LogToHost(choice.message);
    return choice.message;
}

FileChoice TestDelayPlugin::ChosenFile() const
{
    std::lock_guard lock(mFileMutex);
    return mChoice;
}

std::vector<TestDelayPlugin::FileCall> TestDelayPlugin::FileCalls() const
{
    std::lock_guard lock(mFileMutex);
    return mFileCalls;
}
