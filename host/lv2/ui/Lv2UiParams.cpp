#include "host/lv2/ui/Lv2UiParams.h"

#include "host/lv2/Lv2Ports.h"

Lv2UiParams::Lv2UiParams(WritePort write, TouchPort touch, SendFile sendFile)
    : mWrite(std::move(write)), mTouch(std::move(touch)), mSendFile(std::move(sendFile))
{
}

void Lv2UiParams::EditBegan(int index)
{
    if (mTouch)
        mTouch(static_cast<uint32_t>(index), true);
}

void Lv2UiParams::EditChanged(int index, double plain, double)
{
    if (mWrite)
        mWrite(static_cast<uint32_t>(index), static_cast<float>(plain));
}

void Lv2UiParams::EditEnded(int index)
{
    if (mTouch)
        mTouch(static_cast<uint32_t>(index), false);
}

void Lv2UiParams::PortEvent(uint32_t port, float plain)
{
    if (port >= static_cast<uint32_t>(kLv2ParamPorts))
        return;
    // The host echoes our own writes as floats: an unchanged value is not shown again.
    if (static_cast<float>(Value(static_cast<int>(port))) == plain)
        return;
    SetFromOutside(static_cast<int>(port), plain);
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
    if (mSendFile)
        mSendFile(path);
}
