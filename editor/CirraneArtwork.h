#pragma once

// Sizes of the shipped artwork in resources/img/, in pixels. The artwork tool
// draws to them and the layout uses them for the placeholders of files that
// cannot be loaded. Knob and logo heights are whole strips.
namespace CirraneArtwork
{
constexpr int kEditorW = 454, kEditorH = 448;

constexpr int kBackgroundW = 454, kBackgroundH = 448;
constexpr int kHeadZoneW = 446, kHeadZoneH = 170;
constexpr int kHeadAzimuthW = 62, kHeadAzimuthH = 98;
constexpr int kHeadElevationW = 72, kHeadElevationH = 90;

constexpr int kDirectionKnobSize = 150;  // square frames of both direction knobs
constexpr int kAzimuthFrames = 180, kElevationFrames = 90;
constexpr int kBlueKnobSize = 72;
constexpr int kBlueKnobFrames = 180;

constexpr int kTextFieldW = 80, kTextFieldH = 15;
constexpr int kLogoSize = 40;
constexpr int kLogoFrames = 31;
constexpr int kPlugNameW = 160, kPlugNameH = 26;
constexpr int kHelpButtonSize = 24;
}  // namespace CirraneArtwork

// Whole-image size of a shipped artwork file, by base name (directories are
// ignored); false for a file that is not part of the artwork.
bool CirraneArtworkSize(const char* fileName, int& width, int& height);
