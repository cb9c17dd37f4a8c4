#pragma once

// One host that drives the plug-in, behind the few operations every host
// offers, so that the conformance checks are written once for all of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using Signal = std::vector<std::vector<float>>;  // one vector per channel

// The user parameters, in the plug-in's order.
enum class HostParam
{
    kAzimuth,
    kElevation,
    kWidth,
    kGain,
    kQuality,   // 0 Classic, 1 High
    kDiffuseEq  // 0 off, 1 on
};

struct HarnessConfig
{
    double rate = 48000.0;
    int inputs = 1;          // 1 or 2
    std::vector<int> calls;  // lengths of the host's calls, cycled; {1024} when empty
};

class HostHarness
{
public:
    virtual ~HostHarness() = default;

    virtual int ReportedLatency() = 0;
    // Take effect from the next call on.
    virtual void SetParameter(HostParam param, double plain) = 0;
    virtual void SetBypass(bool bypassed) = 0;
    // Hosts without a transport play all the time: HasTransport false, SetPlaying ignored.
    virtual bool HasTransport() const = 0;
    virtual void SetPlaying(bool playing) = 0;
    // All frames of in (one vector per input) in calls as configured; both output channels.
    // allocations: when not null, the heap allocations made inside the host's
    // calls themselves are added to it (AllocationCounter).
    virtual Signal Process(const Signal& in, long* allocations = nullptr) = 0;
    // The state as the host stores it (with the chosen HRTF file, if any), and
    // a fresh instance given it.
    virtual std::vector<uint8_t> SaveState() = 0;
    virtual void RestoreState(const std::vector<uint8_t>& state) = 0;
    // The measured set the user chose (a SOFA file or a data folder), the way
    // this host hands it over; takes effect from the next call on. Before any
    // Process: the renderer chooses its file before its first block.
    virtual void ChooseHrtfFile(const std::string& path) = 0;
};

struct HostRow
{
    std::string name;
    std::function<std::unique_ptr<HostHarness>(const HarnessConfig&)> create;
    // The longest call the host makes (the AAX host renders at most 1024 frames a call).
    int maxCall = 8192;
    // Whether the host's calls can take lengths that vary from call to call.
    bool variableCalls = true;
    // The largest piece the host prepares the plug-in for when its calls are this long.
    std::function<int(int call)> preparedPiece;
    // Empty when its calls' allocations are counted; otherwise why they are not.
    std::string noAllocationCount;
};

// The row's name in test names and messages.
inline void PrintTo(const HostRow& row, std::ostream* os)
{
    *os << row.name;
}

// The rows of this build: the command-line renderer, the LV2 bundle through
// lilv, and the AAX module through the test host when the build has it.
HostRow CliRow();
HostRow Lv2Row();
#if CIRRANE_CONFORMANCE_AAX
HostRow AaxRow();
#endif
std::vector<HostRow> AllRows();

// The shipped HRTF data folder, for in-process instances.
std::string ResourceFolder();
