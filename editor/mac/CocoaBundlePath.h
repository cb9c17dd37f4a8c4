#pragma once

#include <string>

// Where a GNUstep build finds the plug-in's bundle: the folder that holds the
// module (executable or shared object) the layer is linked into. The module
// path may be relative (an executable started by a relative name); the
// result is then relative too. Empty for an empty path.
std::string BundleFolderOfModule(const std::string& modulePath);

// The resource name and type asked of a bundle for a shipped file: the last
// path component without, and the text after, its last ".".
void ResourceNameAndType(const std::string& fileName, std::string& base, std::string& type);
