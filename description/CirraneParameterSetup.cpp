#include "description/CirraneParameterSetup.h"

#include "framework/IEffectBase.h"

void SetUpCirraneParameters(IEffectBase& plug)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
    {
        const CirraneParamSpec& p = kCirraneParams[i];
        plug.ParamAt(i)->SetupDouble(p.name, p.unit, "", p.defaultValue, p.min, p.max, p.step, p.shape);
        plug.ParamAt(i)->ChangeShape(p.shape);
    }
}
