/*
 * Sets up the Cirrane parameter list on a bare plug-in base and turns host-edit callbacks into
 * counters and text entries, so a test can check both how many there were and their order.
 */
#include "tests/editor/EditorTestPlug.h"

#include "CirraneVersion.h"
#include "engine/plugin/CirraneParameters.h"
#include "framework/MakeFourCC.h"

EditorTestPlug::EditorTestPlug()
    : IEffectBase(5, "1-2-0 2-2-0", 1, "OV Cirrane", "", "Ovrenta", kCirraneVendorVersion, MakeFourCC("z0de"),
                  MakeFourCC("Ovta"), 1024, false, ApiKind::kAax)
{
    SetUpCirraneParameters(*this);
}

void EditorTestPlug::BeginHostEdit(int index)
{
    ++mBegins;
    mEdits.push_back("begin " + std::to_string(index));
}

void EditorTestPlug::EndHostEdit(int index)
{
    ++mEnds;
    mEdits.push_back("end " + std::to_string(index));
}

// The normalized value is left out of the entry; a test that cares about it has to read the
// parameter or the control.
void EditorTestPlug::SendHostEdit(int index, double)
{
    mEdits.push_back("send " + std::to_string(index));
}

std::string SourceResourceFolder()
{
    return CIRRANE_SOURCE_DIR "/resources";
}
