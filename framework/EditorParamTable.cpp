/*
 * Holds the parameter values and carries changes between an attached view and the virtual hooks.
 * An edit from the view is stored first and then reported to a hook. A value from outside is
 * stored and shown but reaches no hook, so it is not sent back as an edit. The file choice is
 * separate state under its own mutex; the parameters have no lock.
 */
#include "framework/EditorParamTable.h"

#include <cmath>

#include "framework/IEditorView.h"

EditorParamTable::EditorParamTable(int count, std::string title)
    : mParams(static_cast<size_t>(count > 0 ? count : 0)), mTitle(std::move(title))
{
}

IParam* EditorParamTable::ParamAt(int index)
{
    return index >= 0 && index < ParamCount() ? &mParams[static_cast<size_t>(index)] : nullptr;
}

const IParam* EditorParamTable::Describe(int index) const
{
    return index >= 0 && index < ParamCount() ? &mParams[static_cast<size_t>(index)] : nullptr;
}

void EditorParamTable::AttachView(IEditorView* view)
{
    mView = view;
    if (!mView)
        return;
    // The last argument follows the kind of value passed: true with this normalized one, false
    // where SetFromOutside and SetFromEditor pass a plain one.
    for (int i = 0; i < ParamCount(); ++i)
        mView->UpdateParameterDisplay(i, mParams[static_cast<size_t>(i)].ToNormalized(), true);
    mView->PrepareBackBuffer();
}

bool EditorParamTable::SetFromOutside(int index, double plain)
{
    IParam* param = ParamAt(index);
    // The comparison uses the value as the parameter would hold it, so a plain value beyond the
    // range changes nothing when the table already sits at that end.
    if (!param || !std::isfinite(plain) || param->ValueFromPlain(plain) == param->Value())
        return false;
    param->SetPlain(plain);
    if (mView)
        mView->UpdateParameterDisplay(index, param->Value(), false);
    return true;
}

double EditorParamTable::Value(int index) const
{
    const IParam* param = Describe(index);
    return param ? param->Value() : 0.0;
}

void EditorParamTable::Format(int index, char* out, bool useDisplayTexts, std::string* unit) const
{
    FormatParam(Describe(index), out, useDisplayTexts, unit);
}

void EditorParamTable::BeginEdit(int index)
{
    if (Describe(index))
        EditBegan(index);
}

void EditorParamTable::SetFromEditor(int index, double normalized)
{
    IParam* param = ParamAt(index);
    if (!param || !std::isfinite(normalized))
        return;
    param->SetFromNormalized(normalized);
    // The hook gets the stored plain value beside the normalized position as the editor sent it,
    // so the two can differ by rounding.
    EditChanged(index, param->Value(), normalized);
    // The control shows its own position, unless rounding moved the value.
    if (mView && param->ToNormalized() != normalized)
        mView->UpdateParameterDisplay(index, param->Value(), false);
}

void EditorParamTable::EndEdit(int index)
{
    if (Describe(index))
        EditEnded(index);
}

void EditorParamTable::SetFileChoice(const FileChoice& choice)
{
    std::lock_guard lock(mFileMutex);
    // Taken before the assignment below overwrites it; the caller's own serial is ignored, and the
    // first call yields 1.
    const unsigned serial = mFileChoice.serial + 1;
    mFileChoice = choice;
    mFileChoice.serial = serial;
    mTakesFiles = true;
}

bool EditorParamTable::TakesFiles() const
{
    std::lock_guard lock(mFileMutex);
    return mTakesFiles;
}

FileChoice EditorParamTable::ChosenFile() const
{
    std::lock_guard lock(mFileMutex);
    return mFileChoice;
}

void EditorParamTable::ChooseFile(const std::string& path)
{
    {
        // The lock ends with this scope because FileChosen may call SetFileChoice, which would
        // deadlock on the same non-recursive mutex.
        std::lock_guard lock(mFileMutex);
        mChosenPaths.push_back(path);
    }
    FileChosen(path);
}

std::vector<std::string> EditorParamTable::ChosenPaths() const
{
    std::lock_guard lock(mFileMutex);
    return mChosenPaths;
}

void EditorParamTable::EditBegan(int) {}

void EditorParamTable::EditChanged(int, double, double) {}

void EditorParamTable::EditEnded(int) {}

void EditorParamTable::FileChosen(const std::string&) {}
