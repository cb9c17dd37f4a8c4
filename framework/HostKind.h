#pragma once

#include <cstdint>

// The plug-in interface a build is made for.
enum class ApiKind : int32_t
{
    kVst2 = 0,
    kVst3 = 1,
    kAu = 2,
    kRtas = 3,
    kAax = 4,
    kStandalone = 5,
    kLv2 = 6,
};

// Hosts recognised by name. The numbers are stable; gaps are never produced.
enum class HostKind : int32_t
{
    kUninitialized = -1,
    kUnknown = 0,
    kReaper = 1,
    kProTools = 2,
    kCubase = 3,
    kNuendo = 4,
    kCakewalk = 5,
    kFruity = 7,
    kSamplitude = 8,
    kLive = 9,
    kMelodyne = 12,
    kVstManLib = 13,
    kAuLab = 14,
    kForte = 15,
    kChainer = 16,
    kAudition = 17,
    kOrion = 18,
    kSawStudio = 20,
    kLogic = 21,
    kGarageBand = 22,
    kDigital = 23,
    kStandalone = 24,
    kAudioMulch = 25,
    kPreSonus = 26,
    kVst3TestHost = 27,
    kArdour = 28,
    kRenoise = 29,
    kOpenMpt = 30,
    kMixcraft = 31,
};

// Longest part of a host name that is looked at.
inline constexpr int kMaxHostNameLength = 255;

// First table entry whose text occurs in the lower-cased name; Unknown when
// none does (or name is null). The table order decides between several matches.
HostKind LookupHostKind(const char* name);
