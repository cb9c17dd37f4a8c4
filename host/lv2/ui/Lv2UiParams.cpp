/*
 * Turns editor edits into port writes and host events into parameter values. Both directions go
 * through the port maps with mInputs, so the mono and stereo numbering stays out of the callers.
 * News of the HRTF file takes a separate path: the File* calls update mChoice under mChoiceMutex,
 * and ChosenFile returns a copy made under the same lock.
 */
#include "host/lv2/ui/Lv2UiParams.h"

#include "host/lv2/Lv2Ports.h"

Lv2UiParams::Lv2UiParams(int inputs, WritePort write, TouchPort touch, SendFile sendFile)
    : mInputs(inputs), mWrite(std::move(write)), mTouch(std::move(touch)), mSendFile(std::move(sendFile))
{
}

// Every user parameter has a port; a slot past them would have none.
void Lv2UiParams::EditBegan(int index)
{
    if (mTouch && index < kLv2ParamPorts)
        mTouch(Lv2ParamPort(index, mInputs), true);
}

void Lv2UiParams::EditChanged(int index, double plain, double)
{
    if (mWrite && index < kLv2ParamPorts)
        mWrite(Lv2ParamPort(index, mInputs), static_cast<float>(plain));
}

void Lv2UiParams::EditEnded(int index)
{
    if (mTouch && index < kLv2ParamPorts)
        mTouch(Lv2ParamPort(index, mInputs), false);
}

void Lv2UiParams::PortEvent(uint32_t port, float plain)
{
    // With two inputs, port 12 gives parameter 4, while port 11, the notify port, gives -1 and is
    // dropped.
    const int index = Lv2PortParam(port, mInputs);
    if (index < 0)
        return;
    // The host echoes our own writes as floats: an unchanged value is not shown again.
    if (static_cast<float>(Value(index)) == plain)
        return;
    SetFromOutside(index, plain);
}

void Lv2UiParams::FilePathEvent(const std::string& path)
{
    std::lock_guard lock(mChoiceMutex);
    mTold = true;
    mChoice.path = path;
    mChoice.loading = false;
    ++mChoice.serial;
}

void Lv2UiParams::FileStatusEvent(const std::string& status)
{
    std::lock_guard lock(mChoiceMutex);
    mTold = true;
    mChoice.name = status;
    ++mChoice.serial;
}

void Lv2UiParams::FileMessageEvent(const std::string& message)
{
    std::lock_guard lock(mChoiceMutex);
    mTold = true;
    mChoice.message = message;
    ++mChoice.serial;
}

bool Lv2UiParams::TakesFiles() const
{
    std::lock_guard lock(mChoiceMutex);
    return mTold;
}

FileChoice Lv2UiParams::ChosenFile() const
{
    std::lock_guard lock(mChoiceMutex);
    return mChoice;
}

void Lv2UiParams::ChooseFile(const std::string& path)
{
    {
        std::lock_guard lock(mChoiceMutex);
        mChoice.loading = true;
        ++mChoice.serial;
    }
    // Runs after the lock is released: the mutex is not recursive, so a File* call made from
    // inside the callback would otherwise deadlock.
    if (mSendFile)
        mSendFile(path);
}
