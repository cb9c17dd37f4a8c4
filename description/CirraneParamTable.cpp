/*
 * Fills the table by running the plug-in's own set-up on each user slot.
 */
#include "description/CirraneParamTable.h"

#include "description/CirraneParameterSetup.h"

CirraneParamTable::CirraneParamTable() : EditorParamTable(kCirraneParamSlots, kCirraneEffectName)
{
    for (int i = 0; i < kCirraneUserParams; ++i)
        SetUpCirraneParameter(i, *ParamAt(i));
}
