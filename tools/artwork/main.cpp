// Regenerates the editor's artwork: cirrane-artwork OUTPUT_FOLDER
// (normally resources/img). See tools/artwork/README.md.
#include "tools/artwork/ArtworkPainter.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// Exits with 2 for a wrong argument count and 1 when the folder or a picture cannot be made.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: cirrane-artwork OUTPUT_FOLDER\n");
        return 2;
    }
    std::error_code ec;
    // WriteArtwork needs the folder to exist. Missing parents are created too, an existing folder
    // is no error, and failures arrive in ec.
    std::filesystem::create_directories(argv[1], ec);
    if (ec)
    {
        std::fprintf(stderr, "cirrane-artwork: cannot create folder '%s': %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::string error;
    if (!WriteArtwork(argv[1], error))
    {
        std::fprintf(stderr, "cirrane-artwork: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
