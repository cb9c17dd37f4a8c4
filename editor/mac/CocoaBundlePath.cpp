/*
 * Splits paths by string search alone, without touching the file system.
 */
#include "editor/mac/CocoaBundlePath.h"

std::string BundleFolderOfModule(const std::string& modulePath)
{
    const size_t slash = modulePath.find_last_of('/');
    if (slash == std::string::npos)
        return modulePath.empty() ? std::string() : std::string(".");
    // For "/plug" the general case would return an empty string, which stands for an empty path.
    if (slash == 0)
        return "/";
    return modulePath.substr(0, slash);
}

void ResourceNameAndType(const std::string& fileName, std::string& base, std::string& type)
{
    const size_t slash = fileName.find_last_of('/');
    const std::string last = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    // "img/knob.big.png" gives base "knob.big" and type "png".
    const size_t dot = last.find_last_of('.');
    if (dot == std::string::npos)
    {
        base = last;
        type.clear();
        return;
    }
    base = last.substr(0, dot);
    type = last.substr(dot + 1);
}
