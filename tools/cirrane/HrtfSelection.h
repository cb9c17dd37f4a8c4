#pragma once

#include <memory>
#include <string>

// The HRTF set a command uses, from its --hrtf option: empty for the shipped
// data folder, a data folder (holding dummy.txt), or a SOFA file converted
// into a temporary folder that lives as long as this object.
class HrtfSelection
{
public:
    HrtfSelection() = default;
    ~HrtfSelection();
    HrtfSelection(const HrtfSelection&) = delete;
    HrtfSelection& operator=(const HrtfSelection&) = delete;

    // False with a one-line reason for bad input; Folder() is then empty.
    bool Select(const std::string& option, const std::string& argv0, std::string& error);
    const std::string& Folder() const { return mFolder; }
    // Removes a converted folder (the plug-in reads its set once, at construction).
    void Release();

private:
    std::string mFolder;
    std::string mTemporaryParent;  // empty unless a SOFA file was converted
};
