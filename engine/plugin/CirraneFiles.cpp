// The measured set a user chooses for one instance, and its place in the
// saved state.
#include "engine/plugin/Cirrane.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "engine/hrtf/Hrtf.h"
#include "engine/hrtf/HrtfFileSet.h"
#include "engine/render/SpatialRenderer1.h"
#include "framework/StateFileRecord.h"

namespace
{
// Absolute, so that a saved state finds the file from any working folder;
// symbolic links are kept as the user named them.
std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}
}

std::string Cirrane::ChooseFile(const std::string& path)
{
    return Choose(path, ChoiceKind::kUser);
}

std::string Cirrane::Choose(const std::string& chosen, ChoiceKind kind)
{
    // One choice at a time (a host's worker and its state restore may overlap);
    // the audio thread never takes this lock.
    std::lock_guard choosing(mChoosingMutex);
    const std::string path = chosen.empty() ? chosen : AbsolutePath(chosen);
    FileChoice choice;
    std::shared_ptr<const HRTF> set;
    if (path.empty())
    {
        choice.name = kShippedSetName;
        set = mShippedHrtf;
    }
    else if (path.size() > kMaxStateFilePathBytes)
    {
        choice.path = path;
        choice.message = "HRTF file path longer than " + std::to_string(kMaxStateFilePathBytes) + " bytes";
    }
    else
    {
        HrtfFileLoad load = AcquireHrtfFile(path);
        choice.path = path;
        choice.message = load.message;
        if (load.outcome == HrtfFileLoad::Outcome::kLoaded)
        {
            choice.name = load.name;
            choice.coverage = load.partialCoverage;
            set = std::move(load.set);
        }
        else if (load.outcome == HrtfFileLoad::Outcome::kNotFound || kind == ChoiceKind::kRestore)
        {
            // The shipped set plays until the file is back; the path stays chosen.
            choice.name = kShippedSetName;
            set = mShippedHrtf;
        }
    }
    // Installed before the choice shows: whoever sees the new serial hears the new set.
    if (set)
        InstallHrtf(std::move(set));
    {
        std::lock_guard lock(mChoiceMutex);
        if (choice.name.empty())
        {
            // Refused: what plays, and the choice that made it play, stay.
            const std::string message = choice.message;
            choice = mChoice;
            choice.message = message;
        }
        choice.serial = mChoice.serial + 1;
        mChoice = choice;
    }
    if (!choice.message.empty())
        LogToHost(choice.message);
    return choice.message;
}

void Cirrane::InstallHrtf(std::shared_ptr<const HRTF> set)
{
    double rate;
    {
        std::lock_guard lock(Mutex());
        if (set == mHrtf)
            return;
        rate = SampleRate();
    }
    // High quality's responses of the new set, made here, off the audio thread.
    AlignedPair aligned = AcquireAligned(set, rate);
    std::shared_ptr<const HRTF> previous;
    {
        std::lock_guard lock(Mutex());
        if (set == mHrtf)
            return;
        // The host prepared another rate meanwhile.
        if (rate != SampleRate())
            aligned = AcquireAligned(set, SampleRate());
        // All sets hold 128-sample responses; a longer one gets room here,
        // off the audio thread.
        mMix.Reserve(std::max(set->LongestResponse(), mHrtf->LongestResponse()));
        previous = std::exchange(mHrtf, std::move(set));
        mPlaysShippedSet.store(mHrtf == mShippedHrtf, std::memory_order_release);
        std::swap(mAligned, aligned);
        mAlignedRate = SampleRate();
        if (AlignedLength(mAligned) > mRenderer->ReservedResponseLength())
        {
            // Longer responses than there is room for: the renderer makes room and starts again.
            mRenderer->Prepare(SampleRate(), std::max(BlockSize(), kBlockLength), mShortBlocks,
                               2 * AlignedLength(mAligned));
            RestartProcessing();
        }
        SelectAlignedSource();
    }
    // The previous set and its aligned responses are released here, outside
    // the mutex and off the audio thread (freed when no other instance holds them).
}

FileChoice Cirrane::ChosenFile() const
{
    std::lock_guard lock(mChoiceMutex);
    return mChoice;
}

bool Cirrane::SaveState(StateBuffer& state)
{
    const std::string path = ChosenFile().path;
    if (path.empty())
        return SerializeParams(state);
    // The record keeps the place where every version looks for it; the
    // values of later parameters follow it.
    StateBuffer values;
    if (!SerializeParams(values))
        return false;
    const int before = 8 * kCirraneFileRecordSlot;
    return state.PutBytes(values.Data(), before) && AppendFileRecord(state, path) &&
           (values.Size() == before || state.PutBytes(values.Data() + before, values.Size() - before));
}

int Cirrane::LoadState(const StateBuffer& state, int startPos)
{
    const int pos = IEffectBase::LoadState(state, startPos);
    std::string path;
    if (!FindFileRecord(state, startPos, path))
        path.clear();
    if (path != ChosenFile().path)
        Choose(path, ChoiceKind::kRestore);
    return pos;
}

bool Cirrane::StateEquals(const StateBuffer& data, int startPos)
{
    if (!IEffectBase::StateEquals(data, startPos))
        return false;
    std::string path;
    if (!FindFileRecord(data, 8 * startPos, path))
        path.clear();
    return path == ChosenFile().path;
}
