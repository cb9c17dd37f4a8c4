#pragma once

#include "framework/IEffectBase.h"

#include <string>
#include <vector>

// A plug-in base with the four parameters of the Cirrane plug-in (and its unset
// fifth slot), no engine. Records the host-edit brackets the editor sends.
class EditorTestPlug : public IEffectBase
{
public:
    EditorTestPlug();

    void BeginHostEdit(int index) override;
    void EndHostEdit(int index) override;
    void SendHostEdit(int index, double normalized) override;

    // "begin 0", "send 0", "end 0", in call order.
    std::vector<std::string> mEdits;
    int mBegins = 0;
    int mEnds = 0;
};

// The repository's shipped resources, where the artwork lives.
std::string SourceResourceFolder();
