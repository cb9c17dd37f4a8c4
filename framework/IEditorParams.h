#pragma once

#include <string>

#include "framework/FileChoice.h"
#include "framework/IParam.h"

// What an editor may do with the plug-in's parameters: read their description,
// value and text, and carry a user's gesture out (begin, set, end). The
// plug-in base implements it in-process; the LV2 UI module implements it over
// port writes and touch; test and bench editors use a parameter table.
//
// Threads: Describe, Value and Format on any thread; the rest on the editor's.
class IEditorParams
{
public:
    virtual ~IEditorParams() = default;

    virtual int ParamCount() const = 0;
    // Kind, name, range, curve and display texts, fixed once the parameters are
    // set up; null out of range. Its value is not for reading: ask Value.
    virtual const IParam* Describe(int index) const = 0;
    // The current plain value; 0 out of range.
    virtual double Value(int index) const = 0;
    // The current value's text into out (IParam::kTextBufferSize chars) and,
    // when unit is set, its unit (empty while a display text stands for the
    // value). Out of range: empty texts.
    virtual void Format(int index, char* out, bool useDisplayTexts, std::string* unit = nullptr) const = 0;

    // A gesture on a control bound to parameter index. normalized is the
    // control's position 0..1; an index out of range or a non-finite position
    // is ignored.
    virtual void BeginEdit(int index) = 0;
    virtual void SetFromEditor(int index, double normalized) = 0;
    virtual void EndEdit(int index) = 0;

    // What a window's title shows.
    virtual const char* Title() const = 0;

    // The data file the plug-in plays (its measured set) and how loading the
    // last choice went. Any thread. Default: none, nothing to choose.
    virtual bool TakesFiles() const { return false; }
    virtual FileChoice ChosenFile() const { return {}; }
    // A file the user picked (empty: back to the shipped data). Returns at
    // once: the plug-in loads it off the editor's thread, and ChosenFile
    // changes its serial when the outcome is known. Editor thread.
    virtual void ChooseFile(const std::string& path) { (void)path; }

protected:
    // Format for a face that holds the parameter (null: empty texts); the
    // caller guards its value.
    static void FormatParam(const IParam* param, char* out, bool useDisplayTexts, std::string* unit)
    {
        out[0] = '\0';
        if (unit)
            unit->clear();
        if (!param)
            return;
        param->FormatValue(param->Value(), false, out, useDisplayTexts);
        if (unit)
            *unit = param->UnitText();
    }
};
