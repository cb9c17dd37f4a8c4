#include "engine/plugin/CirraneParameters.h"

#include "framework/IEffectBase.h"

namespace
{
struct ParamSetup
{
    const char* name;
    const char* unit;
    double defaultValue, min, max, step;
};

constexpr ParamSetup kParams[] = {
    {"Azimuth", " ", 0.0, -180.0, 180.0, 0.1},
    {"Elevation", " ", 0.0, -90.0, 40.0, 0.1},
    {"SourceWidth", " ", 1.0, 1.0, 90.0, 0.1},
    {"Gain", "dB", 0.0, -12.0, 12.0, 0.1},
};
}

void SetUpCirraneParameters(IEffectBase& plug)
{
    for (int i = 0; i < 4; ++i)
    {
        const ParamSetup& p = kParams[i];
        plug.ParamAt(i)->SetupDouble(p.name, p.unit, "", p.defaultValue, p.min, p.max, p.step, 1.0);
        plug.ParamAt(i)->ChangeShape(1.0);
    }
}
