#pragma once

#include "description/CirraneDescription.h"
#include "description/CirraneParameterSetup.h"
#include "framework/IEffectBase.h"

// The plug-in's base with its identity and parameter table and nothing of the
// engine, for tests of the parameter and state paths. Links the framework and
// the description.
struct TableOnlyBase : IEffectBase
{
    TableOnlyBase()
        : IEffectBase(kCirraneParamSlots, kCirraneChannels, 1, kCirraneEffectName, kCirraneProductName,
                      kCirraneManufacturerName, 0, kCirraneUniqueId, kCirraneManufacturerId, 0, false,
                      ApiKind::kStandalone)
    {
        SetUpCirraneParameters(*this);
    }
};
