// Saved state and presets of IEffectBase: the parameter values as consecutive
// little-endian doubles in index order. A file record (StateFileRecord.h)
// between them is skipped.
#include "framework/IEffectBase.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "framework/StateFileRecord.h"
#include "framework/TextLimits.h"

bool IEffectBase::SaveState(StateBuffer& state)
{
    return SerializeParams(state);
}

int IEffectBase::LoadState(const StateBuffer& state, int startPos)
{
    return UnserializeParams(state, startPos);
}

// Writes after whatever state already holds and does not clear it. On false, values written before
// the failure stay in the buffer.
bool IEffectBase::SerializeParams(StateBuffer& state)
{
    std::lock_guard lock(mMutex);
    for (const IParam& param : mParams)
        if (!state.PutDouble(param.Value()) || state.Size() == 0)
            return false;
    return true;
}

// Returns the position after the last value read, or a negative one once the state has run out.
// With three parameters, no record and 16 bytes, the reads end at 8 and 16, and the third one
// fails.
int IEffectBase::UnserializeParams(const StateBuffer& state, int startPos)
{
    std::lock_guard lock(mMutex);
    int pos = startPos;
    bool missing = false;
    for (IParam& param : mParams)
    {
        // A parameter newer than the state takes what the older state stands for.
        if (missing && param.HasOlderStateValue())
        {
            param.SetValue(param.OlderStateValue());
            continue;
        }
        // Past the end, a parameter without an older-state value keeps what it holds.
        if (pos < 0)
            continue;
        pos += FileRecordBytesAt(state, pos);
        double v = 0.0;
        pos = state.GetDouble(&v, pos);
        if (pos < 0)
        {
            missing = true;
            v = param.HasOlderStateValue() ? param.OlderStateValue() : 0.0;
        }
        // A NaN or infinity from a damaged chunk must not reach the engine.
        if (std::isfinite(v))
            param.SetValue(v < param.Min() ? param.Min() : std::fmin(v, param.Max()));
    }
    // Runs after the whole loop, so that a handler that looks at several parameters sees the
    // complete new set and not a mix of old and new.
    for (int i = 0; i < ParamCount(); ++i)
        ParameterChanged(i);
    return pos;
}

// Checks the size first, then each value, and stops at the first problem. The phrase has no
// subject, so the caller can put a file or preset name in front. Empty means the state can be
// loaded.
std::string IEffectBase::StateProblem(const StateBuffer& state) const
{
    const int size = state.Size();
    if (size > kMaxStateBytes)
        return "is larger than " + std::to_string(kMaxStateBytes) + " bytes";
    if (size == 0)
        return "is empty";
    // A file record counts in the total too, so it must keep the size a multiple of 8. A state of
    // 20 bytes is refused, as 20 % 8 is 4.
    if (size < kMinStateBytes || size % 8 != 0)
        return "holds " + std::to_string(size) + " bytes, not a whole number of 8-byte values";
    int pos = 0;
    for (int i = 0; i < ParamCount(); ++i)
    {
        pos += FileRecordBytesAt(state, pos);
        // Fewer values than parameters is no problem, because UnserializeParams deals with the
        // rest: 16 bytes for three parameters stop here at the third, 16 + 8 being more than 16.
        if (pos + 8 > size)
            break;
        const IParam& param = mParams[static_cast<size_t>(i)];
        double v = 0.0;
        pos = state.GetDouble(&v, pos);
        // Stricter than loading: UnserializeParams moves a value outside the range to its nearest
        // limit, while a state that comes through RestoreState is refused for it.
        if (std::isfinite(v) && v >= param.Min() && v <= param.Max())
            continue;
        char text[128];
        if (std::isfinite(v))
            std::snprintf(text, sizeof text, "holds %.10g as value %d, outside %.10g to %.10g", v, i + 1, param.Min(),
                          param.Max());
        else
            std::snprintf(text, sizeof text, "holds %g as value %d, not a finite number", v, i + 1);
        return text;
    }
    return {};
}

// startPos counts 8-byte values here, so 2 means byte 16.
bool IEffectBase::StateEquals(const StateBuffer& data, int startPos)
{
    if (startPos < 0)
        return false;
    std::lock_guard lock(mMutex);
    // Wider than int so that the product cannot overflow: 300000000 * 8 is 2400000000, beyond int.
    // The size check in the loop rejects such a position before it is cast back.
    long long pos = static_cast<long long>(startPos) * 8;
    for (const IParam& param : mParams)
    {
        double stored = 0.0;
        if (pos > data.Size())
            return false;
        pos += FileRecordBytesAt(data, static_cast<int>(pos));
        if (data.GetDouble(&stored, static_cast<int>(pos)) < 0)
            return false;
        pos += 8;
        const float a = static_cast<float>(param.Value());
        const float b = static_cast<float>(stored);
        // Written as a negated "less than" so that a NaN on either side counts as different. The
        // tolerance is absolute: near 1000, neighbouring floats are about 0.00006 apart, so both
        // values must round to the same float.
        if (!(std::fabs(a - b) < 0.00001f))
            return false;
    }
    return true;
}

std::string IEffectBase::RestoreState(const StateBuffer& state)
{
    if (std::string problem = StateProblem(state); !problem.empty())
        return problem;
    // All values are in place before the first one is reported, so a host that asks for another
    // parameter in between already gets the restored one.
    LoadState(state, 0);
    for (int i = 0; i < ParamCount(); ++i)
    {
        double normalized;
        {
            std::lock_guard lock(mMutex);
            normalized = mParams[static_cast<size_t>(i)].ToNormalized();
            // A restored value is no echo of an edit made before it.
            mPendingEchoes[static_cast<size_t>(i)].count = 0;
        }
        // Outside the mutex: a host that answers on another thread must not deadlock on it.
        InformHostOfParamChange(i, normalized);
    }
    RefreshEditorValues();
    return std::string();
}

// Each round fills the first free slot with the current parameter values, under the same name.
// With two free slots and a count of 5, the last three rounds find nothing to fill and do nothing.
void IEffectBase::FillPresets(const char* name, int count)
{
    for (int k = 0; k < count; ++k)
    {
        for (PresetSlot& slot : mPresets)
        {
            if (slot.initialized)
                continue;
            slot.initialized = true;
            slot.name = name ? CopyLimited(name, PresetSlot::kMaxNameLength) : "Empty";
            slot.state.Clear();
            SaveState(slot.state);
            break;
        }
    }
}

const PresetSlot* IEffectBase::PresetAt(int i) const
{
    return i >= 0 && i < PresetCount() ? &mPresets[static_cast<size_t>(i)] : nullptr;
}
