#include "tests/editor/EditorTestPlug.h"

#include "CirraneVersion.h"
#include "description/CirraneParameterSetup.h"

EditorTestPlug::EditorTestPlug()
    : IEffectBase(kCirraneParamSlots, kCirraneChannels, 1, kCirraneEffectName, kCirraneProductName,
                  kCirraneManufacturerName, kCirraneVendorVersion, kCirraneUniqueId, kCirraneManufacturerId, 1024,
                  false, ApiKind::kAax)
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

void EditorTestPlug::SendHostEdit(int index, double)
{
    mEdits.push_back("send " + std::to_string(index));
}

std::string SourceResourceFolder()
{
    return CIRRANE_SOURCE_DIR "/resources";
}
