#pragma once

#include <string>

// Measured sets other than the bundle's, for choosing a file in the tests.

// A SOFA file Debian ships (libmysofa's KEMAR with normal pinnae, measured at
// 44.1 kHz): another set than the bundle's compact one.
inline constexpr char kDebianSofaFile[] = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

// Writes at folder (which must not exist) a copy of the data folder shipped
// (the bundle's resources) in which the responses of the horizontal plane
// from 70 to 110 degrees are those of 40 degrees, and without the manifest,
// as a user's own folder has none: a complete set that sounds otherwise to
// the right and left. False when it cannot be made.
bool MakeOtherDataFolder(const std::string& shipped, const std::string& folder);

// Writes at path a SOFA file of the shipped set (the data folder shipped)
// with its ears swapped: a source to the right is heard louder on the left.
// False, with error set, when it cannot be made.
bool WriteEarSwappedSofa(const std::string& shipped, const std::string& path, std::string& error);
