#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "framework/IEditorParams.h"
#include "framework/IParam.h"

class IEditorView;

// An editor's parameters kept by the face itself, for an editor that runs
// apart from the plug-in's engine: the LV2 UI module, test and bench editors.
// The editor's edits set the table and go to the hooks; values from outside
// show on the view. One thread: the editor's, but for the file choice
// (SetFileChoice, TakesFiles, ChosenFile, ChosenPaths: any thread).
class EditorParamTable : public IEditorParams
{
public:
    EditorParamTable(int count, std::string title);

    // For setting the table up; null out of range.
    IParam* ParamAt(int index);
    // Not owned; null detaches. Shows every parameter's position on it, then
    // prepares its back buffer.
    void AttachView(IEditorView* view);
    // A plain value from outside the editor (a host): stored (clamped into the
    // range) and shown on the view. False, showing nothing, when the table
    // holds that value already or the index or value is unusable.
    bool SetFromOutside(int index, double plain);

    int ParamCount() const override { return static_cast<int>(mParams.size()); }
    const IParam* Describe(int index) const override;
    double Value(int index) const override;
    void Format(int index, char* out, bool useDisplayTexts, std::string* unit) const override;
    void BeginEdit(int index) override;
    void SetFromEditor(int index, double normalized) override;
    void EndEdit(int index) override;
    const char* Title() const override { return mTitle.c_str(); }

    // A data file to show, for test and bench editors: from the first call the
    // table takes files, and ChosenFile returns choice with the serial one
    // past the last. Any thread.
    void SetFileChoice(const FileChoice& choice);
    bool TakesFiles() const override;
    FileChoice ChosenFile() const override;
    // Recorded (see ChosenPaths), then handed to FileChosen; the choice shown
    // stays until SetFileChoice sets the outcome.
    void ChooseFile(const std::string& path) override;
    // Every path ChooseFile was given, oldest first.
    std::vector<std::string> ChosenPaths() const;

protected:
    // The editor's gesture, after the table took the value. Default: nothing.
    virtual void EditBegan(int index);
    virtual void EditChanged(int index, double plain, double normalized);
    virtual void EditEnded(int index);
    // A file the editor chose, after it was recorded. Default: nothing.
    virtual void FileChosen(const std::string& path);

private:
    std::vector<IParam> mParams;
    std::string mTitle;
    IEditorView* mView = nullptr;
    mutable std::mutex mFileMutex;  // guards the three below
    bool mTakesFiles = false;
    FileChoice mFileChoice;
    std::vector<std::string> mChosenPaths;
};
