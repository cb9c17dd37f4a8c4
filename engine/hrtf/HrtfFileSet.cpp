// Placeholder until the SOFA conversion lands: data folders only.
#include "engine/hrtf/HrtfFileSet.h"

#include <sys/stat.h>

#include "engine/hrtf/HrtfCoverage.h"
#include "engine/hrtf/SharedHrtfSet.h"

namespace
{
SofaSetReader gReader = nullptr;
}

void SetSofaSetReader(SofaSetReader reader)
{
    gReader = reader;
}

HrtfFileLoad AcquireHrtfFile(const std::string& path)
{
    HrtfFileLoad load;
    const size_t slash = path.find_last_of('/');
    load.name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
    {
        load.outcome = HrtfFileLoad::Outcome::kNotFound;
        load.message = "HRTF file not found: " + load.name;
        return load;
    }
    std::shared_ptr<const HRTF> set = AcquireHrtfSet(path);
    if (std::string problem = HrtfSetProblem(path, *set); !problem.empty())
    {
        load.message = load.name + ": " + problem;
        return load;
    }
    load.outcome = HrtfFileLoad::Outcome::kLoaded;
    load.set = std::move(set);
    return load;
}
