#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/hrtf/MeasuredSet.h"

// SOFA files of the SimpleFreeFieldHRIR convention read in this process with
// libmysofa, resampled with libsoxr. The plug-in reads the files its users
// choose here; the command-line tool reads them in a child process
// (tools/cirrane/SofaChildReader.h) that calls the same functions.

// What a SOFA file may hold, checked after libmysofa has parsed it and before
// anything of ours is allocated. Rates are the file's; a response and a delay
// last at most one second at that rate.
inline constexpr unsigned kMaxSofaMeasurements = 100000;
inline constexpr double kMinSofaSampleRate = 8000.0;    // Hz
inline constexpr double kMaxSofaSampleRate = 384000.0;  // Hz
inline constexpr double kMaxSofaSeconds = 1.0;          // of a response, and of a delay
// Samples of a set, over all measurements and both ears: of the file's
// responses, and of the set built from them (resampled, delays applied).
// 2^25 doubles are 256 MiB.
inline constexpr uint64_t kMaxSofaSetSamples = uint64_t(1) << 25;

// Why path cannot be given to libmysofa ("cannot read PATH: reason", or a
// folder), or empty when it can.
std::string SofaPathProblem(const std::string& path);
// One of libmysofa's error codes (MYSOFA_INVALID_FORMAT and the rest) in words.
std::string DescribeSofaError(int code);

// Reads a SOFA file into set: directions in the data convention, each
// receiver's delay applied to its response as leading zeros, everything at
// sampleRate (a file at another rate is resampled once, here). False with a
// one-line reason starting with the label (the path for a file) otherwise,
// the set then empty. A file that makes libmysofa hang hangs here, and a FIFO
// is waited on: callers that must not wait check the path first. Any thread
// but the audio thread; reads files and allocates.
bool ReadSofaSetHere(const std::string& path, double sampleRate, MeasuredSet& set, std::string& error);
bool ReadSofaBytesHere(const void* data, size_t size, const std::string& label, double sampleRate, MeasuredSet& set,
                       std::string& error);
// The checks, resampling and building of the set on what libmysofa parsed;
// takes parsed (freed with mysofa_free), which may be null.
struct MYSOFA_HRTF;
bool ReadParsedSofa(MYSOFA_HRTF* parsed, const std::string& label, double sampleRate, MeasuredSet& set,
                    std::string& error);

// True when the set is what the readers return: at most kMaxSofaMeasurements
// measurements and kMaxSofaSetSamples samples, directions in range (azimuth
// 0 to 360 excluded, elevation -90 to 90, distance above 0), both ears of a
// measurement equally long and not empty.
bool IsReadableSet(const MeasuredSet& set);
