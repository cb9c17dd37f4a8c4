/*
 * Connects the host's editor view to the plug-in's own editor. CreateViewContents looks up the
 * editor and registers this object as the effect's bridge, CreateViewContainer opens the editor
 * inside the host's view, and timer calls then keep it running. DeleteViewContainer closes it
 * again; mOpen pairs each close with an open, so repeated calls do nothing.
 */
#include "host/aax/AaxEditorGui.h"

#include "AAX_IViewContainer.h"
#include "editor/IGraphics.h"
#include "framework/IEffectBase.h"
#include "host/aax/AaxBundle.h"
#include "host/aax/IEffectAAX.h"

AAX_CEffectGUI_Editor::~AAX_CEffectGUI_Editor()
{
    DeleteViewContainer();
}

void AAX_CEffectGUI_Editor::CreateViewContents()
{
    auto* effect = dynamic_cast<IEffectAAX*>(GetEffectParameters());
    mEditor = effect != nullptr ? dynamic_cast<IGraphics*>(effect->Plug().Editor()) : nullptr;
    if (effect != nullptr)
        effect->SetEditorBridge(this);
}

AAX_Result AAX_CEffectGUI_Editor::Uninitialize()
{
    // Has to come before mEditor is cleared, since DeleteViewContainer returns at once without an
    // editor and the window would stay open.
    DeleteViewContainer();
    auto* effect = dynamic_cast<IEffectAAX*>(GetEffectParameters());
    // Unregisters only itself, so a bridge set by another editor object in the meantime survives.
    if (effect != nullptr && effect->EditorBridge() == this)
        effect->SetEditorBridge(nullptr);
    mEditor = nullptr;
    return AAX_CEffectGUI::Uninitialize();
}

void AAX_CEffectGUI_Editor::CreateViewContainer()
{
    void* parent = GetViewContainerPtr();
    if (parent == nullptr || mEditor == nullptr || mOpen)
        return;
    auto* effect = dynamic_cast<IEffectAAX*>(GetEffectParameters());
    if (effect == nullptr)
        return;
    // Set before opening, so the editor can already reach the container while its window is built;
    // closing goes the other way round.
    mEditor->SetHostViewContainer(this);
    effect->Driver().OpenEditor(parent);
    mOpen = true;
}

void AAX_CEffectGUI_Editor::DeleteViewContainer()
{
    if (mEditor == nullptr || !mOpen)
        return;
    if (auto* effect = dynamic_cast<IEffectAAX*>(GetEffectParameters()))
        effect->Driver().CloseEditor();
    mEditor->SetHostViewContainer(nullptr);
    mOpen = false;
}

AAX_Result AAX_CEffectGUI_Editor::GetViewSize(AAX_Point* size) const
{
    if (size == nullptr)
        return AAX_ERROR_NULL_ARGUMENT;
    // AAX_Point takes the vertical size first: an editor 800 wide and 600 high gives (600, 800).
    // Without an editor the caller's size stays as it was.
    if (mEditor != nullptr)
        *size = AAX_Point(static_cast<float>(mEditor->Height()), static_cast<float>(mEditor->Width()));
    return AAX_SUCCESS;
}

void AAX_CEffectGUI_Editor::ResizeView(int width, int height)
{
    AAX_Point size(static_cast<float>(height), static_cast<float>(width));
    if (AAX_IViewContainer* container = GetViewContainer())
        container->SetViewSize(size);
}

int32_t AAX_CEffectGUI_Editor::HandleParameterMouseDown(const char* paramId, uint32_t modifiers)
{
    AAX_IViewContainer* container = GetViewContainer();
    // The modifier bits are the host's own.
    return container != nullptr ? container->HandleParameterMouseDown(paramId, modifiers) : AAX_ERROR_NULL_OBJECT;
}

AAX_Result AAX_CEffectGUI_Editor::TimerWakeup()
{
    auto* effect = dynamic_cast<IEffectAAX*>(GetEffectParameters());
    // Timer calls that arrive before the window opens or after it closes are ignored and still
    // report success.
    if (effect != nullptr && mEditor != nullptr && mOpen)
        effect->Driver().IdleEditor();
    return AAX_SUCCESS;
}
