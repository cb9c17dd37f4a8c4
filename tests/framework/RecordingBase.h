/*
 * Turns an effect base's hook calls into lines of text in one shared log, so a test can compare
 * their order and arguments at once. The logging hooks don't call the IEffectBase versions. Tests
 * may clear the log between steps, and doubles appear with the six decimals of std::to_string.
 */
#pragma once

#include <string>
#include <vector>

#include "CirraneVersion.h"
#include "description/CirraneParameterSetup.h"
#include "framework/IEffectBase.h"

// A plug-in base constructed and set up the way the binaural plug-in sets up its
// own (every slot a user parameter), which records every hook call.
class RecordingBase : public IEffectBase
{
public:
    explicit RecordingBase(const char* channels = kCirraneChannels, int latency = 1024, int nPresets = 1,
                           ApiKind api = ApiKind::kAax)
        : IEffectBase(kCirraneParamSlots, channels, nPresets, kCirraneEffectName, kCirraneProductName,
                      kCirraneManufacturerName, kCirraneVendorVersion, kCirraneUniqueId, kCirraneManufacturerId,
                      latency, false, api)
    {
        SetUpCirraneParameters(*this);
    }

    void RestartProcessing() noexcept override { events.push_back("reset"); }
    void ParameterChanged(int index) override { events.push_back("changed " + std::to_string(index)); }
    void SendHostEdit(int index, double normalized) override
    {
        events.push_back("send " + std::to_string(index) + " " + std::to_string(normalized));
    }
    void InformHostOfParamChange(int index, double normalized) override
    {
        events.push_back("inform " + std::to_string(index) + " " + std::to_string(normalized));
    }
    // Only the playing flag is written here; the other fields of info stay as the caller set them.
    bool FillTimeInfo(TransportInfo& info) override
    {
        info.playing = playing;
        return true;
    }

    int Count(const std::string& prefix) const
    {
        int n = 0;
        // rfind from position 0 tests for a prefix, so "changed" counts the changes of all
        // parameters, while "changed 1" would also count "changed 10".
        for (const std::string& e : events)
            n += e.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> events;
    bool playing = false;
};
