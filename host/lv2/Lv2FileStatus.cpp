#include "host/lv2/Lv2FileStatus.h"

#include <cstring>
#include <thread>

namespace
{
// Bytes of text that fit in capacity without cutting a UTF-8 sequence.
uint32_t FittingBytes(const std::string& text, uint32_t capacity)
{
    if (text.size() <= capacity)
        return static_cast<uint32_t>(text.size());
    uint32_t n = capacity;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

template <size_t kBytes>
uint32_t CopyText(const std::string& text, char (&out)[kBytes])
{
    const uint32_t n = FittingBytes(text, kBytes - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}
}  // namespace

void Lv2FileStatus::Fill(const FileChoice& choice)
{
    // A path is never cut: one too long to carry is not shown at all.
    pathLength = choice.path.size() <= kMaxPathBytes ? CopyText(choice.path, path) : 0;
    path[pathLength] = '\0';
    status.length = CopyText(ShownName(choice), status.bytes);
    message.length = CopyText(choice.message, message.bytes);
}

void Lv2FileMailbox::Publish(const FileChoice& choice)
{
    for (;;)
    {
        int box = mBox.load(std::memory_order_acquire);
        if ((box == kEmpty || box == kFull) && mBox.compare_exchange_weak(box, kWriting, std::memory_order_acq_rel))
            break;
        // The audio thread is copying the previous status out.
        std::this_thread::yield();
    }
    mSlot.Fill(choice);
    mBox.store(kFull, std::memory_order_release);
}

bool Lv2FileMailbox::Take(Lv2FileStatus& out)
{
    int box = kFull;
    if (!mBox.compare_exchange_strong(box, kReading, std::memory_order_acq_rel))
        return false;
    out.pathLength = mSlot.pathLength;
    std::memcpy(out.path, mSlot.path, mSlot.pathLength + 1);
    out.status = mSlot.status;
    out.message = mSlot.message;
    mBox.store(kEmpty, std::memory_order_release);
    return true;
}
