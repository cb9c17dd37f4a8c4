// Parameter flow of IEffectBase: changes from the editor and the host, and the
// editor's attachment and refresh.
#include "framework/IEffectBase.h"

#include <cmath>
#include <mutex>

// The parameter already holds the new value when the host and then ParameterChanged hear of it.
// The mutex stays held throughout and must be recursive: the default ParameterChanged takes it
// again, and a host that echoes the edit on this same thread re-enters through
// SetParameterFromHost.
void IEffectBase::SetParameterFromGUI(int index, double normalized)
{
    std::lock_guard lock(mMutex);
    IParam* param = ParamAt(index);
    if (!param || !std::isfinite(normalized))
        return;
    param->SetFromNormalized(normalized);
    SendHostEdit(index, normalized);
    ParameterChanged(index);
}

void IEffectBase::SetParameterFromHost(int index, double normalized)
{
    std::lock_guard lock(mMutex);
    IParam* param = ParamAt(index);
    if (!param || !std::isfinite(normalized))
        return;
    param->SetFromNormalized(normalized);
    // The last argument says how to read the number: true for a normalized position, as here,
    // false for a plain value, as in RefreshEditorValues.
    if (mEditor)
        mEditor->UpdateParameterDisplay(index, normalized, true);
    ParameterChanged(index);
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

void IEffectBase::AttachEditor(std::unique_ptr<IEditorView> editor)
{
    if (!editor)
        return;
    std::lock_guard lock(mMutex);
    // The editor is filled while still a local object, so mEditor never points to one that lacks
    // its values. Storing it deletes an earlier editor with the mutex held.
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
            // Locked for one read at a time and released before the editor call, so the values
            // shown may stem from different moments if another thread changes parameters
            // meanwhile.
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
