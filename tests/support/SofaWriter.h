#pragma once

#include <string>
#include <vector>

// One measured direction of a SOFA file, in SOFA's convention: azimuth in
// degrees counter-clockwise from the front (90 is to the left), elevation in
// degrees (90 is overhead), distance in metres.
struct SofaMeasurementSpec
{
    double azimuth = 0.0;
    double elevation = 0.0;
    double distance = 1.4;
    std::vector<double> ir[2];     // [0] left ear, [1] right ear; every one as long as the first
    double delay[2] = {0.0, 0.0};  // Data.Delay in samples, per ear
};

// A SimpleFreeFieldHRIR set as the SOFA API writes it.
struct SofaSpec
{
    double sampleRate = 44100.0;  // Hz
    std::vector<SofaMeasurementSpec> measurements;
    // SourcePosition as x, y, z in metres (x to the front, y to the left, z
    // up) instead of azimuth, elevation and distance.
    bool cartesian = false;
    std::string convention = "SimpleFreeFieldHRIR";  // the SOFAConventions attribute
};

// Writes the set described as an AES69 SOFA file (netCDF-4 on HDF5, no compression):
// dimensions I, C, R, E, N, M; the listener, receiver, source and emitter
// positions; Data.IR (M, R, N), Data.SamplingRate (I) and Data.Delay, (I, R)
// when every measurement has the same delays and (M, R) otherwise. The file
// is written to a temporary name beside path and renamed. False, with error
// set and nothing at path, when it holds no measurements, responses of
// unequal or zero length, or netCDF fails.
bool WriteSofaFile(const std::string& path, const SofaSpec& spec, std::string& error);
