/*
 * Forwards the editor's calls to the plug-in base and keeps no parameter values of its own. Value
 * and Format hold the base's mutex while they read.
 */
#include "framework/EffectEditorParams.h"

#include <mutex>
#include <thread>

#include "framework/IEffectBase.h"

int EffectEditorParams::ParamCount() const
{
    return mPlug.ParamCount();
}

const IParam* EffectEditorParams::Describe(int index) const
{
    // A const method does not make the object behind a reference member const, so the cast is what
    // selects the const ParamAt.
    return static_cast<const IEffectBase&>(mPlug).ParamAt(index);
}

double EffectEditorParams::Value(int index) const
{
    // Held until the value has been copied out; Describe takes no lock itself.
    std::lock_guard lock(mPlug.Mutex());
    const IParam* param = Describe(index);
    return param ? param->Value() : 0.0;
}

void EffectEditorParams::Format(int index, char* out, bool useDisplayTexts, std::string* unit) const
{
    std::lock_guard lock(mPlug.Mutex());
    FormatParam(Describe(index), out, useDisplayTexts, unit);
}

void EffectEditorParams::BeginEdit(int index)
{
    if (Describe(index))
        mPlug.BeginHostEdit(index);
}

void EffectEditorParams::SetFromEditor(int index, double normalized)
{
    mPlug.ChangeParameter(index, normalized, true, ParamSource::kEditor);
}

void EffectEditorParams::EndEdit(int index)
{
    if (Describe(index))
        mPlug.EndHostEdit(index);
}

const char* EffectEditorParams::Title() const
{
    return mPlug.EffectName();
}

bool EffectEditorParams::TakesFiles() const
{
    return mPlug.TakesFiles();
}

FileChoice EffectEditorParams::ChosenFile() const
{
    FileChoice choice = mPlug.ChosenFile();
    // Either sign of loading is enough, and only the returned copy is changed.
    choice.loading = choice.loading || mPlug.FileLoadBusy();
    return choice;
}

void EffectEditorParams::ChooseFile(const std::string& path)
{
    // Comes before the first request so that a loader exists to take it. The bounded retry keeps a
    // path refused every time from holding the calling thread forever.
    mPlug.StartFileLoader();
    // The loader takes its mailbox for a copy of one path at most.
    for (int tries = 0; tries < 10000 && !mPlug.RequestFile(path.data(), path.size()); ++tries)
        std::this_thread::yield();
}
