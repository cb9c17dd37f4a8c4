#pragma once

#include "framework/IEditorParams.h"

class IEffectBase;

// The editor's face of a plug-in in the same process: reads take the base's
// mutex, a gesture goes to the host through the base's adapter operations and
// a set is one ParameterChanged. Owned by the base.
class EffectEditorParams : public IEditorParams
{
public:
    explicit EffectEditorParams(IEffectBase& plug) : mPlug(plug) {}

    int ParamCount() const override;
    const IParam* Describe(int index) const override;
    double Value(int index) const override;
    void Format(int index, char* out, bool useDisplayTexts, std::string* unit) const override;
    void BeginEdit(int index) override;
    void SetFromEditor(int index, double normalized) override;
    void EndEdit(int index) override;
    const char* Title() const override;
    bool TakesFiles() const override;
    FileChoice ChosenFile() const override;
    // Through the base's loader thread, started on the first choice.
    void ChooseFile(const std::string& path) override;

private:
    IEffectBase& mPlug;
};
