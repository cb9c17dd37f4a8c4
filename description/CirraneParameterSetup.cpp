#include "description/CirraneParameterSetup.h"

#include "framework/IEffectBase.h"

void SetUpCirraneParameter(int index, IParam& param)
{
    const CirraneParamSpec& p = kCirraneParams[index];
    param.SetupDouble(p.name, p.unit, "", p.defaultValue, p.min, p.max, p.step, p.shape);
    param.ChangeShape(p.shape);
}

void SetUpCirraneParameters(IEffectBase& plug)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
        SetUpCirraneParameter(i, *plug.ParamAt(i));
}
