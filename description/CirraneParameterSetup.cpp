/*
 * Turns rows of kCirraneParams into set-up parameters. The plug-in loop calls the single-parameter
 * function for each user slot, so a separate table that calls it too gets the same ranges, texts
 * and older values.
 */
#include "description/CirraneParameterSetup.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "framework/IEffectBase.h"

void SetUpCirraneParameter(int index, IParam& param)
{
    const CirraneParamSpec& p = kCirraneParams[index];
    // A kind set first survives the set-up; switches and choices round to their whole values.
    if (p.kind == CirraneParamKind::kBoolean)
        param.SetKind(ParamKind::kBoolean);
    else if (p.kind == CirraneParamKind::kEnumerated)
        param.SetKind(ParamKind::kEnumerated);
    param.SetupDouble(p.name, p.unit, "", p.defaultValue, p.min, p.max, p.step, p.shape);
    param.ChangeShape(p.shape);
    const std::string_view texts = p.texts;
    int value = static_cast<int>(p.min);
    // Splits texts at '|', numbering upwards from min: with min 0, "A|B" gives A to 0 and B to 1.
    // An empty string adds nothing.
    for (size_t start = 0; start < texts.size(); ++value)
    {
        const size_t end = std::min(texts.find('|', start), texts.size());
        param.AddDisplayText(value, std::string(texts.substr(start, end - start)).c_str());
        start = end + 1;
    }
    if (p.hasOlderValue)
        param.SetOlderStateValue(p.olderValue);
}

void SetUpCirraneParameters(IEffectBase& plug)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
        SetUpCirraneParameter(i, *plug.ParamAt(i));
}
