// Parameter flow of IEffectBase: one path for every change, the editor's face,
// its attachment and refresh.
#include "framework/IEffectBase.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "framework/EffectEditorParams.h"

// The order is convert, filter echoes, store, tell the host, tell the plug-in, then redraw.
// Everything up to the filter only computes, so a call that returns false leaves the parameter as
// it was.
bool IEffectBase::ChangeParameter(int index, double value, bool normalized, ParamSource source)
{
    std::lock_guard lock(mMutex);
    IParam* param = ParamAt(index);
    // This must come before index is used for mPendingEchoes, which has no range check of its own.
    if (!param || !std::isfinite(value))
        return false;
    const double next = normalized ? param->ValueFromNormalized(value) : param->ValueFromPlain(value);
    PendingEchoes& echoes = mPendingEchoes[static_cast<size_t>(index)];
    // Compares the converted value, so an echo is recognised whether the host sends it as a plain
    // value or as a position.
    if (source == ParamSource::kHost && echoes.Consume(next))
        return false;
    // A real change from elsewhere ends the wait for echoes. If they stayed, a later host value
    // equal to an old edit would be swallowed.
    if (source != ParamSource::kEditor)
        echoes.count = 0;
    param->SetValue(next);
    if (source == ParamSource::kEditor)
    {
        // Recorded first: a host may echo the edit from inside SendHostEdit.
        echoes.Add(next);
        SendHostEdit(index, normalized ? value : param->ToNormalized());
    }
    ParameterChanged(index);
    // The control that made an edit already shows it, unless rounding moved the value.
    const bool shown = source == ParamSource::kEditor && normalized && param->ToNormalized() == value;
    if (mEditor && !shown)
        mEditor->UpdateParameterDisplay(index, param->Value(), false);
    return true;
}

// Keeps the edits oldest first. When the list is full the oldest one is dropped to make room.
void IEffectBase::PendingEchoes::Add(double v)
{
    if (count == kMax)
    {
        std::copy(values + 1, values + kMax, values);
        --count;
    }
    values[count++] = v;
}

// A match also discards the older entries before it, since the host has moved past them. With 0.2,
// 0.5 and 0.7 waiting, Consume(0.5) leaves only 0.7, and a 0.2 arriving afterwards counts as a new
// value.
bool IEffectBase::PendingEchoes::Consume(double v)
{
    for (int i = 0; i < count; ++i)
        if (values[i] == v)
        {
            std::copy(values + i + 1, values + count, values);
            count -= i + 1;
            return true;
        }
    return false;
}

IEditorParams& IEffectBase::EditorParams()
{
    return *mEditorParams;
}

void IEffectBase::BeginHostEdit(int index)
{
    if (mHostSink)
        mHostSink->BeginEdit(index);
}

void IEffectBase::SendHostEdit(int index, double normalized)
{
    if (mHostSink)
        mHostSink->SendEdit(index, normalized);
}

void IEffectBase::EndHostEdit(int index)
{
    if (mHostSink)
        mHostSink->EndEdit(index);
}

void IEffectBase::InformHostOfParamChange(int index, double normalized)
{
    if (mHostSink)
        mHostSink->InformParamChange(index, normalized);
}

// The controls get their positions before mEditor is set, so the editor is already filled in when
// ChangeParameter can first reach it. The last argument tells the view that it gets a normalised
// position, not a plain value.
void IEffectBase::AttachEditor(std::unique_ptr<IEditorView> editor)
{
    if (!editor)
        return;
    std::lock_guard lock(mMutex);
    for (int i = 0; i < ParamCount(); ++i)
        editor->UpdateParameterDisplay(i, mParams[static_cast<size_t>(i)].ToNormalized(), true);
    editor->PrepareBackBuffer();
    mEditor = std::move(editor);
}

void IEffectBase::RefreshEditorValues()
{
    if (!mEditor)
        return;
    for (int i = 0; i < ParamCount(); ++i)
    {
        double value;
        {
            // Held for one read only and released before the editor is called. The values are
            // therefore no common snapshot: a change may fall between two of them.
            std::lock_guard lock(mMutex);
            value = mParams[static_cast<size_t>(i)].Value();
        }
        mEditor->UpdateParameterDisplay(i, value, false);
    }
}

void IEffectBase::ResizeEditor(int width, int height)
{
    if (mHostSink)
        mHostSink->ResizeEditor(width, height);
}
