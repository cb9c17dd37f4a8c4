#pragma once

#include "framework/EditorParamTable.h"

// The plug-in's parameter slots (every user parameter set up as in the
// plug-in) as an editor's face apart from the plug-in,
// titled with its name: for the LV2 UI module and the editor's tests and benches.
class CirraneParamTable : public EditorParamTable
{
public:
    CirraneParamTable();
};
