#pragma once

#include "AAX_CEffectGUI.h"
#include "editor/IHostViewContainer.h"

class IGraphics;

// The editor in the host's window: the host creates it with the GUI factory,
// hands it a view container holding a native parent window, and deletes the
// container when the window closes. Host's user-interface thread.
class AAX_CEffectGUI_Editor : public AAX_CEffectGUI, private IHostViewContainer
{
public:
    AAX_CEffectGUI_Editor() = default;
    ~AAX_CEffectGUI_Editor() override;

    // The editor's size, vertical first; left alone when there is no editor.
    AAX_Result GetViewSize(AAX_Point* size) const override;
    AAX_Result ParameterUpdated(AAX_CParamID) override { return AAX_SUCCESS; }
    // The host's periodic call: the open editor takes its events and redraws.
    AAX_Result TimerWakeup() override;
    // Closes the editor and lets go of the instance before the SDK releases it.
    AAX_Result Uninitialize() override;

    // Asks the host to resize its view to the editor's new size.
    void ResizeView(int width, int height);

protected:
    void CreateViewContents() override;
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    int32_t HandleParameterMouseDown(const char* paramId, uint32_t modifiers) override;

    IGraphics* mEditor = nullptr;  // the plug-in's; may be absent
    bool mOpen = false;
};
