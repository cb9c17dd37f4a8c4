/*
 * Plays the plug-in for an editor: it owns the editor, passes host changes on through the
 * parameter table, and logs each begin, send and end in one list.
 */
#include "tests/editor/EditorTestPlug.h"

EditorTestPlug::~EditorTestPlug()
{
    // The editor reads the table: it goes first.
    DeleteEditor();
}

void EditorTestPlug::DeleteEditor()
{
    // Detach first, so that the table is not left pointing at a deleted view.
    AttachView(nullptr);
    mEditor.reset();
}

void EditorTestPlug::AttachEditor(std::unique_ptr<IEditorView> editor)
{
    if (!editor)
        return;
    // Done before the move, which leaves editor null.
    AttachView(editor.get());
    mEditor = std::move(editor);
}

void EditorTestPlug::SetFromHost(int index, double normalized)
{
    if (const IParam* param = Describe(index))
        SetFromOutside(index, param->ValueFromNormalized(normalized));
}

void EditorTestPlug::EditBegan(int index)
{
    ++mBegins;
    mEdits.push_back("begin " + std::to_string(index));
}

void EditorTestPlug::EditEnded(int index)
{
    ++mEnds;
    mEdits.push_back("end " + std::to_string(index));
}

void EditorTestPlug::EditChanged(int index, double, double)
{
    mEdits.push_back("send " + std::to_string(index));
}

std::string SourceResourceFolder()
{
    return CIRRANE_SOURCE_DIR "/resources";
}
