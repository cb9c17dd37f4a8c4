/*
 * Copies each row of the parameter table into the base's slot of the same index, so row order
 * fixes the parameter numbers.
 */
#include "engine/plugin/CirraneParameters.h"

#include "framework/IEffectBase.h"

void SetUpCirraneParameters(IEffectBase& plug)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
    {
        const CirraneParamSpec& p = kCirraneParams[i];
        plug.ParamAt(i)->SetupDouble(p.name, p.unit, "", p.defaultValue, p.min, p.max, p.step, 1.0);
        plug.ParamAt(i)->ChangeShape(1.0);
    }
}
