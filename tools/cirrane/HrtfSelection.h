#pragma once

#include <memory>
#include <string>

// The HRTF set a command uses, from its --hrtf option: empty for the shipped
// data folder, a data folder (see IsResourceFolder), or anything else read as
// a SOFA file (a regular file, or a pipe as from process substitution) and
// converted into a temporary folder that lives as long as this object.
class HrtfSelection
{
public:
    HrtfSelection() = default;
    ~HrtfSelection();
    HrtfSelection(const HrtfSelection&) = delete;
    HrtfSelection& operator=(const HrtfSelection&) = delete;

    // False with a one-line reason for bad input, naming the option as the
    // user gave it; Folder() is then empty.
    bool Select(const std::string& option, const std::string& argv0, std::string& error);
    const std::string& Folder() const { return mFolder; }
    // Whether the option named a SOFA file (the folder is its conversion).
    bool Converted() const { return mConverted; }
    // Removes a converted folder (the plug-in reads its set once, at construction).
    void Release();

private:
    std::string mFolder;
    std::string mTemporaryParent;  // empty unless a SOFA file was converted
    bool mConverted = false;
};
