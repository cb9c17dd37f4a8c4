/*
 * Recognises a host by searching its lower-cased name for known fragments, in table order.
 */
#include "framework/HostKind.h"

#include <cctype>
#include <string>

#include "framework/TextLimits.h"

namespace
{
// The text must be lower case, because it is compared with a name that has been lowered first.
struct HostEntry
{
    const char* text;
    HostKind kind;
};

// Searched in this order and the first match wins: "live" comes before "logic".
constexpr HostEntry kHostTable[] = {
    {"cubase", HostKind::kCubase},
    {"reaper", HostKind::kReaper},
    {"nuendo", HostKind::kNuendo},
    {"cakewalk", HostKind::kCakewalk},
    {"samplitude", HostKind::kSamplitude},
    {"fruity", HostKind::kFruity},
    {"live", HostKind::kLive},
    {"melodyne", HostKind::kMelodyne},
    {"vstmanlib", HostKind::kVstManLib},
    {"aulab", HostKind::kAuLab},
    {"garageband", HostKind::kGarageBand},
    {"forte", HostKind::kForte},
    {"chainer", HostKind::kChainer},
    {"audition", HostKind::kAudition},
    {"orion", HostKind::kOrion},
    {"sawstudio", HostKind::kSawStudio},
    {"logic", HostKind::kLogic},
    {"digital", HostKind::kDigital},
    {"audiomulch", HostKind::kAudioMulch},
    {"presonus", HostKind::kPreSonus},
    {"vst3plugintesthost", HostKind::kVst3TestHost},
    {"protools", HostKind::kProTools},
    {"ardour", HostKind::kArdour},
    {"openmpt", HostKind::kOpenMpt},
    {"renoise", HostKind::kRenoise},
    {"standalone", HostKind::kStandalone},
    {"mixcraft", HostKind::kMixcraft},
};
}

HostKind LookupHostKind(const char* name)
{
    std::string lower = CopyLimited(name, kMaxHostNameLength);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char can hold for non-ASCII bytes.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A fragment may sit anywhere in the name, and table order outranks its position there:
    // "AudioMulch Live" gives kLive, since "live" is listed before "audiomulch". A new entry that
    // contains an existing fragment, or is contained in one, must therefore be placed with care.
    for (const HostEntry& entry : kHostTable)
        if (lower.find(entry.text) != std::string::npos)
            return entry.kind;
    return HostKind::kUnknown;
}
