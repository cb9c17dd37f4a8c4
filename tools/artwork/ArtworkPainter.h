#pragma once

#include <string>
#include <vector>

// Draws the editor's artwork with cairo and writes it as PNG files. The same
// libraries give the same bytes on every run, so the committed images in
// resources/img/ can be checked against a fresh rendering.

// The file names written, in the order they are made.
std::vector<std::string> ArtworkFileNames();

// Writes every artwork file into folder (which must exist). False, with a
// message in error, when a file cannot be drawn or written.
bool WriteArtwork(const std::string& folder, std::string& error);
