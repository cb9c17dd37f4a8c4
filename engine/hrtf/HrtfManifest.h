#pragma once

#include <string>
#include <string_view>

// A data folder written by the build or by `hrtf import` carries
// manifest.sha256 beside dummy.txt: for every data file, in byte order of the
// names, a line "# size <bytes> <name>" and then the line "<sha256 hex>  <name>".
// Other lines starting with '#' are comments. `sha256sum -c manifest.sha256`
// checks the hashes (it skips the '#' lines); the loader checks sizes and
// hashes both, and that no data file is missing from it.
inline constexpr const char* kHrtfManifestName = "manifest.sha256";

// Energy of one data file (sum of the squared samples of both ears, full
// scale 1). The shipped set, which is the MIT KEMAR import, spans 0.207
// (H20e165a.dat) to 0.952 (H50e048a.dat); these bounds leave a factor of
// about ten below and four above. 512 random bytes come to about 85.
inline constexpr double kHrtfMinFileEnergy = 0.02;
inline constexpr double kHrtfMaxFileEnergy = 4.0;

// "H<elevation>e<azimuth, 3 digits>a.dat", the names the loader reads.
bool IsHrtfDataFileName(std::string_view name);

// Hashes the data files present in folder and writes its manifest, through a
// temporary name and a rename. False with a one-line error naming the file
// when a data file cannot be read or the manifest cannot be written. Main
// thread (reads and writes files).
bool WriteHrtfManifest(const std::string& folder, std::string& error);

// Why the data files in folder cannot be trusted, in one line naming the file
// and what is wrong with it; empty when they can. With a manifest: every data
// file listed, present, 512 bytes and of the listed size and hash. Without
// one: every data file the loader reads is 512 bytes with its energy within
// the bounds above (a missing one is the coverage rule's to report). Main
// thread, at construction; never the audio thread.
std::string CheckHrtfDataFiles(const std::string& folder);
