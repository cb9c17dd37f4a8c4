#pragma once

#include "description/CirraneParamTable.h"
#include "framework/IEditorView.h"

#include <memory>
#include <string>
#include <vector>

// The Cirrane plug-in's parameter table as an editor's face, no engine. Owns
// the editor it is given, and records the gesture brackets the editor sends.
class EditorTestPlug : public CirraneParamTable
{
public:
    ~EditorTestPlug() override;

    // Takes the editor and shows every parameter on it, as the plug-in does.
    void AttachEditor(std::unique_ptr<IEditorView> editor);
    IEditorView* Editor() { return mEditor.get(); }
    // Closes the editor as a host does: detached, then deleted.
    void DeleteEditor();
    // A host's change of parameter index to a normalised position.
    void SetFromHost(int index, double normalized);

    // "begin 0", "send 0", "end 0", in call order.
    std::vector<std::string> mEdits;
    int mBegins = 0;
    int mEnds = 0;

private:
    void EditBegan(int index) override;
    void EditChanged(int index, double plain, double normalized) override;
    void EditEnded(int index) override;

    std::unique_ptr<IEditorView> mEditor;
};

// The repository's shipped resources, where the artwork lives.
std::string SourceResourceFolder();
