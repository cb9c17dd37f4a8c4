#include "tests/editor/EditorTestPlug.h"

#include "framework/MakeFourCC.h"

EditorTestPlug::EditorTestPlug()
    : IEffectBase(5, "1-2-0 2-2-0", 1, "OV Cirrane", "", "Ovrenta", 0x50009, MakeFourCC("z0de"),
                  MakeFourCC("Ovta"), 1024, false, ApiKind::kAax)
{
    ParamAt(0)->SetupDouble("Azimuth", " ", "", 0.0, -180.0, 180.0, 0.1, 1.0);
    ParamAt(1)->SetupDouble("Elevation", " ", "", 0.0, -90.0, 40.0, 0.1, 1.0);
    ParamAt(2)->SetupDouble("SourceWidth", " ", "", 1.0, 1.0, 90.0, 0.1, 1.0);
    ParamAt(3)->SetupDouble("Gain", "dB", "", 0.0, -12.0, 12.0, 0.1, 1.0);
    for (int i = 0; i < 4; ++i)
        ParamAt(i)->ChangeShape(1.0);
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

void EditorTestPlug::SendHostEdit(int index, double)
{
    mEdits.push_back("send " + std::to_string(index));
}

std::string SourceResourceFolder()
{
    return CIRRANE_SOURCE_DIR "/resources";
}
