#pragma once

#include "description/CirraneParamTable.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The plug-in's parameters as the LV2 editor sees them: the parameter table
// and the ports, without the plug-in. The editor's changes go out as port
// writes of plain values, its gestures as touch on/off, on the parameter's port
// in the plug-in with that many audio inputs (Lv2ParamPort); the host's port
// events show on the editor. The HRTF file the editor chooses goes out as a patch
// message (the choose function), and what the plug-in's notify port tells of
// it comes back through the File* calls. UI thread, but ChosenFile.
class Lv2UiParams : public CirraneParamTable
{
public:
    using WritePort = std::function<void(uint32_t port, float plain)>;
    // May be empty: the host offers no ui:touch.
    using TouchPort = std::function<void(uint32_t port, bool grabbed)>;
    // Writes a patch:Set of the HRTF file to the plug-in's control port.
    using SendFile = std::function<void(const std::string& path)>;

    // inputs: the plug-in's audio inputs (1 or 2), which place the later parameters' ports.
    Lv2UiParams(int inputs, WritePort write, TouchPort touch, SendFile sendFile = {});

    // A parameter port's value from the host (plain); other ports are ignored,
    // and so is the echo of the editor's own write.
    void PortEvent(uint32_t port, float plain);

    // The notify port's patch:Set of the chosen path (empty: the shipped set),
    // of the set in use and of the message. Each changes ChosenFile's serial;
    // the path ends a load the editor asked for.
    void FilePathEvent(const std::string& path);
    void FileStatusEvent(const std::string& status);
    void FileMessageEvent(const std::string& message);

    // Once the plug-in has told its file: a host that carries no patch
    // messages shows no file line to click.
    bool TakesFiles() const override;
    // Any thread.
    FileChoice ChosenFile() const override;
    // Returns at once: the plug-in loads the file on the host's worker and tells the outcome.
    void ChooseFile(const std::string& path) override;

private:
    void EditBegan(int index) override;
    void EditChanged(int index, double plain, double normalized) override;
    void EditEnded(int index) override;

    int mInputs;
    WritePort mWrite;
    TouchPort mTouch;
    SendFile mSendFile;
    mutable std::mutex mChoiceMutex;
    FileChoice mChoice;
    bool mTold = false;  // a File* event came
};
