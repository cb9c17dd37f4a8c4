/*
 * Finds an artwork file's whole-image size by its base name in a fixed table built from the
 * header's constants.
 */
#include "editor/CirraneArtwork.h"

#include <cstring>

bool CirraneArtworkSize(const char* fileName, int& width, int& height)
{
    using namespace CirraneArtwork;
    struct Entry
    {
        const char* name;
        int w, h;
    };
    // Frames are stacked vertically, so a strip's height is frame size times frame count:
    // knob-azimuth.png is 150 wide and 150 * 180 = 27000 high.
    static const Entry entries[] = {
        {"background.png", kBackgroundW, kBackgroundH},
        {"head-zone.png", kHeadZoneW, kHeadZoneH},
        {"head-azimuth.png", kHeadAzimuthW, kHeadAzimuthH},
        {"head-elevation.png", kHeadElevationW, kHeadElevationH},
        {"knob-azimuth.png", kDirectionKnobSize, kDirectionKnobSize * kAzimuthFrames},
        {"knob-elevation.png", kDirectionKnobSize, kDirectionKnobSize * kElevationFrames},
        {"blue-knob.png", kBlueKnobSize, kBlueKnobSize * kBlueKnobFrames},
        {"textfield.png", kTextFieldW, kTextFieldH},
        {"logo-anim.png", kLogoSize, kLogoSize * kLogoFrames},
        {"plugname.png", kPlugNameW, kPlugNameH},
        {"help-button.png", kHelpButtonSize, kHelpButtonSize},
    };
    if (!fileName)
        return false;
    // Only '/' counts as a separator, and the name comparison below is case-sensitive.
    const char* slash = std::strrchr(fileName, '/');
    const char* base = slash ? slash + 1 : fileName;
    for (const Entry& e : entries)
    {
        if (std::strcmp(e.name, base) == 0)
        {
            width = e.w;
            height = e.h;
            return true;
        }
    }
    // A miss leaves width and height untouched, so the caller has to initialise them.
    return false;
}
