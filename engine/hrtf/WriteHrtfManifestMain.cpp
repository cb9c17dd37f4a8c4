// cirrane_write_hrtf_manifest FOLDER: writes FOLDER/manifest.sha256 for the
// data files in it. Run by the build on its copies of the shipped set.
#include <cstdio>
#include <string>

#include "engine/hrtf/HrtfManifest.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: cirrane_write_hrtf_manifest FOLDER\n");
        return 2;
    }
    std::string error;
    if (!WriteHrtfManifest(argv[1], error))
    {
        std::fprintf(stderr, "cirrane_write_hrtf_manifest: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
